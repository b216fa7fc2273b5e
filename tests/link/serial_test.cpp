// The serial line over a real pseudo-terminal, set up by the termios port, with the
// test or the simulated instrument (in a child process) on the master side.

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "link/link.h"
#include "platform/memory.h"
#include "platform/posix.h"
#include "shell/shell.h"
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

// ---------------------------------------------------------------- a line that comes back

// A folder of its own for the symbolic links a test points at its ptys.
static std::string scratch_folder(void) {
    char name[] = "/tmp/dsoview-serial-XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    return name;
}

static void point_link(const std::string &link, const char *target) {
    std::string fresh = link + ".new";
    ASSERT_EQ(symlink(target, fresh.c_str()), 0);
    ASSERT_EQ(rename(fresh.c_str(), link.c_str()), 0);  // in one step, as udev does
}

static int count_of(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

TEST_F(serial_line, a_restarted_instrument_behind_the_same_name_is_found_by_the_next_fetch) {
    std::string folder = scratch_folder();
    std::string link = folder + "/scope";
    point_link(link, path);
    serial_device_path = link.c_str();
    ASSERT_EQ(init_serial(), 0);
    receive_timeout_ms = 300;
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1});
    type_keys({0, F1});
    talk_scope();
    ASSERT_EQ(chanel_1.valid, 1);

    // The instrument goes, and its side of the pty with it: the line hangs up.
    kill(instrument, SIGKILL);
    waitpid(instrument, nullptr, 0);
    instrument = -1;
    close(master);
    type_keys({0, F1});
    talk_scope();
    EXPECT_STREQ(notice_shown, "No reply from oscilloscope");

    // A new instrument on a new pty, behind the same name.
    close(slave);
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    point_link(link, path);
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1});
    type_keys({0, F3});
    talk_scope();
    EXPECT_STREQ(notice_shown, "");
    EXPECT_EQ(reply_status, reply_complete);
    EXPECT_EQ(received(), reply_to("CURV? REF1;"));
    EXPECT_EQ(ref_1.valid, 1);
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST_F(serial_line, a_device_missing_at_start_up_is_tried_once_a_fetch_until_it_is_there) {
    std::string folder = scratch_folder();
    std::string link = folder + "/ttyUSB0";  // the adapter is not plugged in yet
    serial_device_path = link.c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_serial(), ENOENT);
    for (int fetch = 0; fetch < 2; fetch++) {
        type_keys({0, F1});
        talk_scope();
        EXPECT_STREQ(notice_shown, "No reply from oscilloscope");
    }
    std::string told = testing::internal::GetCapturedStderr();
    // Start-up, then one attempt for each fetch.
    EXPECT_EQ(count_of(told, "cannot open the serial device " + link + ": "), 3) << told;

    point_link(link, path);  // plugged in
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1});
    type_keys({0, F1});
    talk_scope();
    EXPECT_STREQ(notice_shown, "");
    EXPECT_EQ(received(), reply_to("CURV? CH1;"));
    EXPECT_EQ(chanel_1.valid, 1);
    std::system(("rm -rf '" + folder + "'").c_str());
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
    // About one check every 20 ms of the reply's 1.1 s; one for each byte would be 1052.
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
    // The CH1 answer came after it.
    wait_for_quiet_input(int(reply_to("CURV? CH1;").size()) - serial_block_size);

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
