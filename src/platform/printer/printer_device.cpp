// printer_device.cpp - the printer stream on the host: a device (or the demo's file)
// written as raw bytes.
//
// The device is opened when a print starts and closed when it ends, so a printer
// switched on later, or a print file removed between prints, is simply picked up
// next time.  It is a plain byte sink: no translation, every byte of the stream goes
// out as it is (a printer on a terminal line has its output processing switched off
// for the print).  A printer that never takes a byte must neither hang the viewer
// nor lose the copy without a word: a printer that is missing, refuses the bytes or
// takes none for printer_stall_ms gives the print up (the print then says "Printer
// not ready" and stderr says why), and the window is kept alive while the printer is
// waited on, up to the last byte leaving a FIFO or a serial line.  A print that fails
// into a print file is cut off again, so the file holds only whole prints.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/settings.h"

const char *printer_device_path = "";
int printer_create_file = 0;
int printer_own_file = 0;

// The path the print in progress opens: printer_device_path, in the files' folder when
// printer_own_file says so; and what the notice row says of the last print.
static char print_path[2 * host_path_size];
static long_notice print_outcome;
int printer_stall_ms = printer_stall_default_ms;

int printer_wait_slice_ms = printer_wait_slice_default_ms;

static long now_ms(void) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// DESIGN: The printer device is opened per print and waited on to the last byte
static int open_printer(void) {
    int flags = O_WRONLY      // the printer only takes bytes
                | O_APPEND    // a print file grows page by page, like paper out of a printer
                | O_NOCTTY    // a device is never made the controlling terminal
                | O_NONBLOCK  // a FIFO without reader fails at once (ENXIO) instead of hanging
                | O_CLOEXEC;
    if (printer_create_file) {
        flags |= O_CREAT;  // the demo's print file may not exist yet
    }
    if (printer_own_file) {
        // A link put in the place of dsoview's own print file must not have the prints
        // appended to the file it points at. A path the user names is used as given: it
        // may be a link to a device on purpose.
        flags |= O_NOFOLLOW;
    }
    int fd = -1;
    do {
        fd = open(print_path, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// strerror's words start with a capital; inside the notice's sentence they do not.
static void add_error_words(long_notice *destin, int error) {
    char words[128];
    std::snprintf(words, sizeof words, "%s", std::strerror(error));
    if (words[0] >= 'A' && words[0] <= 'Z' && words[1] >= 'a' && words[1] <= 'z') {
        words[0] = char(words[0] - 'A' + 'a');
    }
    add_to_long_notice(destin, words, 0);
}

// DESIGN: A print to a printer that is not there says "Printer not ready"
void word_printer_failure(const char *path, int error, long_notice *destin) {
    clear_long_notice(destin);
    switch (error) {
        case ENOENT:
            add_to_long_notice(destin, path, 1);
            add_to_long_notice(destin, " does not exist", 0);
            break;
        case ENXIO:
        case ENODEV:
            add_to_long_notice(destin, "no printer answers at ", 0);
            add_to_long_notice(destin, path, 1);
            break;
        case EACCES:
        case EPERM:
            add_permission_reason(destin, path, "");
            break;
        case ELOOP:
            add_to_long_notice(destin, path, 1);
            add_to_long_notice(destin, " is a symbolic link", 0);
            break;
        default:
            add_to_long_notice(destin, "cannot open ", 0);
            add_to_long_notice(destin, path, 1);
            add_to_long_notice(destin, ": ", 0);
            add_error_words(destin, error);
            break;
    }
}

// Says on stderr why the print did not reach the printer, and puts the reason (words, or
// the errno's words when words is null) where the notice row reads it, after "Printer not
// ready: ".
// DESIGN: A print to a printer that is not there says "Printer not ready"
static void tell_failure(const char *what, int error, const char *words) {
    std::fprintf(stderr, "dsoview: %s the printer %s: %s\n", what, print_path,
                 words != nullptr ? words : std::strerror(error));
    clear_long_notice(&print_outcome);
    if (words != nullptr) {
        add_to_long_notice(&print_outcome, words, 0);
    } else {
        add_error_words(&print_outcome, error);
    }
}

static void tell_stall(void) {
    char reason[64];
    if (printer_stall_ms % 1000 == 0) {
        std::snprintf(reason, sizeof reason, "it took no byte for %d s", printer_stall_ms / 1000);
    } else {
        std::snprintf(reason, sizeof reason, "it took no byte for %d ms", printer_stall_ms);
    }
    tell_failure("gave up on", 0, reason);
}

// A print to a device that is not there: stderr names the other way to a printer.
static void tell_not_opened(int error) {
    bool missing_device = error == ENOENT && std::strncmp(print_path, "/dev/", 5) == 0;
    std::fprintf(stderr, "dsoview: cannot open the printer %s: %s%s\n", print_path,
                 std::strerror(error),
                 missing_device ? " (--printer cups prints on the desktop's default printer)" : "");
    word_printer_failure(print_path, error, &print_outcome);
}

// Writes every byte, taking partial writes and interruptions in its stride; 0 on a write
// error or when no byte has gone out for printer_stall_ms.
// DESIGN: Closing the window ends dsoview with status 0, from anywhere
// DESIGN: A print to a printer that is not there says "Printer not ready"
static int write_all(int fd, const unsigned char *bytes, int count) {
    int done = 0;
    long progress_at_ms = now_ms();
    bool refused_when_ready = false;
    while (done < count) {
        ssize_t n = write(fd, bytes + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            progress_at_ms = now_ms();
            refused_when_ready = false;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            tell_failure("cannot write to", n == 0 ? EIO : errno, nullptr);
            return 0;  // ENOSPC, EIO, EPIPE (the reader went away), ...
        }
        if (now_ms() - progress_at_ms >= printer_stall_ms) {
            tell_stall();
            return 0;  // the printer has taken nothing for too long: off line or stuck
        }
        // Wait for room.  A device that reports ready and still refuses (a parallel
        // port has no readiness of its own to report) gets a plain pause instead.
        pollfd ready = {fd, POLLOUT, 0};
        int polled = refused_when_ready ? poll(nullptr, 0, printer_wait_slice_ms)
                                        : poll(&ready, 1, printer_wait_slice_ms);
        refused_when_ready = polled > 0;
        host.wait_events(0);
    }
    return 1;
}

// Bytes the device still holds on their way to the printer: a FIFO's unread bytes (it holds
// 64 KiB, two whole prints, so its writes succeed whether or not anybody reads), a serial
// line's output queue (up to a few KiB, seconds at 9600 baud); none for a file or a
// parallel port, which have the bytes once write took them.
// DESIGN: The printer device is opened per print and waited on to the last byte
static int device_queued_bytes(int fd) {
    struct stat st = {};
    int left = 0;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        return ioctl(fd, FIONREAD, &left) == 0 ? left : 0;
    }
    if (isatty(fd)) {
        return ioctl(fd, TIOCOUTQ, &left) == 0 ? left : 0;
    }
    return 0;
}

int (*printer_queued_bytes)(int fd) = device_queued_bytes;

// The print has only worked once the bytes have left for the printer: wait for the
// device to pass them on, with the window alive, for as long as it keeps doing so.
// printer_stall_ms without progress gives the print up.  A serial line's close and
// tcsetattr(TCSADRAIN) would otherwise do this wait, with no events handled.
// DESIGN: Closing the window ends dsoview with status 0, from anywhere
// DESIGN: The printer device is opened per print and waited on to the last byte
static int wait_until_taken(int fd) {
    int left = 0, left_before = -1;
    long progress_at_ms = now_ms();
    while ((left = printer_queued_bytes(fd)) > 0) {
        if (left != left_before) {
            left_before = left;
            progress_at_ms = now_ms();
        } else if (now_ms() - progress_at_ms >= printer_stall_ms) {
            tell_stall();
            return 0;  // the printer has taken nothing for too long
        }
        poll(nullptr, 0, printer_wait_slice_ms);
        host.wait_events(0);
    }
    return 1;
}

// A terminal line that hung up (the far end of a pseudo-terminal closed, an adapter pulled
// out) has dropped what it still held, and its queue reads empty: a print that seemed to
// drain never reached the printer.
static bool hung_up(int fd) {
    pollfd line = {fd, POLLOUT, 0};
    return poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0;
}

// Where the print goes: the print file the program names itself lies in the files'
// folder, made when it is first needed; a path given goes as it was given.  0 when the
// folder cannot be made, with the reason as the print's outcome.
static int find_print_path(void) {
    clear_long_notice(&print_outcome);
    if (!printer_own_file) {
        std::snprintf(print_path, sizeof print_path, "%s", printer_device_path);
        return 1;
    }
    char folder[host_path_size], shown[host_path_size];
    int error = files.folder(folder, shown);
    if (error != 0) {
        std::fprintf(stderr, "dsoview: cannot print into the folder %s: %s\n", shown,
                     std::strerror(error));
        add_to_long_notice(&print_outcome, "cannot make ", 0);
        add_to_long_notice(&print_outcome, shown, 1);
        add_to_long_notice(&print_outcome, " (", 0);
        add_to_long_notice(&print_outcome, std::strerror(error), 0);
        add_to_long_notice(&print_outcome, ")", 0);
        return 0;
    }
    std::snprintf(print_path, sizeof print_path, "%s%s", folder, printer_device_path);
    printer_create_file = printer_may_create_file(print_path);
    return 1;
}

// A print into a file says where it went; the file as the notice names it.
static void tell_printed_to_file(void) {
    char shown[host_path_size];
    if (printer_own_file) {
        char folder[host_path_size];
        files.folder(folder, shown);
        std::snprintf(shown + std::strlen(shown), sizeof shown - std::strlen(shown), "%s",
                      printer_device_path);
    } else {
        shown_path(printer_device_path, shown);
    }
    add_to_long_notice(&print_outcome, "Printed to ", 0);
    add_to_long_notice(&print_outcome, shown, 1);
}

// DESIGN: A print to a printer that is not there says "Printer not ready"
// DESIGN: The printer device is opened per print and waited on to the last byte
static int device_write_stream(const unsigned char *bytes, int count) {
    if (count < 0 || !find_print_path()) {
        return 0;
    }
    int fd = open_printer();
    if (fd < 0) {
        // Missing (ENOENT), no reader on a FIFO (ENXIO), off line, no permission.
        tell_not_opened(errno);
        return 0;
    }

    // A print that fails into a print file must not leave a fragment that the next print
    // is appended to (the file would no longer decode): its size now is where it is cut
    // back to.  A device keeps what it took.
    struct stat st = {};
    bool file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    off_t size_before = file ? st.st_size : 0;

    // A reader that goes away must not take the program with it: the write sees EPIPE.
    // Nor must a print file that reaches the file size limit: the write sees EFBIG.
    struct sigaction ignore = {}, previous_pipe = {}, previous_size = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_pipe);
    sigaction(SIGXFSZ, &ignore, &previous_size);

    // A printer on a serial line: its terminal's output processing would turn each LF
    // into CR LF, the trailer's and the image's alike. Bytes go out as they are.
    termios line = {}, line_before = {};
    bool tty = isatty(fd) && tcgetattr(fd, &line_before) == 0;
    if (tty) {
        line = line_before;
        line.c_oflag &= ~tcflag_t(OPOST);  // no output processing
        tcsetattr(fd, TCSANOW, &line);
    }

    int written = write_all(fd, bytes, count) && wait_until_taken(fd);
    if (written && tty && hung_up(fd)) {
        tell_failure("lost the line to", 0, "it hung up before it took the print");
        written = 0;
    }

    if (tty) {
        if (!written) {
            tcflush(fd, TCOFLUSH);  // what a stuck printer never took: nothing waits for it
        }
        tcsetattr(fd, TCSADRAIN, &line_before);  // the queue is empty by now: no wait
    }
    if (!written && file && ftruncate(fd, size_before) != 0) {
        std::fprintf(stderr, "dsoview: cannot cut back the print file of the printer %s: %s\n",
                     print_path, std::strerror(errno));
    }

    sigaction(SIGPIPE, &previous_pipe, nullptr);
    sigaction(SIGXFSZ, &previous_size, nullptr);
    if (close(fd) < 0 && errno != EINTR) {
        tell_failure("cannot write to", errno, nullptr);
        written = 0;  // the last bytes did not reach the device
    }
    if (written && file) {
        tell_printed_to_file();
    }
    return written;
}

static const long_notice *device_outcome(void) {
    return &print_outcome;
}

void use_device_printer(void) {
    printer = {device_write_stream, device_outcome};
}
