// pty_line.h - the serial line over a real pseudo-terminal, set up by the termios port,
// with the test or the simulated instrument (in a child process) on the master side: the
// fixture of the serial line's tests and of the termios port's.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/posix.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

inline long long now_ms(void) {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

class serial_line : public ::testing::Test {
protected:
    int master = -1;
    int slave = -1;  // kept open: the master reads end-of-line once no slave is open
    char path[256] = {};
    pid_t instrument = -1;

    void SetUp() override {
        reset_for_test();
        // Left in the terminal's cooked defaults: the port's own settings must make it raw.
        ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
        serial_device_path = path;
        use_termios_serial();
        init_serial();
        receive_timeout_ms = 1000;
    }

    void TearDown() override {
        if (instrument > 0) {
            kill(instrument, SIGKILL);
            waitpid(instrument, nullptr, 0);
        }
        close(master);
        close(slave);
        serial_device_path = "/nonexistent/serial";
        testing::internal::CaptureStderr();
        init_serial();  // closes the pty side the port held (and says it cannot open that)
        testing::internal::GetCapturedStderr();
        use_memory_platform();
    }

    // The simulated instrument serves the master side from a child process.
    void start_instrument(sim_options options) {
        instrument = fork();
        if (instrument == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            sim_serve(master, &options, nullptr);
            _exit(0);
        }
    }

    void put_on_line(const std::string &bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Every byte that has reached the master side by now, waiting at most bound_ms for
    // the first count of them.
    std::string taken_from_line(size_t count, int bound_ms = 2000) {
        std::string got;
        long long give_up = now_ms() + bound_ms;
        for (;;) {
            pollfd p = {master, POLLIN, 0};
            int wait_ms = got.size() < count ? int(give_up - now_ms()) : 0;
            if (poll(&p, 1, wait_ms < 0 ? 0 : wait_ms) <= 0) {
                return got;
            }
            char chunk[512];
            ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0) {
                return got;
            }
            got.append(chunk, size_t(n));
        }
    }

    // Waits, bounded, until the bytes in the port's input queue stop coming and at least
    // at_least of them are there.  The port may already hold a block of them (up to
    // serial_block_size) in its own buffer, beyond the reach of this count.
    void wait_for_quiet_input(int at_least) {
        long long give_up = now_ms() + 5000;
        int waiting = -1, before = -2;
        while (ioctl(slave, FIONREAD, &waiting) == 0 && (waiting < at_least || waiting != before) &&
               now_ms() < give_up) {
            before = waiting;
            poll(nullptr, 0, 50);
        }
        ASSERT_GE(waiting, at_least);
    }

    // Waits, bounded, until count bytes stand in the port's input queue.
    void wait_for_input(int count) {
        long long give_up = now_ms() + 5000;
        int waiting = 0;
        while (ioctl(slave, FIONREAD, &waiting) == 0 && waiting < count && now_ms() < give_up) {
            poll(nullptr, 0, 5);
        }
        ASSERT_GE(waiting, count);
    }

    static std::string reply_to(const char *query) {
        unsigned char out[sim_reply_max];
        int n = sim_reply(query, out, sizeof out);
        return std::string((const char *)out, size_t(n));
    }

    static std::string received(void) {
        return std::string(buffer, std::strlen(buffer));
    }
};

// A folder of its own for the symbolic links and devices a test makes.
inline std::string scratch_folder(void) {
    char name[] = "/tmp/dsoview-serial-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    return name;
}
