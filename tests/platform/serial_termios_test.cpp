// The termios port over a real pseudo-terminal: every byte both ways, a line that is gone,
// a reply read in blocks, and a device that cannot be opened.

#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "link/link.h"
#include "platform/memory.h"
#include "platform/posix.h"
#include "pty_line.h"
#include "shell/shell.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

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
static long long cpu_ms(void) {
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// A line that reports itself ready and gives nothing (a hang-up, end of file) must be
// waited on, not spun on.  Not a speed goal: a spinning wait burns the whole span, a
// real one next to nothing, and the bound lies far between.
TEST_F(serial_line, a_line_that_gives_nothing_is_waited_on_not_spun_on) {
    struct dead_line {
        const char *name;
        const char *device;  // null: the pty, its far end closed
    };
    const dead_line cases[] = {
        {"a pty whose far end is gone", nullptr},
        {"/dev/null, at end of file for ever", "/dev/null"},
    };
    for (const dead_line &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.device == nullptr) {
            close(master);  // the instrument's side of the pty goes away
            master = -1;
        } else {
            serial_device_path = c.device;
            ASSERT_EQ(init_serial(), 0);
        }
        receive_timeout_ms = 500;
        long long cpu_start = cpu_ms(), start = now_ms();
        EXPECT_EQ(rec_serial(), -1);
        long long wall_ms = now_ms() - start;
        long long cpu_used_ms = cpu_ms() - cpu_start;
        EXPECT_GE(wall_ms, 450);
        EXPECT_LT(cpu_used_ms, wall_ms / 4);
        std::printf("%s: %lld ms of CPU in %lld ms\n", c.name, cpu_used_ms, wall_ms);
    }
}

// ---------------------------------------------------------------- reading in blocks

static int event_checks = 0;
static void counting_wait_events(int) {
    event_checks++;
}

TEST_F(serial_line, a_paced_reply_comes_whole_with_the_window_serviced_each_slice_not_each_byte) {
    start_instrument({1, sim_fault_none, 0, -1, 0, 0, 1});  // a byte a millisecond
    host.wait_events = counting_wait_events;
    std::strcpy(buffer, "CURV? CH1;");
    long long start = now_ms();
    send_serial_string();
    rec_serial_string();
    long long wall_ms = now_ms() - start;
    EXPECT_EQ(reply_status, reply_complete);
    EXPECT_EQ(received(), reply_to("CURV? CH1;"));
    // About one check every 50 ms of the reply's 1.1 s (this host has no event descriptor
    // to watch); one for each byte would be 1052.
    EXPECT_LE(event_checks, wall_ms / 10 + 2);
    EXPECT_GE(event_checks, wall_ms / 100);
    std::printf("%d event checks in %lld ms\n", event_checks, wall_ms);
}

// ---------------------------------------------------------------- a device that cannot be opened

// What start-up on the termios port with device shows on the notice row and tells stderr.
struct start_up_told {
    std::string notice;  // all 80 columns of row 41
    std::string err;
};

static start_up_told start_up_on(const char *device) {
    reset_for_test();
    serial_device_path = device;
    use_termios_serial();
    testing::internal::CaptureStderr();
    start_up();
    std::string notice = screen_text(notice_row, 1, text_grid_columns);
    return {notice, testing::internal::GetCapturedStderr()};
}

static std::string on_the_row(const std::string &notice) {
    return notice + std::string(size_t(text_grid_columns) - notice.size(), ' ');
}

class serial_device : public ::testing::Test {
protected:
    std::string folder = scratch_folder();

    void TearDown() override {
        serial_device_path = "/nonexistent/serial";
        testing::internal::CaptureStderr();
        init_serial();  // closes whatever the port held
        testing::internal::GetCapturedStderr();
        use_memory_platform();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
};

TEST_F(serial_device, one_that_cannot_be_opened_is_named_on_row_41_and_why_on_stderr) {
    const std::string file = folder + "/file", fifo = folder + "/fifo";
    FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("a file that must stay as it is", f);
    std::fclose(f);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 12 + 80 characters: the row keeps the first 32 and the last 33 of them.
    const std::string deep = folder + "/" + std::string(40, 'a') + "/" + std::string(40, 'b');
    ASSERT_GT(deep.size(), 68u);
    const std::string deep_shown = deep.substr(0, 32) + "..." + deep.substr(deep.size() - 33);

    struct device_case {
        std::string device;
        std::string shown;   // the path as row 41 shows it
        const char *reason;  // on stderr after the whole path
    };
    const device_case cases[] = {
        {folder + "/ttyUSB0", folder + "/ttyUSB0", "No such file or directory"},
        {folder, folder, "it is a directory, not a serial device"},
        {file, file, "it is a regular file, not a serial device"},
        {fifo, fifo, "it is a FIFO, not a serial device"},
        {deep, deep_shown, "No such file or directory"},
    };
    for (const device_case &c : cases) {
        SCOPED_TRACE(c.device);
        start_up_told told = start_up_on(c.device.c_str());
        EXPECT_EQ(told.notice, on_the_row("Cannot open " + c.shown));
        EXPECT_EQ(told.err,
                  "dsoview: cannot open the serial device " + c.device + ": " + c.reason + "\n");
        // dsoview runs on: a fetch hears nothing, and "q" ends it as ever.
        testing::internal::CaptureStderr();
        type_keys({0, F1});
        talk_scope();
        testing::internal::GetCapturedStderr();
        EXPECT_STREQ(notice_shown, "No reply from oscilloscope");
        type_keys({'q'});
        EXPECT_EQ(run_to_end(main_command_loop), 0);
    }
    f = std::fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char kept[64] = {};
    EXPECT_NE(std::fgets(kept, sizeof kept, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(kept, "a file that must stay as it is");  // no query written into it
}

TEST_F(serial_device, one_that_opens_shows_no_notice) {
    int master = -1, slave = -1;
    char pty[256] = {};
    ASSERT_EQ(openpty(&master, &slave, pty, nullptr, nullptr), 0);
    // /dev/null is a character device that is no terminal: a line that is always silent.
    for (const char *device : {(const char *)pty, "/dev/null"}) {
        SCOPED_TRACE(device);
        start_up_told told = start_up_on(device);
        EXPECT_EQ(told.notice, on_the_row(""));
        EXPECT_EQ(told.err, "");
    }
    close(slave);
    close(master);
}

// A device the user may not open names its group, whose members may.  Run as root (as CI
// does), the test opens the device as nobody.
TEST_F(serial_device, one_the_user_may_not_open_names_the_group_that_may) {
    int master = -1, slave = -1;
    char pty[256] = {};
    ASSERT_EQ(openpty(&master, &slave, pty, nullptr, nullptr), 0);
    struct stat st = {};
    ASSERT_EQ(stat(pty, &st), 0);
    const group *g = getgrgid(st.st_gid);
    ASSERT_NE(g, nullptr);
    const std::string group_name = g->gr_name;
    start_up_told told;
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(pty, 0060), 0);  // the group may, the owner (this user) may not
        told = start_up_on(pty);
    } else {
        const passwd *nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            GTEST_SKIP() << "no user nobody to open the device as";
        }
        ASSERT_EQ(chmod(pty, 0660), 0);  // root and the group may, nobody may not
        int notice_pipe[2], err_pipe[2];
        ASSERT_EQ(pipe(notice_pipe), 0);
        ASSERT_EQ(pipe(err_pipe), 0);
        pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0) {
                _exit(2);
            }
            reset_for_test();
            serial_device_path = pty;
            use_termios_serial();
            dup2(err_pipe[1], 2);
            start_up();
            const char *notice = screen_text(notice_row, 1, text_grid_columns);
            _exit(write(notice_pipe[1], notice, std::strlen(notice)) > 0 ? 0 : 3);
        }
        close(notice_pipe[1]);
        close(err_pipe[1]);
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        char text[512] = {};
        ASSERT_GT(read(notice_pipe[0], text, sizeof text - 1), 0);
        told.notice = text;
        std::memset(text, 0, sizeof text);
        ASSERT_GT(read(err_pipe[0], text, sizeof text - 1), 0);
        told.err = text;
        close(notice_pipe[0]);
        close(err_pipe[0]);
    }
    EXPECT_EQ(told.notice, on_the_row(std::string("Cannot open ") + pty));
    EXPECT_EQ(told.err.rfind(std::string("dsoview: cannot open the serial device ") + pty +
                                 ": Permission denied\n",
                             0),
              0u)
        << told.err;
    EXPECT_NE(told.err.find("the group " + group_name), std::string::npos) << told.err;
    close(slave);
    close(master);
}
