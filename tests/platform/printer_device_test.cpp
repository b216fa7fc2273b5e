// The printer device's faults: a print file that fills up, a serial line that drains
// slowly or not at all, a printer that cannot be opened.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "printer_fixture.h"
#include "test_support.h"

class printer_fault : public printer_on_device {};

// Whether the notice row shows notice: whole, or with its path cut in the middle ("...")
// where the row is too short for it.
static bool shows(const std::string &shown, const std::string &notice) {
    size_t cut = shown.find("...");
    if (notice.size() <= size_t(notice_width) || cut == std::string::npos) {
        return shown == notice;
    }
    std::string after = shown.substr(cut + 3);
    return notice.compare(0, cut, shown, 0, cut) == 0 && notice.size() >= after.size() &&
           notice.compare(notice.size() - after.size(), after.size(), after) == 0;
}

static std::vector<unsigned char> file_bytes(const std::string &name) {
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        return bytes;
    }
    unsigned char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(f);
    return bytes;
}

// The file system fills in the middle of the second print: the file size limit stands
// in for it (the write then fails with EFBIG, as with ENOSPC on a full disk).
TEST_F(printer_fault, a_print_that_fails_into_a_file_leaves_only_the_whole_prints_before_it) {
    std::string file = folder + "/dsoview-print.prn";
    printer_device_path = file.c_str();
    printer_create_file = 1;
    pattern_screen(12345);
    print_screen();
    std::vector<unsigned char> first = file_bytes(file);
    ASSERT_EQ(int(first.size()), print_stream_size);

    rlimit limit = {}, limit_before = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit_before), 0);
    limit = limit_before;
    limit.rlim_cur = rlim_t(print_stream_size + 12288);  // 12 KiB of the second print fit
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    testing::internal::CaptureStderr();
    print_screen();
    std::string told = testing::internal::GetCapturedStderr();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit_before), 0);
    EXPECT_STREQ(notice_shown, "Printer not ready: file too large");
    EXPECT_EQ(told, "dsoview: cannot write to the printer " + file + ": File too large\n");
    EXPECT_EQ(file_bytes(file), first);

    // The next print follows the whole page (the notice row it prints is blank again).
    print_screen();
    std::vector<unsigned char> bytes = file_bytes(file);
    ASSERT_EQ(int(bytes.size()), 2 * print_stream_size);
    EXPECT_EQ(std::memcmp(bytes.data(), first.data(), print_stream_size), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + print_stream_size, print_stream, print_stream_size), 0);
}

// Row 41 gives the reason a person can act on, stderr the whole path and the system's
// words; a device under /dev that is not there adds the way to the desktop's printers.
TEST_F(printer_fault, a_printer_that_cannot_be_opened_says_why) {
    struct open_case {
        std::string path;
        const char *notice;  // after "Printer not ready: "
        const char *hint;    // what stderr adds after the system's words
    };
    const open_case cases[] = {
        {folder + "/lp0", "", ""},
        {"/dev/dsoview-no-such-lp0", "/dev/dsoview-no-such-lp0 does not exist",
         " (--printer cups prints on the desktop's default printer)"},
    };
    for (const open_case &c : cases) {
        SCOPED_TRACE(c.path);
        printer_device_path = c.path.c_str();
        testing::internal::CaptureStderr();
        print_screen();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "dsoview: cannot open the printer " + c.path + ": No such file or directory" +
                      c.hint + "\n");
        std::string notice = c.notice[0] != 0 ? c.notice : c.path + " does not exist";
        EXPECT_TRUE(shows(notice_shown, "Printer not ready: " + notice)) << notice_shown;
    }
}

// The reasons a printer would not open, as the notice row words them.
TEST(printer_reasons, each_errno_is_worded_for_the_notice_row) {
    // A device of a group this user may join: a file of the user's own group, group
    // read-write, that this user may not open (as root the test has no such file).
    char scratch[] = "/tmp/dsoview-reasons-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    std::string grouped = std::string(scratch) + "/lp0";
    int fd = open(grouped.c_str(), O_CREAT | O_WRONLY, 0660);
    ASSERT_GE(fd, 0);
    close(fd);
    const struct group *g = getgrgid(getegid());
    std::string group = g != nullptr ? g->gr_name : "";
    struct reason_case {
        std::string path;
        int error;
        std::string words;
    };
    const reason_case cases[] = {
        {"/dev/lp0", ENOENT, "/dev/lp0 does not exist"},
        {"/dev/usb/lp0", ENXIO, "no printer answers at /dev/usb/lp0"},
        {"/dev/usb/lp0", ENODEV, "no printer answers at /dev/usb/lp0"},
        {"/dev/dsoview-no-such-lp0", EACCES, "permission denied (only its owner may open it)"},
        {"/srv/dsoview-print.prn", ELOOP, "/srv/dsoview-print.prn is a symbolic link"},
        {"/srv", EISDIR, "cannot open /srv: is a directory"},
        {"/srv/p.prn", EROFS, "cannot open /srv/p.prn: read-only file system"},
    };
    long_notice words = {};
    for (const reason_case &c : cases) {
        SCOPED_TRACE(c.path + " " + std::strerror(c.error));
        word_printer_failure(c.path.c_str(), c.error, &words);
        EXPECT_EQ(std::string(words.text), c.words);
    }
    if (getuid() != 0 && !group.empty()) {
        ASSERT_EQ(chmod(grouped.c_str(), 0060), 0);  // only the group, not the owner
        word_printer_failure(grouped.c_str(), EACCES, &words);
        EXPECT_EQ(std::string(words.text), "permission denied (join group " + group + ")");
    }
    unlink(grouped.c_str());
    rmdir(scratch);
}

// dsoview's own print file made a symbolic link to another file: the print is refused and
// that file keeps its bytes. A --printer path is used as given, a link to a device with it.
TEST_F(printer_fault, a_print_file_of_its_own_that_is_a_link_is_not_followed) {
    std::string target = path("other.txt");
    std::string file = path("dsoview-print.prn");
    FILE *f = std::fopen(target.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("theirs", f);
    std::fclose(f);
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    printer_device_path = file.c_str();
    printer_create_file = printer_may_create_file(file.c_str());
    ASSERT_EQ(printer_create_file, 1);
    struct link_case {
        int own;             // the program's default print file, not a path named
        std::string notice;  // after the print
        size_t target_size;  // of other.txt afterwards
    };
    const link_case cases[] = {
        {1, "Printer not ready: " + file + " is a symbolic link", 6},
        {0, "Printed to " + file, 6 + size_t(print_stream_size)},
    };
    for (const link_case &c : cases) {
        SCOPED_TRACE(c.own ? "its own print file" : "a path named with --printer");
        printer_own_file = c.own;
        show_notice("");
        testing::internal::CaptureStderr();
        print_screen();
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(shows(notice_shown, c.notice)) << notice_shown;
        EXPECT_EQ(file_bytes(target).size(), c.target_size);
        if (c.own) {
            EXPECT_EQ(told, "dsoview: cannot open the printer " + file +
                                ": Too many levels of symbolic links\n");
        }
    }
}

// ---------------------------------------------------------------- a printer on a serial line

// A pty hands its bytes on at once (its output queue is always empty), so the test stands
// in a line whose queue drains by step bytes a look, or not at all.
static int line_queue = 0;
static int line_step = 0;
static bool line_draining = false;  // the print is waiting for the queue
static int events_while_draining = 0;

static int slow_line_queue(int fd) {
    if (!isatty(fd)) {
        return 0;
    }
    int left = line_queue;
    line_queue = line_queue > line_step ? line_queue - line_step : 0;
    line_draining = left > 0;
    return left;
}

static void counting_wait_events(int) {
    events_while_draining += line_draining;
}

TEST_F(printer_fault, a_serial_line_printer_is_waited_on_with_the_window_alive) {
    struct line_case {
        const char *name;
        int step;            // bytes the queue loses a look
        const char *notice;  // after the print
    };
    const line_case cases[] = {
        {"a queue that drains", 400, ""},
        {"a queue that never drains", 0, "Printer not ready: it took no byte for 200 ms"},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1, slave = -1;
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        printer_device_path = name;
        std::thread printer_side([&] {
            unsigned char chunk[4096];
            pollfd p = {master, POLLIN, 0};
            while (poll(&p, 1, 300) > 0 && read(master, chunk, sizeof chunk) > 0) {
            }
        });
        line_queue = 4000;  // what a 9600-baud line still holds after the last write: 4 s
        line_step = c.step;
        line_draining = false;
        events_while_draining = 0;
        printer_queued_bytes = slow_line_queue;
        host.wait_events = counting_wait_events;
        show_notice("");
        testing::internal::CaptureStderr();
        print_screen();
        std::string told = testing::internal::GetCapturedStderr();
        printer_side.join();
        close(slave);
        close(master);
        EXPECT_STREQ(notice_shown, c.notice);
        EXPECT_GT(events_while_draining, 0);
        if (c.step == 0) {
            EXPECT_EQ(told, std::string("dsoview: gave up on the printer ") + name +
                                ": it took no byte for 200 ms\n");
        } else {
            EXPECT_EQ(line_queue, 0);
        }
    }
}

// The printer's line hangs up while the print drains (the far end of a pseudo-terminal
// closes, an adapter is pulled out): what was still queued never reaches the printer, and
// the print must not be reported done.
static int master_to_close = -1;

static int line_hangs_up(int fd) {
    if (master_to_close >= 0) {
        close(master_to_close);
        master_to_close = -1;
    }
    int left = 0;
    return ioctl(fd, TIOCOUTQ, &left) == 0 ? left : 0;
}

TEST_F(printer_fault, a_serial_line_printer_that_hangs_up_before_it_took_the_print_fails_it) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    printer_device_path = name;
    master_to_close = master;  // nobody reads: the print is still queued when it hangs up
    printer_queued_bytes = line_hangs_up;
    const unsigned char stream[200] = {27, '@'};  // less than the line holds: written at once
    testing::internal::CaptureStderr();
    int done = printer.write_stream(stream, int(sizeof stream));
    std::string told = testing::internal::GetCapturedStderr();
    close(slave);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(told, std::string("dsoview: lost the line to the printer ") + name +
                        ": it hung up before it took the print\n");
}
