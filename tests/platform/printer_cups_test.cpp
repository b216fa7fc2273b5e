// F2 through the desktop's print system: a private cupsd with a queue whose device writes
// each job into a file, the page that arrives there, and the notices of a missing queue and
// a print system that is not running.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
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
        setenv("CUPS_SERVER", (dir + "/sock").c_str(), 1);
        cupsSetServer(nullptr);  // libcups reads CUPS_SERVER again, not a test's before it
        start_cupsd();
        if (!cupsd_ready) {
            GTEST_SKIP() << "cupsd did not start: " << read(dir + "/log/error_log");
        }
        ASSERT_TRUE(run_until_done("lpadmin -p bench -v tofile:" + dir +
                                   "/out/page.png -m raw -E 2>/dev/null"))
            << read(dir + "/log/error_log");
        reset_for_test();
    }
    void TearDown() override {
        stop_cupsd();
        use_memory_platform();
        unsetenv("CUPS_SERVER");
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
    // Waits up to 10 s for the queue's device to have written the page.
    bool page_arrived(void) {
        for (int i = 0; i < 200; i++) {
            if (access((dir + "/out/page.png").c_str(), F_OK) == 0) {
                return true;
            }
            usleep(50 * 1000);
        }
        return false;
    }

    std::string dir;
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
