// fuzz_host.cpp - the host's serial port and printer stream on real file descriptors: the
// termios port on a pseudo-terminal, the printer on a file, a FIFO, a pseudo-terminal,
// /dev/full and paths that are nothing to print on, with the bytes and the failures (a
// hung-up line, a reader that reads slowly, stops or goes away, a file size limit, a
// wrong device) chosen by the input.
//
// Input: a script of steps, each an opcode byte and its operands (a missing operand reads
// as 0); at most max_steps steps.  Each input starts with the port opened again on the
// terminal side of a pseudo-terminal pair (the one the input before left, or a new one
// after a hang-up), nothing waiting on either side.
//   0 n bytes   the instrument sends n % 64 + 1 bytes (the input's next ones)
//   1 k         the viewer receives up to k % 96 + 1 bytes, up to the first time-out (0, or
//               1 ms when k >= 224, for the first two such steps of the input)
//   2 n bytes   the viewer sends n % 32 + 1 bytes
//   3           the viewer drops its input
//   4           the instrument hangs up (the pseudo-terminal's far end is closed)
//   5 w         the port is opened again: on a new pair (w odd) or on the same device
//   6 w         the port is opened on a wrong device: a regular file, a folder, a FIFO,
//               a missing path or /dev/null (w % 5)
//   7 d r f n bytes
//               a print: the stream is the n % 200 + 1 bytes repeated (r % 8 + 1 times, or
//               (r - 223) * 16 times when r >= 224, up to 80 KiB), printed on d % 8:
//                 0 a print file, with a file size limit of (f >> 1) * 97 bytes more when f & 1
//                 1 a FIFO that is read, (f & 3) * 4 KiB at a time (0: all there is)
//                 2 a FIFO nobody reads from
//                 3 a pseudo-terminal printer, read as for 1
//                 4 /dev/full   5 a missing file   6 a missing file the printer may create
//                 7 a folder
//               and on 1 and 3, when (f & 0x1c) == 0x1c (in the input's first such print
//               only), the reader stops after (f >> 5) & 3 waits of the printer and closes
//               its end when f & 0x80
//
// Checked on every input: what the viewer receives is exactly what the instrument sent,
// byte for byte and in order (no byte turned, dropped or added by the line's settings),
// nothing once its input was dropped, -1 on a live line with nothing sent, and from the
// hang-up on only what came before it and then serial_line_gone, until the port is opened
// again; what the viewer sends arrives exactly; a wrong device is refused (/dev/null
// too: it is no terminal) and a regular file named as the port is never written; a print reports 1
// only when every byte reached its destination unchanged (a print file holds the earlier prints and
// this one, a pseudo-terminal printer gets no LF turned into CR LF and its line settings back), and
// 0 otherwise with a print file cut back to what it held; the signals the print ignores for its
// time have their handlers back.  The process must survive a reader that goes away (SIGPIPE) and a
// file size limit (SIGXFSZ).
//
// The port's and the printer's messages on stderr are silenced; DSOVIEW_FUZZ_VERBOSE=1
// lets them through (to see why a kept input failed).

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "instrument/instrument.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/settings.h"

static constexpr int max_steps = 48;

// The scratch folder and the paths in it.
static char folder[64];
static char print_file[96], fifo_path[96], sub_folder[96], not_a_tty[96], missing[96];
static char created[96];

static int quiet_stderr = -1;  // /dev/null, or -1 when the messages are let through
static int saved_stderr = -1;

// ---------------------------------------------------------------- the input

static const uint8_t *in = nullptr;
static size_t in_left = 0;

static int next_byte(void) {
    if (in_left == 0) {
        return 0;
    }
    in_left--;
    return *in++;
}

// ---------------------------------------------------------------- the line's far end

static int master = -1;         // the instrument's end of the pseudo-terminal, or -1 hung up
static int watcher = -1;        // the terminal side, opened as well to see what waits there
static char slave_path[64];     // the viewer's end, the device the port opens
static bool port_open = false;  // the port is open on the pseudo-terminal (not a wrong device)
static bool line_hung_up = false;

// Bytes the instrument sent that the viewer has not received yet.
static unsigned char expected[8192];
static int expected_first = 0, expected_count = 0;
static bool gone_reported = false;  // since the hang-up, a receive gave serial_line_gone

static void silence(void) {
    if (quiet_stderr >= 0) {
        dup2(quiet_stderr, 2);
    }
}

static void speak(void) {
    if (quiet_stderr >= 0) {
        dup2(saved_stderr, 2);
    }
}

// How long read_all and write_all wait for a byte to move before they give up, ms.  They
// wait only where every byte is due (the instrument's, a print reported done), so a long
// limit costs a passing input nothing; a busy machine can hold a terminal's kernel worker
// off for a while.
static constexpr long long quiet_limit_ms = 5000;

static long long now_ms(void) {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Waits up to the rest of quiet_limit_ms since quiet_since for fd to be ready for events.
// A signal cuts the poll short (libFuzzer's alarm comes every few seconds, and a loaded
// machine spends long in these polls): that is no end of the bytes, so the caller looks
// again while time is left.  False once the time is up.
static bool wait_ready(int fd, short events, long long quiet_since) {
    long long left_ms = quiet_since + quiet_limit_ms - now_ms();
    if (left_ms <= 0) {
        return false;
    }
    pollfd p = {fd, events, 0};
    poll(&p, 1, int(left_ms));
    return true;
}

// A pseudo-terminal passes bytes on through a kernel queue worked off a little later: a
// read right after the write may see only some of them.  Reads from fd until count bytes
// came, the far end is gone, or quiet_limit_ms passed without a byte; how many came.
static int read_all(int fd, unsigned char *bytes, int count) {
    int got = 0;
    long long quiet_since = now_ms();
    while (got < count) {
        ssize_t n = read(fd, bytes + got, size_t(count - got));
        if (n > 0) {
            got += int(n);
            quiet_since = now_ms();
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            break;  // the end, or the line hung up: nothing more will come
        }
        if (!wait_ready(fd, POLLIN, quiet_since)) {
            break;
        }
    }
    return got;
}

// Writes count bytes to fd, waiting for room as read_all waits for bytes: the room a
// pseudo-terminal has is freed by its kernel worker, a little after the reads that make
// it.  How many were written.
static int write_all(int fd, const unsigned char *bytes, int count) {
    int done = 0;
    long long quiet_since = now_ms();
    while (done < count) {
        ssize_t n = write(fd, bytes + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            quiet_since = now_ms();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        if (!wait_ready(fd, POLLOUT, quiet_since)) {
            break;
        }
    }
    return done;
}

// Bytes the terminal side holds for the port to read, -1 when that cannot be told.
static int waiting_at_port(void);

static void close_master(void) {
    if (master >= 0) {
        close(master);
    }
    if (watcher >= 0) {
        close(watcher);
    }
    master = watcher = -1;
}

static int waiting_at_port(void) {
    int waiting = 0;
    return watcher >= 0 && ioctl(watcher, FIONREAD, &waiting) == 0 ? waiting : -1;
}

static void new_pair(void) {
    close_master();
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    require(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0,
            "no pseudo-terminal for the line");
    require(ptsname_r(master, slave_path, sizeof slave_path) == 0, "no name for the terminal");
    watcher = open(slave_path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    require(watcher >= 0, "cannot open the terminal side to watch it");
}

static void open_port(void) {
    serial_device_path = slave_path;
    silence();
    int error = serial.open(&instrument.line);
    speak();
    require(error == 0, "the port does not open on a pseudo-terminal");
    port_open = true;
    line_hung_up = false;
    gone_reported = false;
    expected_first = expected_count = 0;  // the open drops what was waiting
}

static void instrument_sends(void) {
    int n = next_byte() % 64 + 1;
    unsigned char bytes[64];
    for (int i = 0; i < n; i++) {
        bytes[i] = (unsigned char)next_byte();
    }
    // The terminal side holds 4 KiB for the port; the instrument sends no more than fits.
    int before = port_open && !line_hung_up ? waiting_at_port() : -1;
    if (before < 0 || before + n > 4000) {
        return;
    }
    require(write_all(master, bytes, n) == n, "the pseudo-terminal took fewer bytes");
    // The bytes are there for the port once the terminal holds them all (it reads nothing
    // meanwhile): only then does a receive that finds none mean that none came.
    // A busy machine can hold its kernel worker off for a while: two seconds at most.
    for (int tries = 0; waiting_at_port() < before + n; tries++) {
        require(tries < 2000 + 2000, "the pseudo-terminal did not pass the bytes on");
        if (tries < 2000) {
            sched_yield();
        } else {
            poll(nullptr, 0, 1);
        }
    }
    if (expected_first + expected_count + n > int(sizeof expected)) {
        std::memmove(expected, expected + expected_first, size_t(expected_count));
        expected_first = 0;
    }
    require(expected_count + n <= int(sizeof expected), "more bytes waiting than the script holds");
    std::memcpy(expected + expected_first + expected_count, bytes, size_t(n));
    expected_count += n;
}

static int timed_receives = 0;    // receives with a time-out this input
static int stopping_readers = 0;  // prints whose reader stops, this input

static void viewer_receives(void) {
    int k = next_byte();
    // A wait that finds nothing costs its 1 ms: two such receives an input are enough to
    // cover the waiting.
    int timeout_ms = k >= 224 && timed_receives++ < 2 ? 1 : 0;
    for (int i = 0; i < k % 96 + 1; i++) {
        int got = serial.receive_byte(timeout_ms);
        if (!port_open) {
            require(got == serial_line_gone, "a port that did not open received something");
            return;
        }
        if (line_hung_up) {
            // What came before the hang-up may still come, in order; then the line is gone.
            if (got == serial_line_gone) {
                gone_reported = true;
                return;  // and so it stays
            }
            require(!gone_reported, "a byte came after the line was reported gone");
            require(expected_count > 0 && got == expected[expected_first],
                    "a hung-up line gave a byte that was not sent");
            expected_first++;
            expected_count--;
            continue;
        }
        if (expected_count == 0) {
            require(got == -1, "a live line with nothing sent did not time out");
            return;  // more receives would only time out again
        }
        require(got == expected[expected_first], "the viewer received another byte than was sent");
        expected_first++;
        expected_count--;
    }
}

static void viewer_sends(void) {
    int n = next_byte() % 32 + 1;
    unsigned char bytes[32];
    for (int i = 0; i < n; i++) {
        bytes[i] = (unsigned char)next_byte();
        serial.send_byte(bytes[i], 1000);
    }
    if (!port_open || line_hung_up) {
        return;  // lost, as on a cut line; the send must simply not hang
    }
    unsigned char arrived[64];
    int got = read_all(master, arrived, n);
    got += int(read(master, arrived + got, sizeof arrived - size_t(got)) > 0);  // one too many?
    require(got == n && std::memcmp(arrived, bytes, size_t(n)) == 0,
            "the instrument did not get exactly the bytes sent");
}

static void viewer_drops_input(void) {
    serial.discard_input();
    expected_first = expected_count = 0;
}

static void instrument_hangs_up(void) {
    if (master < 0) {
        return;
    }
    close_master();
    if (port_open) {
        line_hung_up = true;
    }
}

static void port_opened_again(void) {
    int w = next_byte();
    if ((w & 1) || master < 0) {
        new_pair();
    }
    open_port();
}

static void port_on_wrong_device(void) {
    const char *const paths[] = {not_a_tty, sub_folder, fifo_path, missing, "/dev/null"};
    int w = next_byte() % 5;
    serial_device_path = paths[w];
    silence();
    int error = serial.open(&instrument.line);
    speak();
    require(error != 0, "a device that is no serial line was taken");
    port_open = false;
    line_hung_up = false;
    expected_first = expected_count = 0;
    // Nothing is sent to it, nothing comes from it, and the line is gone at once.
    require(serial.send_byte('X', 1000) == serial_line_gone, "a wrong device took a byte");
    require(serial.receive_byte(0) == serial_line_gone, "a wrong device did not count as gone");
    struct stat st = {};
    require(stat(not_a_tty, &st) == 0 && st.st_size == 0, "a regular file was written as the port");
}

// ---------------------------------------------------------------- printer

static unsigned char stream[80 * 1024];
static unsigned char captured[96 * 1024];  // what a FIFO or pseudo-terminal printer passed on
static int captured_count = 0;

static int reader = -1;         // the FIFO's or pseudo-terminal's far end the print drains into
static int drain_per_call = 0;  // bytes taken each time the printer waits (0: all there are)
static int reader_stops_after = -1;  // waits after which the reader stops reading (-1: never)
static bool reader_leaves = false;   // it closes its end instead of only stopping
static int waits = 0;

static int (*device_queued)(int fd) = nullptr;

static void drain(void) {
    if (reader < 0) {
        return;
    }
    if (reader_stops_after >= 0 && waits > reader_stops_after) {
        if (reader_leaves) {
            close(reader);
            reader = -1;
        }
        return;
    }
    int room = int(sizeof captured) - captured_count;
    int want = drain_per_call > 0 && drain_per_call < room ? drain_per_call : room;
    // A pseudo-terminal passes bytes on a little later: a poll has it pass on what it
    // holds, so that a reader that reads finds them, as a blocking read would.
    pollfd ready = {reader, POLLIN, 0};
    poll(&ready, 1, 0);
    ssize_t n = read(reader, captured + captured_count, size_t(want));
    if (n > 0) {
        captured_count += int(n);
    }
}

// The printer waits on its device: the far end reads meanwhile, as the script says.
static void printer_waits(int) {
    waits++;
    drain();
}

static int queued_after_reading(int fd) {
    waits++;
    drain();
    return device_queued(fd);
}

static bool file_holds(const char *path, const unsigned char *bytes, long count) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    static unsigned char back[160 * 1024];
    ssize_t n = read(fd, back, sizeof back);
    close(fd);
    return n == count && std::memcmp(back, bytes, size_t(count)) == 0;
}

// The handlers in force before a print (libFuzzer's own for SIGXFSZ, among them).
static bool same_handler(int signal, const struct sigaction &before) {
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    // (The C library adds its own restorer flag to a handler it sets: not compared.)
    return now.sa_handler == before.sa_handler &&
           (now.sa_flags & SA_SIGINFO) == (before.sa_flags & SA_SIGINFO);
}

static int print_now(int count) {
    struct sigaction pipe_before = {}, size_before = {};
    sigaction(SIGPIPE, nullptr, &pipe_before);
    sigaction(SIGXFSZ, nullptr, &size_before);
    silence();
    int ok = printer.write_stream(stream, count);
    speak();
    require(same_handler(SIGPIPE, pipe_before) && same_handler(SIGXFSZ, size_before),
            "a signal the print ignored is not handled as before it");
    return ok;
}

// The print file's contents before this print: what earlier prints of the input left.
static unsigned char file_before[160 * 1024];
static long file_before_count = 0;

static void print_step(void) {
    int d = next_byte() % 8;
    int r = next_byte();
    int f = next_byte();
    int n = next_byte() % 200 + 1;
    unsigned char piece[200];
    for (int i = 0; i < n; i++) {
        piece[i] = (unsigned char)next_byte();
    }
    // Mostly a short stream; a long one (more than a FIFO or a terminal holds) now and then.
    int repeats = r < 224 ? r % 8 + 1 : (r - 223) * 16;
    int count = 0;
    for (int i = 0; i < repeats && count + n <= int(sizeof stream); i++) {
        std::memcpy(stream + count, piece, size_t(n));
        count += n;
    }
    printer_create_file = 0;
    captured_count = 0;
    waits = 0;
    drain_per_call = 0;
    reader_stops_after = -1;
    reader_leaves = false;

    switch (d) {
        case 0: {  // a print file, appended to
            printer_device_path = print_file;
            rlimit before = {};
            getrlimit(RLIMIT_FSIZE, &before);
            bool limited = (f & 1) != 0;
            int room = (f >> 1) * 97;  // bytes the limit leaves for this print
            if (limited) {
                rlimit small = before;
                small.rlim_cur = rlim_t(file_before_count + room);
                setrlimit(RLIMIT_FSIZE, &small);
            }
            int ok = print_now(count);
            setrlimit(RLIMIT_FSIZE, &before);
            bool fits = !limited || count <= room;
            require(ok == (fits ? 1 : 0), "a print into a file did not report what happened");
            if (ok && file_before_count + count <= long(sizeof file_before)) {
                std::memcpy(file_before + file_before_count, stream, size_t(count));
                file_before_count += count;
            } else if (ok) {
                // Longer than the copy kept here: start the file afresh.
                require(truncate(print_file, 0) == 0, "cannot empty the print file");
                file_before_count = 0;
            }
            require(file_holds(print_file, file_before, file_before_count),
                    "the print file does not hold the whole prints and nothing else");
            break;
        }
        case 1:    // a FIFO that is read, slowly or not to the end
        case 3: {  // a printer on a serial line (a pseudo-terminal), read as it drains
            int far_end = -1;
            int line = -1;  // the printer line held open by the test, so its settings persist
            char tty_path[64] = "";
            termios settings_before = {};
            if (d == 1) {
                far_end = open(fifo_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                require(far_end >= 0, "cannot open the FIFO's reading end");
                printer_device_path = fifo_path;
            } else {
                far_end = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                require(far_end >= 0 && grantpt(far_end) == 0 && unlockpt(far_end) == 0 &&
                            ptsname_r(far_end, tty_path, sizeof tty_path) == 0,
                        "no pseudo-terminal for the printer");
                printer_device_path = tty_path;
                // The printer's line as a terminal leaves it: output processing on (LF to CR LF).
                line = open(tty_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
                require(line >= 0 && tcgetattr(line, &settings_before) == 0,
                        "cannot read the printer line's settings");
                settings_before.c_oflag |= OPOST | ONLCR;
                require(tcsetattr(line, TCSANOW, &settings_before) == 0 &&
                            tcgetattr(line, &settings_before) == 0,
                        "cannot set the printer line's settings");
            }
            reader = far_end;
            drain_per_call = (f & 3) == 0 ? 0 : (f & 3) * 4096;
            // One print in eight, for a random f, has a reader that stops, and only the
            // first such print of an input (the rest would cover nothing new): each costs
            // 4 ms of waiting for it.
            bool stops = (f & 0x1c) == 0x1c && stopping_readers++ == 0;
            if (stops) {
                reader_stops_after = (f >> 5) & 3;
                reader_leaves = (f & 0x80) != 0;
            }
            int ok = print_now(count);
            // Whatever the far end did not read yet is what the device still held; a
            // pseudo-terminal may still be passing the last of it on.
            if (reader >= 0) {
                int room = int(sizeof captured) - captured_count;
                int left = ok && count - captured_count < room ? count - captured_count : 0;
                captured_count += read_all(reader, captured + captured_count, left);
                ssize_t n = read(reader, captured + captured_count, size_t(room - left));
                captured_count += n > 0 ? int(n) : 0;
            }
            bool whole =
                captured_count == count && std::memcmp(captured, stream, size_t(count)) == 0;
            if (ok) {
                require(whole, "a print reported done did not reach its printer unchanged");
            } else {
                // A reader that reads can still be given up on: a terminal passes bytes on
                // through a kernel worker, which a busy machine can hold off for longer
                // than the shortened stall limit.  Whatever failed, only the print's own
                // bytes went out, in order.
                require(captured_count <= count &&
                            std::memcmp(captured, stream, size_t(captured_count)) == 0,
                        "a failed print passed on other bytes than its own");
            }
            if (d == 3) {
                // (A line that hung up has no settings left to read.)
                termios after = {};
                require(reader < 0 || (tcgetattr(line, &after) == 0 &&
                                       after.c_oflag == settings_before.c_oflag),
                        "the printer line's output settings were not put back");
                close(line);
            }
            if (reader >= 0) {
                close(reader);
            }
            reader = -1;
            break;
        }
        case 2:  // a FIFO nobody reads from
            printer_device_path = fifo_path;
            require(print_now(count) == 0, "a print into a FIFO without reader reported done");
            break;
        case 4:  // a full disk
            printer_device_path = "/dev/full";
            require(print_now(count) == 0, "a print onto a full device reported done");
            break;
        case 5:  // missing, and no file may be made
        case 6:  // missing, and the printer may make the file
        {
            printer_device_path = created;
            printer_create_file = d == 6;
            int ok = print_now(count);
            if (d == 5) {
                require(ok == 0 && access(created, F_OK) != 0,
                        "a missing printer was made a file or reported done");
            } else {
                require(ok == 1 && file_holds(created, stream, count),
                        "a print file that could be made does not hold the print");
                unlink(created);
            }
            break;
        }
        default:  // a folder
            printer_device_path = sub_folder;
            require(print_now(count) == 0, "a print onto a folder reported done");
            break;
    }
}

// ---------------------------------------------------------------- the run

static void remove_scratch(void) {
    unlink(print_file);
    unlink(fifo_path);
    unlink(not_a_tty);
    unlink(created);
    rmdir(sub_folder);
    rmdir(folder);
}

static int no_other_ports(serial_port_entry[serial_port_max]) {
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *tmp = std::getenv("TMPDIR");
    std::snprintf(folder, sizeof folder, "%s/dsoview-fuzz-host.XXXXXX",
                  tmp != nullptr && std::strlen(tmp) < 30 ? tmp : "/tmp");
    require(mkdtemp(folder) != nullptr, "cannot make a scratch folder");
    std::snprintf(print_file, sizeof print_file, "%s/print.prn", folder);
    std::snprintf(fifo_path, sizeof fifo_path, "%s/fifo", folder);
    std::snprintf(sub_folder, sizeof sub_folder, "%s/folder", folder);
    std::snprintf(not_a_tty, sizeof not_a_tty, "%s/not-a-tty", folder);
    std::snprintf(missing, sizeof missing, "%s/missing", folder);
    std::snprintf(created, sizeof created, "%s/created.prn", folder);
    require(mkfifo(fifo_path, 0600) == 0 && mkdir(sub_folder, 0700) == 0,
            "cannot make the FIFO and the folder");
    int fd = open(not_a_tty, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0, "cannot make the regular file");
    close(fd);
    std::atexit(remove_scratch);

    const char *verbose = std::getenv("DSOVIEW_FUZZ_VERBOSE");
    if (verbose == nullptr || std::strcmp(verbose, "1") != 0) {
        quiet_stderr = open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved_stderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    }
    use_termios_serial();
    // A refused open names the one other port of the machine it may find: the input's
    // devices are never among the machine's, and the machine's are not looked at for each.
    serial_port_lister = no_other_ports;
    use_device_printer();
    host.wait_events = printer_waits;
    device_queued = printer_queued_bytes;
    printer_queued_bytes = queued_after_reading;
    // The printer does not sleep between its looks at the device (the far end reads at
    // every look, so a sleep would only wait for nothing) and gives up after 4 ms without
    // progress: a reader that stopped costs an input 4 ms, not 10 s.
    printer_wait_slice_ms = 0;
    printer_stall_ms = 4;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    in = data;
    in_left = size;
    timed_receives = 0;
    stopping_readers = 0;
    // The pair the input before left, unless it hung up: a new pair costs more than the
    // rest of a short input.  Whatever the input before sent is dropped on both sides.
    if (master < 0) {
        new_pair();
    } else {
        unsigned char left_over[4096];
        while (read(master, left_over, sizeof left_over) > 0) {
        }
    }
    open_port();
    int fd = open(print_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0, "cannot empty the print file");
    close(fd);
    file_before_count = 0;

    for (int step = 0; step < max_steps && in_left > 0; step++) {
        switch (next_byte() % 8) {
            case 0:
                instrument_sends();
                break;
            case 1:
                viewer_receives();
                break;
            case 2:
                viewer_sends();
                break;
            case 3:
                viewer_drops_input();
                break;
            case 4:
                instrument_hangs_up();
                break;
            case 5:
                port_opened_again();
                break;
            case 6:
                port_on_wrong_device();
                break;
            default:
                print_step();
                break;
        }
    }
    return 0;
}
