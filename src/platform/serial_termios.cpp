// serial_termios.cpp - the serial port on the host: a tty device set raw, 9600 baud, 8N1.
//
// The waiting for a byte is done with poll(), in slices short enough that the window
// keeps being serviced while a reply comes in: keys typed meanwhile are queued and a
// closed window ends the program at once, even in the middle of a 5 s wait.  A port
// that cannot be opened is not fatal: the viewer still shows and prints, every
// receive simply finds the line silent.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix.h"

const char *serial_device_path = DSOVIEW_SERIAL_DEVICE;

static int serial_fd = -1;  // the open port, -1 when there is none

// Longest stretch without servicing the window: one slice of a receive wait.
static constexpr int event_slice_ms = 20;

// How long a byte may wait for room in the output queue before it is given up.
static constexpr int send_room_timeout_ms = 1000;

static long long now_ms(void) {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// ---------------------------------------------------------------- open

static void termios_open(void) {
    if (serial_fd >= 0) {
        close(serial_fd);
    }
    // No controlling terminal, and no wait for a carrier the instrument never raises.
    serial_fd = open(serial_device_path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (serial_fd < 0) {
        return;
    }
    termios t = {};
    if (tcgetattr(serial_fd, &t) != 0) {
        return;  // not a tty (a plain file stand-in): bytes still move, nothing to program
    }
    cfmakeraw(&t);           // the base; each flag that matters is still set here by name
    cfsetispeed(&t, B9600);  // 9600 baud in,
    cfsetospeed(&t, B9600);  // and out
    t.c_cflag &= ~CSIZE;     // (the word length field)
    t.c_cflag |= CS8;        // 8 data bits
    t.c_cflag &= ~PARENB;    // no parity
    t.c_cflag &= ~CSTOPB;    // 1 stop bit
    t.c_cflag |= CREAD;      // the receiver is on
    t.c_cflag |= CLOCAL;     // modem lines ignored: no carrier, no DSR needed
    t.c_cflag &= ~CRTSCTS;   // no RTS/CTS hardware flow control
    t.c_cflag &= ~HUPCL;     // the modem lines are left alone at close
    t.c_iflag &= ~IXON;      // no XON/XOFF on output: 0x11 and 0x13 are data
    t.c_iflag &= ~IXOFF;     // none on input either
    t.c_iflag &= ~IXANY;     // and no byte restarts a stopped output
    t.c_iflag &= ~ICRNL;     // CR comes in as CR,
    t.c_iflag &= ~INLCR;     // LF as LF,
    t.c_iflag &= ~IGNCR;     // and CR is not dropped
    t.c_iflag &= ~ISTRIP;    // all 8 bits of each byte
    t.c_iflag &= ~INPCK;     // no parity check,
    t.c_iflag &= ~PARMRK;    // no marks inserted before a faulty byte,
    t.c_iflag &= ~IGNPAR;    // and none dropped
    t.c_iflag &= ~IGNBRK;    // a break comes in as a 0 byte,
    t.c_iflag &= ~BRKINT;    // not as a signal
    t.c_iflag &= ~IUCLC;     // no case folding
    t.c_iflag &= ~IMAXBEL;   // no bell on a full input queue
    t.c_oflag &= ~OPOST;     // output goes out byte for byte: no LF to CR LF
    t.c_lflag &= ~ICANON;    // no lines: each byte is readable when it comes
    t.c_lflag &= ~ECHO;      // nothing echoed back to the instrument
    t.c_lflag &= ~ECHONL;    // not even LF
    t.c_lflag &= ~ISIG;      // 0x03 and 0x1C are data, not signals
    t.c_lflag &= ~IEXTEN;    // 0x16 and 0x0F are data, not line editing
    t.c_cc[VMIN] = 0;        // a read returns what is there,
    t.c_cc[VTIME] = 0;       // at once: poll() does the waiting
    tcsetattr(serial_fd, TCSANOW, &t);
    tcflush(serial_fd, TCIOFLUSH);  // nothing left over from before the program started
}

// ---------------------------------------------------------------- send

static void termios_send_byte(unsigned char b) {
    if (serial_fd < 0) {
        return;
    }
    long long give_up_ms = now_ms() + send_room_timeout_ms;
    for (;;) {
        ssize_t n = write(serial_fd, &b, 1);
        if (n == 1) {
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return;  // the device has gone: the byte is lost, as on a cut line
        }
        long long left_ms = give_up_ms - now_ms();
        if (left_ms <= 0) {
            return;  // the output queue stays full: the line is stuck
        }
        pollfd p = {serial_fd, POLLOUT, 0};
        poll(&p, 1, int(left_ms < event_slice_ms ? left_ms : event_slice_ms));
    }
    // The UART's "transmitter empty": return when the byte has left the line.
    while (tcdrain(serial_fd) != 0 && errno == EINTR) {
    }
}

// ---------------------------------------------------------------- receive

static int read_one(void) {
    unsigned char b = 0;
    ssize_t n = read(serial_fd, &b, 1);
    return n == 1 ? b : -1;
}

static int termios_receive_byte(int timeout_ms) {
    if (serial_fd < 0) {
        return -1;
    }
    long long start_ms = now_ms();
    long long give_up_ms = start_ms + timeout_ms;
    static long long serviced_ms = 0;  // when the window was last serviced
    for (;;) {
        int b = read_one();
        if (b >= 0) {
            // A steady stream of bytes never leaves a slice empty: service the window
            // every slice's length all the same, so typed keys and a close are seen.
            if (now_ms() - serviced_ms >= event_slice_ms) {
                host.wait_events(0);
                serviced_ms = now_ms();
            }
            return b;
        }
        long long left_ms = give_up_ms - now_ms();
        if (left_ms <= 0) {
            return -1;
        }
        int slice_ms = int(left_ms < event_slice_ms ? left_ms : event_slice_ms);
        pollfd p = {serial_fd, POLLIN, 0};
        int ready = poll(&p, 1, slice_ms);
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // The far end is gone (an instrument switched off behind a pty, an adapter
            // pulled out): poll reports it again at once, and POLLIN with it, although
            // read gives nothing. Take a last byte if one is there, else sit out the
            // slice instead of spinning.
            b = read_one();
            if (b >= 0) {
                return b;
            }
            poll(nullptr, 0, slice_ms);
        }
        host.wait_events(0);
        serviced_ms = now_ms();
    }
}

static void termios_discard_input(void) {
    if (serial_fd < 0) {
        return;
    }
    tcflush(serial_fd, TCIFLUSH);
    // Whatever the flush missed; bounded, so a line that never stops cannot hold us here.
    for (int n = 0; n < 65536 && read_one() >= 0; n++) {
    }
}

void use_termios_serial(void) {
    serial = {termios_open, termios_send_byte, termios_receive_byte, termios_discard_input};
}
