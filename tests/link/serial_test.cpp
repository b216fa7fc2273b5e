// The serial line over a real pseudo-terminal, set up by the termios port, with the
// test or the simulated instrument (in a child process) on the master side.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "link/link.h"
#include "platform/memory.h"
#include "platform/posix.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

using namespace std::string_literals;

static long long now_ms(void) {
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
        init_serial();  // closes the pty side the port held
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

static const char *const queries[] = {
    "CURV? CH1;", "CURV? CH2;", "CURV? REF1;", "CURV? REF2;", "CURV? REF3;", "CURV? REF4;",
};

TEST_F(serial_line, a_query_goes_out_as_its_bytes_and_nothing_else) {
    for (const char *query : queries) {
        std::strcpy(buffer, query);
        send_serial_string();
        // Each byte is drained before the next, so all of them are across already:
        // no NUL, CR or LF follows.
        EXPECT_EQ(taken_from_line(std::strlen(query)), query);
    }
}

// What the instrument puts on the line, and what each receive after it must leave.
struct receive_case {
    const char *name;
    std::string line;
    std::vector<std::string> replies;  // buffer after each receive, up to its NUL
    std::vector<signed char> status;
};

static const receive_case receive_cases[] = {
    {"three bytes and the end", "abc;", {"abc;"}, {reply_complete}},
    {"only the end", ";", {";"}, {reply_complete}},
    {"NUL inside", "ab\0cd;"s, {"ab\0cd;"s}, {reply_complete}},
    {"bytes after the end wait", "one;two;", {"one;", "two;"}, {reply_complete, reply_complete}},
    {"stops before the end", "CURV CH1:0", {"CURV CH1:0"}, {reply_timed_out}},
    {"longer than the buffer",
     std::string(2500, 'x') + ";next;",
     {std::string(1999, 'x'), "next;"},
     {reply_overflowed, reply_complete}},
};

TEST_F(serial_line, receives_up_to_the_first_semicolon) {
    receive_timeout_ms = 200;
    for (const receive_case &c : receive_cases) {
        SCOPED_TRACE(c.name);
        put_on_line(c.line);
        for (size_t i = 0; i < c.replies.size(); i++) {
            std::memset(buffer, 0x55, sizeof buffer);
            rec_serial_string();
            const std::string &want = c.replies[i];
            EXPECT_EQ(reply_status, c.status[i]);
            EXPECT_EQ(std::string(buffer, want.size()), want);
            EXPECT_EQ(buffer[want.size()], 0);  // closed by a NUL
            if (want.size() + 1 < sizeof buffer) {
                EXPECT_EQ(buffer[want.size() + 1], 0x55);  // and nothing written after it
            }
        }
        serial.discard_input();
    }
}

TEST_F(serial_line, a_silent_line_gives_up_after_five_seconds) {
    receive_timeout_ms = 5000;
    long long start = now_ms();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_timed_out);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_GE(now_ms() - start, 4900);
}

TEST_F(serial_line, every_byte_value_passes_unchanged_both_ways) {
    std::string all;
    for (int v = 0; v < 256; v++) {
        all.push_back(char(v));
    }
    put_on_line(all);
    for (int v = 0; v < 256; v++) {
        ASSERT_EQ(serial.receive_byte(1000), v);
    }
    for (int v = 0; v < 256; v++) {
        serial.send_byte((unsigned char)v);
    }
    EXPECT_EQ(taken_from_line(256), all);
}

TEST_F(serial_line, the_simulated_instrument_answers_every_query) {
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1});
    for (const char *query : queries) {
        SCOPED_TRACE(query);
        std::strcpy(buffer, query);
        send_serial_string();
        rec_serial_string();
        EXPECT_EQ(reply_status, reply_complete);
        EXPECT_EQ(received(), reply_to(query));
    }
}

TEST_F(serial_line, after_an_overflow_the_next_reply_comes_whole) {
    start_instrument({0, sim_fault_endless, 0, 1, 0, 0, 1});
    std::strcpy(buffer, "CURV? CH1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_overflowed);
    EXPECT_EQ(std::strlen(buffer), 1999u);
    EXPECT_EQ(std::string(buffer, 9), "CURV CH1:");

    std::strcpy(buffer, "CURV? REF1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_complete);
    EXPECT_EQ(received(), reply_to("CURV? REF1;"));
}

TEST_F(serial_line, a_late_reply_is_dropped_before_the_next_query) {
    start_instrument({0, sim_fault_late, 0, 1, 300, 0, 1});
    receive_timeout_ms = 100;
    std::strcpy(buffer, "CURV? CH1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_timed_out);
    wait_for_input(int(reply_to("CURV? CH1;").size()));  // the late CH1 reply is in

    receive_timeout_ms = 2000;
    std::strcpy(buffer, "CURV? REF1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_complete);
    EXPECT_EQ(received(), reply_to("CURV? REF1;"));
}

TEST_F(serial_line, after_a_complete_reply_nothing_is_dropped) {
    put_on_line("early;");
    rec_serial_string();
    put_on_line("waiting;");
    std::strcpy(buffer, "CURV? CH1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(received(), "waiting;");
}

TEST_F(serial_line, a_line_whose_far_end_is_gone_is_waited_on_not_spun_on) {
    close(master);  // the instrument's side of the pty goes away
    master = -1;
    receive_timeout_ms = 500;
    timespec cpu_start = {}, cpu_end = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
    long long start = now_ms();
    EXPECT_EQ(rec_serial(), -1);
    long long wall_ms = now_ms() - start;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_end);
    long long cpu_ms = (cpu_end.tv_sec - cpu_start.tv_sec) * 1000 +
                       (cpu_end.tv_nsec - cpu_start.tv_nsec) / 1000000;
    EXPECT_GE(wall_ms, 450);
    // A spinning wait burns the whole span; a real wait next to nothing.
    EXPECT_LT(cpu_ms, wall_ms / 4);
}

TEST(serial_port, a_missing_device_is_a_silent_line) {
    reset_for_test();
    serial_device_path = "/nonexistent/serial";
    use_termios_serial();
    init_serial();
    send_serial('x');  // goes nowhere, harmlessly
    long long start = now_ms();
    EXPECT_EQ(rec_serial(), -1);
    EXPECT_LT(now_ms() - start, 1000);  // at once, not after receive_timeout_ms
    use_memory_platform();
}

// A misbehaving instrument, its second answer faulty: what the fetch must show.
struct fault_case {
    sim_fault fault;
    const char *notice;  // null: the curve may change, but nothing breaks
};

// A fetch that came whole leaves the notice row blank and the same curve in the bank.
static const char blank_notice[] = "                           ";

static const fault_case fault_cases[] = {
    {sim_fault_silent, "No reply from oscilloscope"},
    {sim_fault_truncated, "No reply from oscilloscope"},
    {sim_fault_late, "No reply from oscilloscope"},
    {sim_fault_no_colon, "Bad reply from oscilloscope"},
    {sim_fault_endless, "Bad reply from oscilloscope"},
    {sim_fault_nul_inside, "Bad reply from oscilloscope"},
    {sim_fault_garbage, "Bad reply from oscilloscope"},
    {sim_fault_jitter, nullptr},
    {sim_fault_slow, blank_notice},
    {sim_fault_dribble, blank_notice},
};

TEST_F(serial_line, a_misbehaving_instrument_leaves_a_good_curve_and_the_line_in_step) {
    receive_timeout_ms = 150;
    for (const fault_case &c : fault_cases) {
        SCOPED_TRACE(sim_fault_names[c.fault]);
        if (instrument > 0) {
            kill(instrument, SIGKILL);
            waitpid(instrument, nullptr, 0);
        }
        serial.discard_input();
        start_instrument({0, c.fault, 1, 1, 300, 50, 7});
        // The second answer is faulty: the first fills chanel_1 with a good curve.
        type_keys({0, F1});
        talk_scope();
        ASSERT_EQ(chanel_1.valid, 1);
        waveform good = chanel_1;

        type_keys({0, F1});
        talk_scope();
        if (c.notice != nullptr) {
            EXPECT_EQ(std::memcmp(&chanel_1, &good, sizeof good), 0);
            EXPECT_STREQ(screen_text(notice_row, 1, int(std::strlen(c.notice))), c.notice);
        }
        if (c.fault == sim_fault_late) {
            wait_for_input(int(reply_to("CURV? CH1;").size()));
        }
        // The fault touched only that answer: the next fetch comes whole.
        type_keys({0, F3});
        talk_scope();
        EXPECT_EQ(reply_status, reply_complete);
        EXPECT_EQ(received(), reply_to("CURV? REF1;"));
        EXPECT_EQ(ref_1.valid, 1);
    }
}

TEST_F(serial_line, after_a_bad_reply_its_leftovers_are_dropped_before_the_next_query) {
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1});
    put_on_line("junk;");  // noise on the line ahead of the answer to CH1
    type_keys({0, F1});
    talk_scope();
    EXPECT_STREQ(screen_text(notice_row, 1, 27), "Bad reply from oscilloscope");
    wait_for_input(int(reply_to("CURV? CH1;").size()));  // the CH1 answer came after it

    type_keys({0, F3});
    talk_scope();
    std::string ref_1_reply = reply_to("CURV? REF1;");
    size_t samples = ref_1_reply.find(':') + 17;
    EXPECT_EQ(std::string(ref_1.wave_data, ref_1_reply.size() - samples),
              ref_1_reply.substr(samples));  // REF1's own curve, not channel 1's
    EXPECT_EQ(chanel_1.valid, 0);
}

TEST_F(serial_line, a_hundred_jittered_answers_leave_the_line_in_step) {
    receive_timeout_ms = 150;
    start_instrument({0, sim_fault_noise, 0, 100, 0, 0, 12345});
    static const unsigned char keys[] = {F1, F2, F3, F4, F5, F6};
    for (int i = 0; i < 100; i++) {
        type_keys({0, keys[i % 6]});
        talk_scope();  // decodes or not, but always comes back
    }
    // The instrument is clean again; after one round to settle, every answer comes whole.
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 6; i++) {
            type_keys({0, keys[i]});
            talk_scope();
            if (round == 1) {
                EXPECT_EQ(reply_status, reply_complete);
                EXPECT_EQ(received(), reply_to(queries[i]));
            }
        }
    }
}
