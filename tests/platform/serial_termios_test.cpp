// The termios port over a real pseudo-terminal: every byte both ways, a line that is gone,
// a reply read in blocks, and a device that cannot be opened.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "instrument/instrument.h"
#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/posix.h"
#include "platform/settings.h"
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
        ASSERT_EQ(serial.send_byte((unsigned char)v, 1000), 1);
    }
    EXPECT_EQ(taken_from_line(256), all);
}
static long long cpu_ms(void) {
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// A line that reports itself ready and gives nothing (a hang-up) must be waited on, not
// spun on.  Not a speed goal: a spinning wait burns the whole span, a real one next to
// nothing, and the bound lies far between.  (A device at end of file for ever, /dev/null,
// is no terminal and is not opened as a line at all.)
// The port is set to the rate of the line settings it is handed: the instrument's 9600 baud
// at start-up, another rate when asked (a pseudo-terminal keeps its own word length and
// parity, so only the rate can be read back here); settings no UART takes are refused
// before the device is touched.
TEST_F(serial_line, is_set_to_the_line_settings_it_is_handed) {
    struct rate_case {
        serial_line_settings line;
        speed_t speed;
    };
    const rate_case cases[] = {
        {::instrument.line, B9600},
        {{19200, 8, 'N', 1}, B19200},
        {{9600, 8, 'N', 1}, B9600},
    };
    for (const rate_case &c : cases) {
        ASSERT_EQ(serial.open(&c.line), 0) << c.line.baud;
        termios t = {};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.line.baud;
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.line.baud;
    }
    for (serial_line_settings bad :
         {serial_line_settings{9601, 8, 'N', 1}, serial_line_settings{9600, 9, 'N', 1},
          serial_line_settings{9600, 8, 'M', 1}, serial_line_settings{9600, 8, 'N', 3}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(serial.open(&bad), EINVAL) << bad.baud << bad.data_bits << bad.parity;
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(line_bits_per_byte(::instrument.line), 10);
    EXPECT_EQ(line_bits_per_byte({19200, 7, 'E', 2}), 11);
}

TEST_F(serial_line, a_line_that_gives_nothing_is_waited_on_not_spun_on) {
    close(master);  // the instrument's side of the pty goes away
    master = -1;
    receive_timeout_ms = 500;
    long long cpu_start = cpu_ms(), start = now_ms();
    EXPECT_EQ(rec_serial(), -1);
    long long wall_ms = now_ms() - start;
    long long cpu_used_ms = cpu_ms() - cpu_start;
    EXPECT_GE(wall_ms, 450);
    EXPECT_LT(cpu_used_ms, wall_ms / 4);
    std::printf("a pty whose far end is gone: %lld ms of CPU in %lld ms\n", cpu_used_ms, wall_ms);
}

// ---------------------------------------------------------------- reading in blocks

static int event_checks = 0;
static void counting_wait_events(int) {
    event_checks++;
}

TEST_F(serial_line, a_paced_reply_comes_whole_with_the_window_serviced_each_slice_not_each_byte) {
    start_instrument({1, sim_fault_none, 0, -1, 0, 0, 1, 0});  // a byte a millisecond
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

// ---------------------------------------------------------------- a fetch under a watch

// What a watched fetch over the pty saw: when its progress was told, how often the host's
// events were looked at and the watch asked, and when it was asked to stop.
static std::vector<long long> told_at_ms;
static int looks = 0;
static int asks = 0;
static volatile std::sig_atomic_t stop_came = 0;  // a key or a signal
static long long stop_seen_ms = -1;
static int key_pipe[2] = {-1, -1};

static void note_told(int, void *) {
    told_at_ms.push_back(now_ms());
}

static int stop_when_it_came(void *) {
    asks++;
    if (stop_came && stop_seen_ms < 0) {
        stop_seen_ms = now_ms();
    }
    return stop_came;
}

// The host's look at its events: a byte on the pipe is a key typed, handled here.
static void take_pipe_key(int) {
    looks++;
    char c = 0;
    if (key_pipe[0] >= 0 && read(key_pipe[0], &c, 1) == 1) {
        stop_came = 1;
    }
}

static void note_signal(int) {
    stop_came = 1;
}

// A paced reply under a watch wakes the program a few times a second, not once every
// 50 ms slice: the watch asked and the events looked at about once a read, the bar told at
// most every 200 ms and about five times before the reply's end. A key that comes through
// the host's descriptor, or a signal, stops the fetch as soon as it comes, in the middle of a
// wait, not at the end of the wait.
TEST_F(serial_line, a_watched_fetch_waits_until_a_byte_its_bar_or_a_stop_comes) {
    start_instrument({1, sim_fault_none, 0, -1, 0, 0, 1, 0});  // a byte a millisecond
    ASSERT_EQ(pipe2(key_pipe, O_NONBLOCK), 0);
    host.wait_events = take_pipe_key;
    host.event_descriptor = [] { return key_pipe[0]; };
    told_at_ms.clear();
    looks = asks = 0;
    stop_came = 0;
    stop_seen_ms = -1;
    fetch_watch watch = {note_told, stop_when_it_came, nullptr};
    static fetch_result fetched;
    const long long start = now_ms();
    ASSERT_EQ(fetch_curve(0, &watch, &fetched), fetch_done);
    const long long wall_ms = now_ms() - start;
    EXPECT_EQ(std::string(buffer), reply_to("CURV? CH1;"));
    ASSERT_GE(told_at_ms.size(), 5u);
    EXPECT_LE(told_at_ms.size(), 8u);
    for (size_t i = 1; i + 1 < told_at_ms.size(); i++) {
        EXPECT_GE(told_at_ms[i] - told_at_ms[i - 1], fetch_progress_period_ms) << i;
    }
    // 1.1 s in 50 ms slices would be 22 looks at the least.
    EXPECT_LE(looks, 12) << "in " << wall_ms << " ms";
    EXPECT_LE(asks, 12);
    std::printf("a watched paced fetch: %d looks, %d asks, told %zu times in %lld ms\n", looks,
                asks, told_at_ms.size(), wall_ms);

    struct stop_case {
        const char *name;
        bool by_signal;
    };
    struct sigaction action = {}, before = {};
    action.sa_handler = note_signal;  // no SA_RESTART: the wait in progress returns
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    for (const stop_case c : {stop_case{"a key", false}, stop_case{"a signal", true}}) {
        SCOPED_TRACE(c.name);
        stop_came = 0;
        stop_seen_ms = -1;
        const pthread_t fetching = pthread_self();
        long long came_ms = -1;
        std::thread typist([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            came_ms = now_ms();
            if (c.by_signal) {
                pthread_kill(fetching, SIGUSR1);
            } else {
                ASSERT_EQ(write(key_pipe[1], "k", 1), 1);
            }
        });
        EXPECT_EQ(fetch_curve(0, &watch, &fetched), fetch_stopped);
        typist.join();
        ASSERT_GE(stop_seen_ms, 0);
        EXPECT_LE(stop_seen_ms - came_ms, 20) << "asked as soon as it came";
    }
    sigaction(SIGUSR1, &before, nullptr);
    close(key_pipe[0]);
    close(key_pipe[1]);
    key_pipe[0] = key_pipe[1] = -1;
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
        serial_port_lister = list_serial_ports;
        std::system(("rm -rf '" + folder + "'").c_str());
    }
};

// Serial ports the hint of a failed open looks among: set by each test.
static serial_port_entry test_ports[2];
static int test_port_count = 0;

static int list_test_ports(serial_port_entry ports[serial_port_max]) {
    for (int i = 0; i < test_port_count; i++) {
        ports[i] = test_ports[i];
    }
    return test_port_count;
}

static void set_test_port(int i, const char *device, const char *by_id, int may_open) {
    test_ports[i] = {};
    std::snprintf(test_ports[i].device, sizeof test_ports[i].device, "%s", device);
    std::snprintf(test_ports[i].by_id, sizeof test_ports[i].by_id, "%s", by_id);
    test_ports[i].may_open = may_open;
}

// row shows reason whole when it fits; when not, its paths cut in the middle, and its end
// still there when the row can hold it with the paths cut short.
static void expect_fitted(const std::string &row, const std::string &reason, bool end_fits) {
    std::string text = row.substr(0, row.find_last_not_of(' ') + 1);
    if (reason.size() <= size_t(text_grid_columns)) {
        EXPECT_EQ(text, reason);
        return;
    }
    EXPECT_EQ(row.size() >= size_t(notice_width) ? row.substr(0, notice_width).size() : 0u,
              size_t(notice_width));
    EXPECT_NE(text.find("..."), std::string::npos) << text;
    size_t first_slash = reason.find('/');
    EXPECT_EQ(text.substr(0, first_slash + 3), reason.substr(0, first_slash + 3)) << text;
    std::string end = reason.substr(reason.size() - 5);
    if (end_fits) {
        EXPECT_EQ(text.substr(text.size() - 5), end) << text;
    }
}

TEST_F(serial_device, one_that_cannot_be_opened_gives_the_reason_on_row_41_and_stderr) {
    const std::string file = folder + "/file", fifo = folder + "/fifo";
    FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("a file that must stay as it is", f);
    std::fclose(f);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string deep = folder + "/" + std::string(40, 'a') + "/" + std::string(40, 'b');
    const std::string words = " (dsoview --list-ports shows them)";
    int master = -1, slave = -1;
    char pty[256] = {};
    ASSERT_EQ(openpty(&master, &slave, pty, nullptr, nullptr), 0);

    struct device_case {
        std::string device;
        int other_ports;     // ports the hint finds besides the device: 0, 1 or 2
        std::string reason;  // whole, as stderr gives it, and as row 41 does when it fits
    };
    const std::string missing = folder + "/U0";
    const std::string by_id = "/dev/serial/by-id/usb-Bench_Adapter_0001-if00-port0";
    const device_case cases[] = {
        {missing, 0, "No serial port " + missing + words},
        {folder, 0, folder + " is not a serial port"},
        {file, 0, file + " is not a serial port"},
        {fifo, 0, fifo + " is not a serial port"},
        // A character device that is no terminal: no line to program, no instrument there.
        {"/dev/null", 0, "/dev/null is not a serial port"},
        {deep, 0, "No serial port " + deep + words},
        // Exactly one other port this user may open: the notice names it.
        {missing, 1, "No serial port " + missing + words + "; found " + by_id},
        {missing, 2, "No serial port " + missing + words},
    };
    serial_port_lister = list_test_ports;
    for (const device_case &c : cases) {
        SCOPED_TRACE(c.device + " with " + std::to_string(c.other_ports) + " other ports");
        test_port_count = c.other_ports;
        set_test_port(0, pty, c.other_ports == 1 ? by_id.c_str() : "", 1);
        set_test_port(1, "/dev/ttyS0", "", 1);
        start_up_told told = start_up_on(c.device.c_str());
        EXPECT_EQ(told.err, "dsoview: " + c.reason + "\n");
        expect_fitted(told.notice, c.reason, true);
        // dsoview runs on; a fetch tries the device again and says why it is not connected,
        // never that the instrument did not reply.
        testing::internal::CaptureStderr();
        type_keys({0, F1});
        talk_scope();
        testing::internal::GetCapturedStderr();
        expect_fitted(notice_shown, "Not connected: " + c.reason, c.other_ports != 1);
        type_keys({'q'});
        EXPECT_EQ(run_to_end(main_command_loop), 0);
    }
    f = std::fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char kept[64] = {};
    EXPECT_NE(std::fgets(kept, sizeof kept, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(kept, "a file that must stay as it is");  // no query written into it
    close(slave);
    close(master);
}

TEST_F(serial_device, one_that_opens_shows_no_notice_and_a_silent_one_gives_no_reply) {
    int master = -1, slave = -1;
    char pty[256] = {};
    ASSERT_EQ(openpty(&master, &slave, pty, nullptr, nullptr), 0);
    start_up_told told = start_up_on(pty);  // a pseudo-terminal is a terminal: taken
    EXPECT_EQ(told.notice, on_the_row(""));
    EXPECT_EQ(told.err, "");
    receive_timeout_ms = 50;
    type_keys({0, F1});
    talk_scope();
    receive_timeout_ms = receive_timeout_default_ms;
    EXPECT_EQ(std::string(notice_shown), std::string("No reply from oscilloscope on ") + pty);
    close(slave);
    close(master);
}

// A device the user may not open names its group, whose members may.  Run as root (as CI
// does), the test opens the device as nobody.
TEST_F(serial_device, one_the_user_may_not_open_names_the_group_that_may) {
    test_port_count = 0;
    serial_port_lister = list_test_ports;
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
    const std::string reason =
        std::string("Cannot open ") + pty + ": permission denied (join group " + group_name + ")";
    EXPECT_EQ(told.notice, on_the_row(reason));
    EXPECT_EQ(told.err.rfind("dsoview: " + reason + "\n", 0), 0u) << told.err;
    EXPECT_NE(told.err.find("sudo adduser $USER " + group_name), std::string::npos) << told.err;
    close(slave);
    close(master);
}
