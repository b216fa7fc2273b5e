// serial.cpp - the serial line to the oscilloscope: bytes and whole texts through buffer.
//
// The instrument talks at 9600 baud, 8 data bits, no parity, 1 stop bit, without flow
// control.  Which host port carries it, and how that port is programmed, is the serial
// table's business (serial.open); this file moves bytes and texts over it.  Texts go out
// up to their NUL and come in up to their first ";".

#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

signed char reply_status = reply_complete;
int receive_timeout_ms = receive_timeout_default_ms;

// 1 when the line may hold the rest of an earlier reply: the latest rec_serial gave up
// on a silent line, or the reply that came did not decode.  Whatever is left of it must
// not be taken as the start of the next one.
static signed char line_out_of_step = 0;

// 1 when the port could not be opened, or a receive found the line gone (hung up, a
// device error, the device no longer there): a re-plugged adapter or an instrument
// restarted behind the same device name is picked up by opening the port again.
static signed char line_gone = 0;

// When the receive in progress must be over, on the serial table's clock.
static long long reply_deadline_at_ms = 0;

// 1 while a fetch holds one deadline for all the receives it makes (begin_fetch_deadline).
static signed char fetch_deadline_held = 0;

int init_serial(void) {
    int failure = serial.open();
    // A line just programmed starts in step, whatever the line before it was left in.
    line_out_of_step = 0;
    line_gone = failure != 0;
    fetch_deadline_held = 0;
    reply_status = reply_complete;
    forget_failed_fetch();
    return failure;
}

// Waits at most timeout_ms for a byte.  A silent or unplugged instrument must not hang
// the viewer, so the wait gives up; the line is then marked out of step: the rest of
// this reply may still come, and the next send drops it first.
static int receive_within(int timeout_ms) {
    int b = serial.receive_byte(timeout_ms);
    if (b == serial_line_gone) {
        line_gone = 1;
    }
    line_out_of_step = b < 0;
    return b < 0 ? -1 : b;
}

// DESIGN: A silent instrument gives "No reply", and no bank changes
int rec_serial(void) {
    return receive_within(receive_timeout_ms);
}

// Sets the deadline of a receive, or of a fetch's receives, that starts now.
static void start_reply_deadline(void) {
    reply_deadline_at_ms = serial.clock_ms() + longest_reply_line_ms + receive_timeout_ms;
}

// DESIGN: A reply that drips gives "No reply" after 7.1 s
void begin_fetch_deadline(void) {
    start_reply_deadline();
    fetch_deadline_held = 1;
}

void end_fetch_deadline(void) {
    fetch_deadline_held = 0;
}

// rec_serial, but never past the deadline of the reply being received.
// DESIGN: A reply that drips gives "No reply" after 7.1 s
static int rec_serial_before_deadline(void) {
    long long left_ms = reply_deadline_at_ms - serial.clock_ms();
    if (left_ms <= 0) {
        line_out_of_step = 1;
        return -1;
    }
    return receive_within(left_ms < receive_timeout_ms ? int(left_ms) : receive_timeout_ms);
}

void send_serial(char data) {
    serial.send_byte((unsigned char)data);
}

// DESIGN: After a failed fetch, and only then, the line is flushed before the next query
void drop_input_before_next_query(void) {
    line_out_of_step = 1;
}

// DESIGN: After a failed fetch, and only then, the line is flushed before the next query
// DESIGN: A line found gone is opened again before the next query
void send_serial_string(void) {
    // One attempt per query: the fetch goes on whether it opens or not, and one that
    // does not ends as "No reply" at once.  A port just opened holds nothing old.
    if (line_gone) {
        line_gone = 0;
        if (serial.open() == 0) {
            line_out_of_step = 0;
        }
    }
    // Only after a time-out or a bad reply is anything dropped: the rest of a late or
    // garbled reply would otherwise be decoded into the bank of the next source.
    if (line_out_of_step) {
        serial.discard_input();
        line_out_of_step = 0;
    }
    for (int i = 0; i < buffer_size && buffer[i] != 0; i++) {
        send_serial(buffer[i]);
    }
}

// What a receive leaves in buffer:
//
//   index  0 .. n-1   the bytes as they came, NUL bytes included; the last one is ";"
//                     when the reply is complete
//   index  n          NUL
//
// with n at most 1999.  After a time-out buffer holds what came before the silence.  A reply that
// fills those 1999 places without a ";" is read on to its ";" and the rest thrown away, so the next
// reply starts on a clean line.
//
// The 5 s limit applies to each byte, so a line that sends a byte every 4.5 s would hold one
// receive for hours, and the keys typed meanwhile with it.  The whole receive therefore ends by
// a deadline as well: the line time of the longest reply the buffer holds plus one silence
// (7083 ms), counted from the start of the receive, or of the fetch when one holds it for all
// its receives.  A whole reply from an instrument that answers within the silence is always in
// by then; the reading on after an overflow stops there too.
// KEPT: A reply with a NUL before its ";" is a "Bad reply"
// DESIGN: A silent instrument gives "No reply", and no bank changes
// DESIGN: A reply that drips gives "No reply" after 7.1 s
// DESIGN: An overlong reply is read on to its ";", but not for ever
void rec_serial_string(void) {
    constexpr int room = buffer_size - 1;  // bytes stored before the closing NUL
    if (!fetch_deadline_held) {
        start_reply_deadline();
    }
    int stored = 0;
    while (stored < room) {
        int b = rec_serial_before_deadline();
        if (b < 0) {
            buffer[stored] = 0;
            reply_status = reply_timed_out;
            return;
        }
        buffer[stored++] = (char)b;
        if (b == ';') {
            buffer[stored] = 0;
            reply_status = reply_complete;
            return;
        }
    }
    buffer[room] = 0;
    reply_status = reply_overflowed;
    // Read on to the ";", but not for ever: a line that streams without one is left
    // marked out of step after another buffer's worth, and the next send drops the rest.
    for (int skipped = 0; skipped < buffer_size; skipped++) {
        int b = rec_serial_before_deadline();
        if (b < 0 || b == ';') {
            return;  // after a time-out, too, the next send drops whatever still comes
        }
    }
    line_out_of_step = 1;
}
