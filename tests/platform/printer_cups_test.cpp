// F2 through the desktop's print system: a private cupsd with queues whose device writes
// each job into a file, the page that arrives there, the user's own default printer, and
// the notices of a missing queue, a print system that is not running, one that accepts
// the connection and never answers, and a machine without libcups.

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/memory/memory.h"
#include "platform/posix.h"
#include "platform/settings.h"
#include "test_support.h"

// A cupsd of the test's own: its configuration, spool, logs and socket in one folder.
class print_system : public ::testing::Test {
protected:
    void SetUp() override {
        if (getuid() != 0) {
            GTEST_SKIP() << "a private cupsd runs as root only (it drops to the user lp)";
        }
        if (access("/usr/sbin/cupsd", X_OK) != 0 || access("/usr/sbin/lpadmin", X_OK) != 0) {
            GTEST_SKIP() << "no cupsd or lpadmin (Debian's cups-daemon and cups-client)";
        }
        char name[] = "/tmp/dsoview-cups-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(chmod(name, 0755), 0);  // the backend, run as lp, writes under it
        for (const char *sub :
             {"conf", "spool", "cache", "state", "tmp", "log", "out", "bin", "bin/backend"}) {
            ASSERT_EQ(mkdir((dir + "/" + sub).c_str(), 0755), 0);
        }
        // The programs cupsd starts jobs with are the system's; the backend is the test's:
        // tofile:PATH writes the job's document to PATH, and its title and options beside it.
        ASSERT_EQ(symlink("/usr/lib/cups/daemon", (dir + "/bin/daemon").c_str()), 0);
        ASSERT_EQ(symlink("/usr/lib/cups/filter", (dir + "/bin/filter").c_str()), 0);
        write(dir + "/bin/backend/tofile",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct tofile \"Unknown\" \"file\"'; exit 0; fi\n"
              "out=${DEVICE_URI#tofile:}\n"
              "printf '%s\\n%s\\n' \"$3\" \"$5\" > \"$out.job\"\n"
              "if [ $# -ge 6 ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
              "mv \"$out.part\" \"$out\"\n");
        ASSERT_EQ(chmod((dir + "/bin/backend/tofile").c_str(), 0755), 0);
        write(dir + "/cupsd.conf", "Listen " + dir +
                                       "/sock\nLogLevel debug\nWebInterface No\nBrowsing Off\n"
                                       "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                       "  Allow all\n</Location>\n");
        write(dir + "/cups-files.conf",
              "ServerRoot " + dir + "/conf\nServerBin " + dir + "/bin\nRequestRoot " + dir +
                  "/spool\nCacheDir " + dir + "/cache\nStateDir " + dir + "/state\nTempDir " + dir +
                  "/tmp\nAccessLog " + dir + "/log/access_log\nErrorLog " + dir +
                  "/log/error_log\nPageLog " + dir + "/log/page_log\nUser lp\nGroup lp\n");
        ASSERT_EQ(std::system(("chown lp:lp '" + dir + "/spool' '" + dir + "/out' '" + dir +
                               "/tmp' '" + dir + "/cache'")
                                  .c_str()),
                  0);
        // Each print asks the print system on a thread of its own, whose libcups reads
        // CUPS_SERVER afresh.
        setenv("CUPS_SERVER", (dir + "/sock").c_str(), 1);
        start_cupsd();
        if (!cupsd_ready) {
            GTEST_SKIP() << "cupsd did not start: " << read(dir + "/log/error_log");
        }
        ASSERT_TRUE(run_until_done("lpadmin -p bench -v tofile:" + dir +
                                   "/out/page.png -m raw -E 2>/dev/null"))
            << read(dir + "/log/error_log");
        // A home of the test's own, where lpoptions keeps the user's own default printer.
        ASSERT_EQ(mkdir((dir + "/home").c_str(), 0755), 0);
        ASSERT_EQ(std::system(("chown lp:lp '" + dir + "/home'").c_str()), 0);
        const char *home_before = getenv("HOME");
        home = home_before != nullptr ? home_before : "";
        setenv("HOME", (dir + "/home").c_str(), 1);
        reset_for_test();
    }
    void TearDown() override {
        stop_cupsd();
        use_memory_platform();
        unsetenv("CUPS_SERVER");
        setenv("HOME", home.c_str(), 1);
        if (!dir.empty()) {
            std::system(("rm -rf '" + dir + "'").c_str());
        }
    }

    void start_cupsd(void) {
        cupsd = fork();
        if (cupsd == 0) {
            std::string c = dir + "/cupsd.conf", s = dir + "/cups-files.conf";
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(),
                  (char *)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 200 && !cupsd_ready; i++) {
            cupsd_ready = std::system("lpstat -r >/dev/null 2>&1") == 0;
            if (!cupsd_ready) {
                usleep(50 * 1000);
            }
        }
    }
    // Runs command until it succeeds, for up to 10 s: a cupsd that answers lpstat may still
    // turn an lpadmin away for a moment on a busy machine.
    static bool run_until_done(const std::string &command) {
        for (int i = 0; i < 100; i++) {
            if (std::system(command.c_str()) == 0) {
                return true;
            }
            usleep(100 * 1000);
        }
        return false;
    }
    void stop_cupsd(void) {
        if (cupsd > 0) {
            kill(cupsd, SIGTERM);
            waitpid(cupsd, nullptr, 0);
        }
        cupsd = -1;
    }
    static void write(const std::string &path, const std::string &text) {
        std::ofstream(path) << text;
    }
    static std::string read(const std::string &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits up to 10 s for the queue's device to have written the page (into page.png for
    // the queue bench).
    bool page_arrived(const std::string &page = "page.png") {
        for (int i = 0; i < 200; i++) {
            if (access((dir + "/out/" + page).c_str(), F_OK) == 0) {
                return true;
            }
            usleep(50 * 1000);
        }
        return false;
    }

    std::string dir;
    std::string home;  // HOME before the test
    pid_t cupsd = -1;
    bool cupsd_ready = false;
};

// The page as rows of 1 (black) and 0 (white); empty when it is no one-bit grey PNG.
static std::vector<std::vector<int>> read_page(const std::string &path, int *width) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header chunk: width, height, bit depth 1, colour type 0 (grey).
    if (bytes.size() < 26 || bytes.compare(1, 3, "PNG") != 0 || bytes[24] != 1 || bytes[25] != 0) {
        return {};
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return {};
    }
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) {
        return {};
    }
    *width = int(image.width);
    std::vector<std::vector<int>> rows;
    for (unsigned y = 0; y < image.height; y++) {
        std::vector<int> dots;
        for (unsigned x = 0; x < image.width; x++) {
            dots.push_back(grey[y * image.width + x] == 0);
        }
        rows.push_back(dots);
    }
    return rows;
}

TEST_F(print_system, f2_sends_the_print_as_one_landscape_png_page_titled_dsoview_screen) {
    pattern_screen(2024);
    show_notice("");
    unsigned char before[screen_height][screen_width];
    std::memcpy(before, framebuffer, sizeof before);
    use_cups_printer("bench");
    print_screen();
    EXPECT_STREQ(notice_shown, "Printed on bench");
    ASSERT_TRUE(page_arrived()) << read(dir + "/log/error_log");

    std::istringstream job(read(dir + "/out/page.png.job"));
    std::string title, options;
    std::getline(job, title);
    std::getline(job, options);
    EXPECT_EQ(title, "dsoview screen");
    EXPECT_NE(options.find("orientation-requested=4"), std::string::npos) << options;

    // Black where the dot-matrix print has a dot: each screen row is 120/72 picture rows
    // high, as a dot row is on paper.
    int width = 0;
    std::vector<std::vector<int>> page = read_page(dir + "/out/page.png", &width);
    ASSERT_EQ(width, screen_width);
    ASSERT_EQ(int(page.size()), 583);
    int wrong = 0;
    for (int y = 0; y < 583; y++) {
        int row = shown_screen_pixel(y, 583, screen_height);
        for (int x = 0; x < screen_width; x++) {
            wrong += page[size_t(y)][size_t(x)] != (before[row][x] != 0);
        }
    }
    EXPECT_EQ(wrong, 0);

    // The default printer, by "cups" alone.
    ASSERT_TRUE(run_until_done("lpadmin -d bench"));
    unlink((dir + "/out/page.png").c_str());
    use_cups_printer("");
    print_screen();
    EXPECT_STREQ(notice_shown, "Printed on bench");
    EXPECT_TRUE(page_arrived());
}

TEST_F(print_system, a_missing_queue_and_a_stopped_print_system_say_so) {
    testing::internal::CaptureStderr();
    use_cups_printer("nosuch");
    print_screen();
    EXPECT_STREQ(notice_shown, "Printer not ready: no such printer");

    ASSERT_TRUE(run_until_done("cupsreject bench"));  // the job refused
    use_cups_printer("bench");
    print_screen();
    EXPECT_STREQ(notice_shown, "Printer not ready: the printer takes no jobs");

    stop_cupsd();
    use_cups_printer("bench");
    print_screen();
    EXPECT_STREQ(notice_shown, "Printer not ready: print system not running");
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("nosuch"), std::string::npos) << told;
}

// `lpoptions -d desk`, run by the user, puts the user's own default printer in
// ~/.cups/lpoptions: "cups" prints there, not on the print system's default.
TEST_F(print_system, cups_alone_prints_on_the_users_own_default_printer) {
    ASSERT_TRUE(
        run_until_done("lpadmin -p desk -v tofile:" + dir + "/out/desk.png -m raw -E 2>/dev/null"));
    ASSERT_TRUE(run_until_done("lpadmin -d bench"));
    ASSERT_EQ(std::system(("setpriv --reuid=lp --regid=lp --clear-groups env HOME='" + dir +
                           "/home' lpoptions -d desk >/dev/null")
                              .c_str()),
              0);
    ASSERT_NE(read(dir + "/home/.cups/lpoptions").find("Default desk"), std::string::npos);
    use_cups_printer("");
    print_screen();
    EXPECT_STREQ(notice_shown, "Printed on desk");
    EXPECT_TRUE(page_arrived("desk.png"));
    EXPECT_NE(access((dir + "/out/page.png").c_str(), F_OK), 0) << "bench got the page";
}

// ---------------------------------------------------------------- a silent print system

// A print system that takes the connection and never says a word: a socket that listens
// and is never read.  Events of the window are counted while the print waits, and a test
// may type a key at the third look or close the window.
static int looks_at_events = 0;
static void (*at_third_look)(void) = nullptr;

static void counting_wait_events(int) {
    if (++looks_at_events == 3 && at_third_look != nullptr) {
        at_third_look();
    }
}

class silent_print_system : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/dsoview-silent-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/sock", name);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 16), 0);
        setenv("CUPS_SERVER", address.sun_path, 1);
        reset_for_test();
        looks_at_events = 0;
        at_third_look = nullptr;
        host.wait_events = counting_wait_events;
        cups_request_limit_ms = 400;
    }
    void TearDown() override {
        cups_request_limit_ms = cups_request_limit_default_ms;
        close(listener);
        unsetenv("CUPS_SERVER");
        use_memory_platform();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
    int listener = -1;
};

TEST_F(silent_print_system, gives_the_print_up_with_the_window_alive_meanwhile) {
    testing::internal::CaptureStderr();
    use_cups_printer("bench");
    print_screen();
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(notice_shown, "Printer not ready: the print system does not answer");
    EXPECT_NE(told.find("bench: the print system does not answer"), std::string::npos) << told;
    // 400 ms at 20 ms a look.
    EXPECT_GE(looks_at_events, 10);

    // The user's default is asked for in a request of its own, with its own limit.
    use_cups_printer("");
    print_screen();
    EXPECT_STREQ(notice_shown, "Printer not ready: the print system does not answer");
}

TEST_F(silent_print_system, esc_cancels_the_print_and_the_keys_typed_before_it_stay) {
    at_third_look = [] { type_keys({'x', 0x00, 0x3B, 0x1B}); };  // x, F1, Esc
    cups_request_limit_ms = cups_request_limit_default_ms;
    use_cups_printer("bench");
    print_screen();
    EXPECT_STREQ(notice_shown, "Print cancelled");
    EXPECT_EQ(looks_at_events, 3);
    ASSERT_EQ(queued_key_bytes(), 3);  // the Esc is used up
    EXPECT_EQ(read_key_byte(), 'x');
    EXPECT_EQ(read_key_byte(), 0x00);
    EXPECT_EQ(read_key_byte(), 0x3B);

    // The next print waits for the cancelled one's talk to end, and is its own.
    at_third_look = nullptr;
    cups_request_limit_ms = 400;
    print_screen();
    EXPECT_STREQ(notice_shown, "Printer not ready: the print system does not answer");
}

// With the print system's own limit of 10 s, a close request during the wait ends the
// program then and there.
TEST_F(silent_print_system, a_close_request_ends_the_program_while_the_print_waits) {
    at_third_look = [] { host.end_program(0); };
    cups_request_limit_ms = cups_request_limit_default_ms;
    use_cups_printer("bench");
    EXPECT_EQ(run_to_end(print_screen), 0);
    EXPECT_EQ(looks_at_events, 3);
}

// ---------------------------------------------------------------- a machine without libcups

TEST(print_system_missing, a_print_says_the_print_system_is_not_installed) {
    reset_for_test();
    host_library before = cups_library;
    cups_library = {"libdsoview-no-such-cups.so.2", "libcups2", nullptr, false, ""};
    testing::internal::CaptureStderr();
    use_cups_printer("");
    print_screen();
    std::string told = testing::internal::GetCapturedStderr();
    cups_library = before;
    EXPECT_STREQ(notice_shown, "Printer not ready: the print system is not installed (libcups2)");
    EXPECT_NE(told.find("libdsoview-no-such-cups.so.2"), std::string::npos) << told;
    use_memory_platform();
}
