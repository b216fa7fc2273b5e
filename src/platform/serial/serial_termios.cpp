// serial_termios.cpp - the serial port on the host: a tty device set raw, at the baud rate,
// word length, parity and stop bits the core hands it (the instrument's 9600 baud, 8N1).
//
// The port reads whatever the line has brought in one read() into a block of its own and
// hands it out a byte at a time, so a reply costs a wake-up per burst, not per byte.  The
// waiting is done with poll(), on the port and the window's connection together: the
// window is serviced as soon as its connection has something, and at least every
// event_slice_ms of a receive, so keys typed meanwhile are queued and a closed window
// ends the program at once, even in the middle of a 5 s wait; while nothing happens the
// receive sleeps.  A port that cannot be opened is not fatal: open says
// why on stderr, the viewer still shows and prints, and every receive finds the line gone.

#include <fcntl.h>
#include <poll.h>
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

const char *serial_device_path = "";

// Longest stretch without servicing the window: one slice of a receive wait.  A key is
// seen at once through the window's connection; the slice covers what the host holds
// without its connection showing it (events the host read while drawing, a stop asked
// by a signal).
static constexpr int event_slice_ms = 50;

// How long the bytes of a reply streaming in gather before they are read, in one read:
// about 50 of them at the instrument's 9600 baud, so a reply costs a wake-up each window
// slice and no more.  A reply's end is seen at most this late.
static constexpr int gather_ms = 50;

// The same for a watched receive, whose caller looks at the window's events before each
// wait and whose waits end as soon as the connection has something: a little over the
// fetch's progress period (five times a second), so that each read a fetch wakes for
// moves its bar.  The fetch's bar also ends a wait when it is due, so reads come at its
// steps; a reply of unknown length, or one running on past what was expected, is seen up
// to this late.
static constexpr int gather_watched_ms = 210;

// How often a byte handed to the line looks whether it has left the output queue, while
// it waits for that: about a byte's time at 9600 baud.
static constexpr int drain_look_ms = 1;

// The port's state, reset in one assignment whenever the port is closed or opened again.
struct termios_port {
    int fd = -1;  // the open port, -1 when there is none
    // 1 once the port has found the line gone since it was opened (and while none is open):
    // hung up (the far end of a pty closed, an adapter pulled out), a device error, end of
    // file.  Nothing more can come through this descriptor; receives then say
    // serial_line_gone, and the link opens the device again before its next query.
    int line_gone = 1;
    // Bytes taken from the port in one read and not yet handed out.
    unsigned char block[serial_block_size] = {};
    int block_count = 0;            // bytes in block
    int block_next = 0;             // the next one to hand out
    long long block_filled_ms = 0;  // when the last read brought bytes
    // The bytes the reply being received holds when whole (0: not known), and those of it
    // handed out so far.
    int reply_expected = 0;
    int reply_handed = 0;
    // How the open port's line is set, as its open was handed: the rate of its bytes.
    serial_line_settings line = {};
    // When the window was last serviced.  A steady stream of bytes never leaves a wait
    // empty, so a block that comes at once counts towards the slice as well.
    long long serviced_ms = 0;
    // 1 while a byte handed to the line has been written but not seen to leave it: the next
    // send waits for it to leave before it writes its own.
    int byte_leaving = 0;
};

static termios_port port;

static long long now_ms(void) {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// ---------------------------------------------------------------- open

// Why the last open failed, "" after one that worked.
static long_notice open_failure;

// What stderr last said of a failed open, "" once an open worked; and whether a failure
// the same as the one before is said again (the window: once a try, a second apart) or
// not (a script's rounds: a port that stays missing through a thousand rounds is said
// once, not a thousand times).
static char failure_said[sizeof open_failure.text];
static bool say_each_failure = true;

void say_serial_failures_once(void) {
    say_each_failure = false;
}

// Words why the device cannot be used, says it on stderr in full (its control characters
// as "?"), and returns the errno that says it (ENOTTY: no serial port).  A device the user
// may not open belongs to a group (dialout on Debian) that the user must join: stderr also
// says how.
static int refuse(int error) {
    word_serial_failure(serial_device_path, error, &open_failure);
    if (!say_each_failure && std::strcmp(open_failure.text, failure_said) == 0) {
        return error;
    }
    std::memcpy(failure_said, open_failure.text, sizeof failure_said);
    char shown[sizeof open_failure.text];
    std::memcpy(shown, open_failure.text, sizeof shown);
    make_printable(shown);
    std::fprintf(stderr, "dsoview: %s\n", shown);
    char group[group_name_size] = {};
    if ((error == EACCES || error == EPERM) && !may_open_device(serial_device_path, group) &&
        group[0] != 0) {
        std::fprintf(stderr,
                     "dsoview: add your account to the group %s (sudo adduser $USER %s) and "
                     "log in again\n",
                     group, group);
    }
    return error;
}

static void close_port(void) {
    if (port.fd >= 0) {
        close(port.fd);
    }
    port = {};  // until a port is open, the line is gone
}

// The termios speeds of the baud rates a port is set to.
struct baud_speed {
    int baud;
    speed_t speed;
};

// clang-format off
static const baud_speed baud_speeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};
// clang-format on

// The speed of baud, or B0 for a rate the table does not hold.
static speed_t speed_of(int baud) {
    for (const baud_speed &b : baud_speeds) {
        if (b.baud == baud) {
            return b.speed;
        }
    }
    return B0;
}

// The word length flag of data_bits (5 to 8), or 0 for another.
static tcflag_t word_length_of(int data_bits) {
    switch (data_bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            return 0;
    }
}

// DESIGN: A hung-up line, a line at end of file, a stuck line, bytes from before start-up
// DESIGN: A serial device that cannot be opened: the reason on row 41
// DESIGN: Only a terminal is a serial device
static int termios_open(const serial_line_settings *line) {
    close_port();
    clear_long_notice(&open_failure);
    const speed_t speed = speed_of(line->baud);
    const tcflag_t word_length = word_length_of(line->data_bits);
    if (speed == B0 || word_length == 0 || (line->stop_bits != 1 && line->stop_bits != 2) ||
        (line->parity != 'N' && line->parity != 'E' && line->parity != 'O')) {
        return refuse(EINVAL);  // settings no UART takes
    }
    // Only a character device is a serial line (a pty is one too).  A regular file named
    // by mistake would have its first bytes overwritten by the query, a FIFO or a
    // directory is nothing an instrument can be behind.
    struct stat st = {};
    if (stat(serial_device_path, &st) != 0) {
        return refuse(errno);
    }
    if (!S_ISCHR(st.st_mode)) {
        return refuse(ENOTTY);
    }
    // No controlling terminal, and no wait for a carrier the instrument never raises.
    int fd = -1;
    do {
        fd = open(serial_device_path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return refuse(errno);
    }
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        close(fd);
        return refuse(ENOTTY);  // swapped since the stat
    }
    // A character device that is no terminal (/dev/null, a printer) has no line to
    // program: whatever answers there, it is no instrument.  A pseudo-terminal is one.
    termios t = {};
    if (tcgetattr(fd, &t) != 0) {
        int error = errno;
        close(fd);
        return refuse(error == EINVAL ? ENOTTY : error);
    }
    cfmakeraw(&t);             // the base; each flag that matters is still set here by name
    cfsetispeed(&t, speed);    // the baud rate in (9600 for the instrument),
    cfsetospeed(&t, speed);    // and out
    t.c_cflag &= ~CSIZE;       // (the word length field)
    t.c_cflag |= word_length;  // its data bits (8)
    t.c_cflag &= ~PARENB;      // no parity,
    t.c_cflag &= ~PARODD;
    if (line->parity != 'N') {
        t.c_cflag |= PARENB;  // or even parity,
        if (line->parity == 'O') {
            t.c_cflag |= PARODD;  // or odd
        }
    }
    t.c_cflag &= ~CSTOPB;  // 1 stop bit,
    if (line->stop_bits == 2) {
        t.c_cflag |= CSTOPB;  // or 2
    }
    t.c_cflag |= CREAD;     // the receiver is on
    t.c_cflag |= CLOCAL;    // modem lines ignored: no carrier, no DSR needed
    t.c_cflag &= ~CRTSCTS;  // no RTS/CTS hardware flow control
    t.c_cflag &= ~HUPCL;    // the modem lines are left alone at close
    t.c_iflag &= ~IXON;     // no XON/XOFF on output: 0x11 and 0x13 are data
    t.c_iflag &= ~IXOFF;    // none on input either
    t.c_iflag &= ~IXANY;    // and no byte restarts a stopped output
    t.c_iflag &= ~ICRNL;    // CR comes in as CR,
    t.c_iflag &= ~INLCR;    // LF as LF,
    t.c_iflag &= ~IGNCR;    // and CR is not dropped
    t.c_iflag &= ~ISTRIP;   // all 8 bits of each byte
    t.c_iflag &= ~INPCK;    // no parity check,
    t.c_iflag &= ~PARMRK;   // no marks inserted before a faulty byte,
    t.c_iflag &= ~IGNPAR;   // and none dropped
    t.c_iflag &= ~IGNBRK;   // a break comes in as a 0 byte,
    t.c_iflag &= ~BRKINT;   // not as a signal
    t.c_iflag &= ~IUCLC;    // no case folding
    t.c_iflag &= ~IMAXBEL;  // no bell on a full input queue
    t.c_oflag &= ~OPOST;    // output goes out byte for byte: no LF to CR LF
    t.c_lflag &= ~ICANON;   // no lines: each byte is readable when it comes
    t.c_lflag &= ~ECHO;     // nothing echoed back to the instrument
    t.c_lflag &= ~ECHONL;   // not even LF
    t.c_lflag &= ~ISIG;     // 0x03 and 0x1C are data, not signals
    t.c_lflag &= ~IEXTEN;   // 0x16 and 0x0F are data, not line editing
    t.c_cc[VMIN] = 1;       // a read takes what is there; with O_NONBLOCK it never waits
    t.c_cc[VTIME] = 0;      // (poll() does), so a read of nothing means a hung-up line
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        int error = errno;
        close(fd);
        return refuse(error);  // a port whose UART does not answer (EIO)
    }
    tcflush(fd, TCIOFLUSH);  // nothing left over from before the program started
    port.fd = fd;
    port.line_gone = 0;
    port.line = *line;
    failure_said[0] = 0;  // a failure after this one is news again
    return 0;
}

static const char *termios_device(void) {
    return serial_device_path;
}

static const long_notice *termios_failure(void) {
    return &open_failure;
}

// ---------------------------------------------------------------- send

// Services the window's events, and notes when.
static void service_window(void) {
    host.wait_events(0);
    port.serviced_ms = now_ms();
}

// True once the byte last written has left the output queue (a pseudo-terminal's is always
// empty); a port that cannot say counts as drained.
static bool output_drained(void) {
    int queued = 0;
    return ioctl(port.fd, TIOCOUTQ, &queued) != 0 || queued <= 0;
}

// Writes the byte when there is room for it in the output queue, then waits for it to leave
// the line, for at most timeout_ms in all; a byte still leaving from the call before is
// waited for first. The waits watch the window's connection as a receive does, and the
// window is serviced at least every event_slice_ms, so that keys and a close request are
// seen while a stuck line (a far end that takes nothing, an adapter whose flow control is
// stuck) holds the byte.
// DESIGN: A hung-up line, a line at end of file, a stuck line, bytes from before start-up
static int termios_send_byte(unsigned char b, int timeout_ms) {
    if (port.fd < 0) {
        return serial_line_gone;
    }
    const long long give_up_ms = now_ms() + timeout_ms;
    bool written = false;  // this call's byte is in the output queue
    for (;;) {
        if (port.byte_leaving && output_drained()) {
            port.byte_leaving = 0;
            if (written) {
                return 1;  // it has left the line
            }
        }
        if (!port.byte_leaving && !written) {
            ssize_t n = write(port.fd, &b, 1);
            if (n == 1) {
                written = true;
                port.byte_leaving = 1;
                continue;  // a line that takes it at once has it out a moment later
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN) {
                port.line_gone =
                    1;  // EIO after a hang-up, ENXIO: the byte is lost, as on a cut line
                return serial_line_gone;
            }
        }
        const long long now = now_ms();
        long long left_ms = give_up_ms - now;
        if (left_ms <= 0) {
            return written ? 1 : 0;  // taken, still leaving; or no room came
        }
        // Until there is room (or the byte has left), the window is due, or the time is up.
        long long slice_ms = port.serviced_ms + event_slice_ms - now;
        slice_ms = left_ms < slice_ms ? left_ms : slice_ms;
        if (port.byte_leaving) {
            slice_ms = slice_ms < drain_look_ms ? slice_ms : drain_look_ms;
        }
        slice_ms = slice_ms < 0 ? 0 : slice_ms;
        pollfd watched[2] = {};
        int count = 0;
        if (!port.byte_leaving) {
            watched[count++] = {port.fd, POLLOUT, 0};
        }
        const int events_fd = host.event_descriptor();
        if (events_fd >= 0) {
            watched[count++] = {events_fd, POLLIN, 0};
        }
        const int ready = poll(count > 0 ? watched : nullptr, nfds_t(count), int(slice_ms));
        const bool events_came = events_fd >= 0 && ready > 0 && watched[count - 1].revents != 0;
        if (events_came || now_ms() - port.serviced_ms >= event_slice_ms) {
            service_window();
        }
    }
}

// ---------------------------------------------------------------- receive

// Fills block with whatever the port holds, in one read; 1 when it holds bytes now.  A
// read of nothing at all (end of file: /dev/null, a hung-up line) or one that fails
// (EIO) means that nothing more will come: the line is gone.
// DESIGN: A hung-up line, a line at end of file, a stuck line, bytes from before start-up
// DESIGN: The line is read in blocks gathered to a reply's expected end
static int fill_block(void) {
    ssize_t n = -1;
    do {
        n = read(port.fd, port.block, sizeof port.block);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        port.block_count = int(n);
        port.block_next = 0;
        port.block_filled_ms = now_ms();
        return 1;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        port.line_gone = 1;
    }
    return 0;
}

// How long after the last read the bytes of a reply gather before the next one: gather_ms
// (gather_watched_ms for a watched receive), or less when the reply expected will be whole
// before then (its bytes still to come at the line's rate from that read on, a millisecond
// over for the clock's steps).  A reply that runs on past what was expected gathers the
// whole time again.
static long long gathering_time_ms(bool watched) {
    const long long gather = watched ? gather_watched_ms : gather_ms;
    const int still = port.reply_expected - port.reply_handed;
    if (port.reply_expected <= 0 || still <= 0 || port.line.baud <= 0) {
        return gather;
    }
    const int bits_per_byte = line_bits_per_byte(port.line), baud = port.line.baud;
    const long long line_ms = ((long long)still * bits_per_byte * 1000 + baud - 1) / baud + 1;
    return line_ms < gather ? line_ms : gather;
}

// The next byte within timeout_ms (receive_byte), or for a watched receive
// (receive_byte_watched) within timeout_ms or until the window's events or a signal came.
// A plain receive services the window itself, as soon as its connection has something and
// at least every event_slice_ms, and goes on waiting; a watched one is serviced by its
// caller before each call and only watches: whatever comes through the connection is
// handled and ends the wait, and so does a signal (a SIGTERM that SDL turns into a quit
// event is pumped at once, the close kept for the caller's next look at the events).
// DESIGN: A silent instrument gives "No reply", and no bank changes
// DESIGN: A hung-up line, a line at end of file, a stuck line, bytes from before start-up
// DESIGN: The line is read in blocks gathered to a reply's expected end
// DESIGN: A line found gone is opened again before the next query
// DESIGN: Closing the window ends dsoview with status 0, from anywhere
static int receive(int timeout_ms, bool watched) {
    if (port.fd < 0) {
        return serial_line_gone;  // never opened, or the open failed: nothing can come
    }
    // The bytes of the block in hand go out without a look at the clock.
    if (port.block_next < port.block_count) {
        port.reply_handed++;
        return port.block[port.block_next++];
    }
    long long give_up_ms = now_ms() + timeout_ms;
    bool waited = false;  // this call has waited a slice, or part of one
    for (;;) {
        long long now = now_ms();
        // A reply is coming in, a byte a millisecond at 9600 baud, and the last read took
        // all there was (it did not fill the block): let the rest of the gather's bytes
        // gather and take them in one read, rather than wake for each.
        const long long gather_for_ms = gathering_time_ms(watched);
        bool gathering = !waited && port.block_count < int(sizeof port.block) &&
                         now - port.block_filled_ms < gather_for_ms;
        if (!gathering && fill_block()) {
            if (!watched && port.block_filled_ms - port.serviced_ms >= event_slice_ms) {
                service_window();
            }
            port.reply_handed++;
            return port.block[port.block_next++];
        }
        long long left_ms = give_up_ms - now;
        if (left_ms <= 0 && !gathering) {
            return port.line_gone ? serial_line_gone : -1;
        }
        // Until the window is due to be serviced (a plain receive), the bytes have
        // gathered, or the time is up, whichever comes first.
        long long slice_ms = left_ms;
        if (!watched) {
            const long long due_ms = port.serviced_ms + event_slice_ms - now;
            slice_ms = due_ms < slice_ms ? due_ms : slice_ms;
        }
        if (gathering) {
            const long long gathered_ms = port.block_filled_ms + gather_for_ms - now;
            slice_ms = gathered_ms < slice_ms ? gathered_ms : slice_ms;
        }
        slice_ms = slice_ms < 0 ? 0 : slice_ms;
        // The port is watched unless the bytes are gathering or the line is gone: a gone
        // line is reported again at once by poll and read alike, so a wait on it would
        // spin; it sits the slice out instead.  Nothing more can come; the wait still
        // lasts its time, as on a silent line.  POLLHUP and POLLERR are seen by the read
        // that follows: it gives nothing.
        pollfd watched_fds[2] = {};
        int count = 0;
        if (!gathering && !port.line_gone) {
            watched_fds[count++] = {port.fd, POLLIN, 0};
        }
        const int events_fd = host.event_descriptor();
        if (events_fd >= 0) {
            watched_fds[count++] = {events_fd, POLLIN, 0};
        }
        const int ready = poll(count > 0 ? watched_fds : nullptr, nfds_t(count), int(slice_ms));
        const bool events_came = events_fd >= 0 && ready > 0 && watched_fds[count - 1].revents != 0;
        waited = true;
        if (watched && (events_came || (ready < 0 && errno == EINTR))) {
            if (events_came) {
                service_window();
            } else {
                host.close_requested();  // a quit a signal made is kept for the next look
            }
            return port.line_gone ? serial_line_gone : -1;
        }
        if (!watched && (events_came || now_ms() - port.serviced_ms >= event_slice_ms)) {
            service_window();
        }
    }
}

static int termios_receive_byte(int timeout_ms) {
    return receive(timeout_ms, false);
}

static int termios_receive_byte_watched(int timeout_ms) {
    return receive(timeout_ms, true);
}

// DESIGN: After a failed fetch, and only then, the line is flushed before the next query
static void termios_discard_input(void) {
    port.block_count = port.block_next = 0;
    if (port.fd < 0) {
        return;
    }
    tcflush(port.fd, TCIFLUSH);
    // Whatever the flush missed; bounded, so a line that never stops cannot hold us here.
    for (int n = 0; n < 256 && !port.line_gone && fill_block(); n++) {
    }
    port.block_count = port.block_next = 0;
    port.block_filled_ms = 0;  // what was dropped is no reply streaming in: none to gather for
}

static long long termios_clock_ms(void) {
    return now_ms();
}

static void termios_expect_reply(int bytes) {
    port.reply_expected = bytes;
    port.reply_handed = 0;
}

static int termios_byte_in_hand(void) {
    return port.block_next < port.block_count ? 1 : 0;
}

void use_termios_serial(void) {
    serial = {termios_open,
              termios_send_byte,
              termios_receive_byte,
              termios_discard_input,
              termios_device,
              termios_clock_ms,
              termios_failure,
              termios_expect_reply,
              0,
              termios_byte_in_hand,
              termios_receive_byte_watched};
}
