// serial.cpp - the serial line to the oscilloscope: bytes and whole texts through buffer.
//
// The instrument talks as its table's line says (9600 baud, 8 data bits, no parity, 1 stop
// bit, without flow control).  Which host port carries it, and how that port is programmed,
// is the serial table's business (serial.open); this file moves bytes and texts over it.
// Texts go out up to their NUL and come in up to their first terminator, the ";".

#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

signed char reply_status = reply_complete;
int receive_timeout_ms = receive_timeout_default_ms;

// The line's state, reset by init_serial in one assignment.
struct line_state {
    // 1 when the line may hold the rest of an earlier reply: the latest receive gave up on a
    // silent line, or the reply that came did not decode.  Whatever is left of it must not
    // be taken as the start of the next one.
    signed char out_of_step;
    // 1 when the port's last word was that the line is gone: its open failed, or a receive
    // gave serial_line_gone (hung up, a device error, the device no longer there).  A
    // re-plugged adapter or an instrument restarted behind the same device name is then
    // picked up by opening the port again before the next query.
    signed char reopen_before_query;
    // 1 while a fetch holds one deadline for all the receives it makes (begin_fetch_deadline).
    signed char fetch_deadline_held;
    // When the receive in progress must be over, on the serial table's clock.
    long long reply_deadline_at_ms;
    // The bytes of a whole reply to the query sent last, 0 when not known: each receive
    // tells the port, so that it sees the reply's end as it comes.
    int reply_bytes_expected;
};

static line_state line = {};

int init_serial(void) {
    int failure = serial.open(&instrument.line);
    // A line just programmed starts in step, whatever the line before it was left in.
    line = {};
    line.reopen_before_query = failure != 0;
    reply_status = reply_complete;
    return failure;
}

// Waits at most timeout_ms for a byte.  A silent or unplugged instrument must not hang
// the viewer, so the wait gives up; the line is then marked out of step: the rest of
// this reply may still come, and the next send drops it first.
static int receive_within(int timeout_ms) {
    int b = serial.receive_byte(timeout_ms);
    if (b == serial_line_gone) {
        line.reopen_before_query = 1;
    }
    line.out_of_step = b < 0;
    return b < 0 ? -1 : b;
}

// DESIGN: A silent instrument gives "No reply", and no bank changes
int rec_serial(void) {
    return receive_within(receive_timeout_ms);
}

// Sets the deadline of a receive, or of a fetch's receives, that starts now.
static void start_reply_deadline(void) {
    line.reply_deadline_at_ms = serial.clock_ms() + longest_reply_line_ms + receive_timeout_ms;
}

// DESIGN: A reply that drips gives "No reply" after 7.1 s
void begin_fetch_deadline(void) {
    start_reply_deadline();
    line.fetch_deadline_held = 1;
}

void end_fetch_deadline(void) {
    line.fetch_deadline_held = 0;
}

// A receive under a fetch_watch: the caller's record, and when it was last told and asked.
struct watched_receive {
    const fetch_watch *watch;  // null: nothing told, nothing asked
    long long told_ms;         // on the serial table's clock
    long long asked_ms;
    int received;    // bytes of this reply so far
    int told_bytes;  // what the watch was last told (0 before it was told)
};

// Asks the watch whether to stop; true to stop.
static bool asked_to_stop(watched_receive *w) {
    w->asked_ms = serial.clock_ms();
    return w->watch->stop != nullptr && w->watch->stop(w->watch->context) != 0;
}

// Tells the watch how far the reply has come: every time when at_end, otherwise once a
// progress period at most, and only when more has come since it was told.
static void tell(watched_receive *w, bool at_end) {
    if (w->watch == nullptr || w->watch->progress == nullptr) {
        return;
    }
    long long now_ms = serial.clock_ms();
    if (at_end ||
        (now_ms - w->told_ms >= fetch_progress_period_ms && w->received != w->told_bytes)) {
        w->told_ms = now_ms;
        w->told_bytes = w->received;
        w->watch->progress(w->received, w->watch->context);
    }
}

// True when the port's next byte came with its last read (see rec_serial_before_deadline).
static bool byte_in_hand(void) {
    return serial.byte_in_hand != nullptr && serial.byte_in_hand() != 0;
}

// What rec_serial_before_deadline gives when the watch said stop.
static constexpr int receive_stopped = -3;

// The silence of a watched receive on a port whose wait ends as soon as the host's events or
// a signal came (serial.receive_byte_watched), waited out in as few waits as that allows:
// before each, the host's events are handled (the ones it read while it drew, a frame of
// the bar, are keys now) and the watch is asked; a wait lasts until a byte comes, the
// silence is over, something came for the watch, or the bytes that came are due to be shown.
// So a reply streaming in wakes the program about five times a second, not twenty, and a
// stop still comes as soon as its key does.
static int rec_watched_silence(watched_receive *w, int silence_ms) {
    const long long silence_end_ms = serial.clock_ms() + silence_ms;
    for (;;) {
        host.wait_events(0);
        if (asked_to_stop(w)) {
            line.out_of_step = 1;  // the rest of this reply is still coming
            return receive_stopped;
        }
        long long wait_ms = silence_end_ms - w->asked_ms;  // asked_to_stop read the clock
        if (w->watch->progress != nullptr && w->received != w->told_bytes) {
            const long long due_ms = w->told_ms + fetch_progress_period_ms - w->asked_ms;
            wait_ms = due_ms < wait_ms ? due_ms : wait_ms;
        }
        int b = serial.receive_byte_watched(wait_ms < 0 ? 0 : int(wait_ms));
        if (b == serial_line_gone) {
            line.reopen_before_query = 1;
        }
        line.out_of_step = b < 0;
        if (b >= 0) {
            return b;
        }
        tell(w, false);  // the last bytes before a pause are shown during it
        if (serial.clock_ms() >= silence_end_ms) {
            return -1;
        }
    }
}

// rec_serial, but never past the deadline of the reply being received.  Under a watch the
// silence is waited out in slices of fetch_watch_period_ms, the watch asked after each, so
// that a stop comes within one slice; the slices add up to the one silence a plain receive
// waits.  While bytes stream in, it is asked once a period on the clock.
// A byte that came in with the port's last read is taken as it is: the deadline and the
// watch were looked at when that read was made, so a reply streaming in looks at the clock
// a few times a read, not three times a byte.
// DESIGN: A reply that drips gives "No reply" after 7.1 s
static int rec_serial_before_deadline(watched_receive *w) {
    if (byte_in_hand()) {
        return receive_within(0);
    }
    long long left_ms = line.reply_deadline_at_ms - serial.clock_ms();
    if (left_ms <= 0) {
        line.out_of_step = 1;
        return -1;
    }
    int silence_ms = left_ms < receive_timeout_ms ? int(left_ms) : receive_timeout_ms;
    if (w->watch == nullptr) {
        return receive_within(silence_ms);
    }
    if (serial.receive_byte_watched != nullptr) {
        return rec_watched_silence(w, silence_ms);
    }
    for (;;) {
        int slice_ms = silence_ms < fetch_watch_period_ms ? silence_ms : fetch_watch_period_ms;
        int b = receive_within(slice_ms);
        if (b >= 0) {
            if (serial.clock_ms() - w->asked_ms >= fetch_watch_period_ms && asked_to_stop(w)) {
                line.out_of_step = 1;  // the rest of this reply is still coming
                return receive_stopped;
            }
            return b;
        }
        silence_ms -= slice_ms;
        tell(w, false);  // the last bytes before a pause are shown during it
        if (asked_to_stop(w)) {
            line.out_of_step = 1;
            return receive_stopped;
        }
        if (silence_ms <= 0) {
            return -1;
        }
    }
}

void send_serial(char data) {
    serial.send_byte((unsigned char)data, query_send_limit_ms);
}

// DESIGN: After a failed fetch, and only then, the line is flushed before the next query
void drop_input_before_next_query(void) {
    line.out_of_step = 1;
}

int send_serial_string(void) {
    return send_serial_string_watched(nullptr);
}

// DESIGN: After a failed fetch, and only then, the line is flushed before the next query
// DESIGN: A line found gone is opened again before the next query
// DESIGN: A hung-up line, a line at end of file, a stuck line, bytes from before start-up
int send_serial_string_watched(const fetch_watch *watch) {
    // One attempt per query: a port plugged in or let in since is picked up, and one that
    // still does not open sends nothing.  A port just opened holds nothing old.
    if (line.reopen_before_query) {
        if (serial.open(&instrument.line) != 0) {
            return query_no_line;
        }
        line.reopen_before_query = 0;
        line.out_of_step = 0;
    }
    // Only after a time-out or a bad reply is anything dropped: the rest of a late or
    // garbled reply would otherwise be decoded into the bank of the next source.
    if (line.out_of_step) {
        serial.discard_input();
        line.out_of_step = 0;
    }
    // Each byte is handed to the port a slice at a time, the watch asked between slices as
    // a receive asks it, so that a line that takes no data holds neither the window nor a
    // stop; the whole query has query_send_limit_ms. A query cut short leaves part of it
    // in the port: the port is opened again before the next one, which drops that part.
    const long long give_up_ms = serial.clock_ms() + query_send_limit_ms;
    long long asked_ms = serial.clock_ms();
    for (int i = 0; i < buffer_size && buffer[i] != 0; i++) {
        for (;;) {
            const long long left_ms = give_up_ms - serial.clock_ms();
            if (left_ms <= 0) {
                line.reopen_before_query = 1;
                return query_not_taken;
            }
            const int slice_ms =
                left_ms < fetch_watch_period_ms ? int(left_ms) : fetch_watch_period_ms;
            const int taken = serial.send_byte((unsigned char)buffer[i], slice_ms);
            if (taken == serial_line_gone) {
                line.reopen_before_query = 1;
                return query_line_lost;
            }
            const bool due = taken != 1 || serial.clock_ms() - asked_ms >= fetch_watch_period_ms;
            if (due && watch != nullptr && watch->stop != nullptr) {
                asked_ms = serial.clock_ms();
                if (watch->stop(watch->context) != 0) {
                    line.reopen_before_query = 1;
                    return query_stopped;
                }
            }
            if (taken == 1) {
                break;
            }
        }
    }
    return query_sent;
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
    rec_serial_string_watched(nullptr);
}

void rec_serial_string_watched(const fetch_watch *watch) {
    constexpr int room = buffer_size - 1;  // bytes stored before the closing NUL
    if (!line.fetch_deadline_held) {
        start_reply_deadline();
    }
    serial.expect_reply(line.reply_bytes_expected);
    long long start_ms = serial.clock_ms();
    watched_receive w = {watch, start_ms, start_ms, 0, 0};
    while (w.received < room) {
        int b = rec_serial_before_deadline(&w);
        if (b < 0) {
            buffer[w.received] = 0;
            reply_status = b == receive_stopped ? reply_stopped : reply_timed_out;
            tell(&w, true);
            return;
        }
        buffer[w.received++] = (char)b;
        if (b == instrument.terminator) {
            buffer[w.received] = 0;
            reply_status = reply_complete;
            tell(&w, true);
            return;
        }
        if (!byte_in_hand()) {
            tell(&w, false);  // after the last byte of a read: the watch sees whole reads
        }
    }
    buffer[room] = 0;
    reply_status = reply_overflowed;
    // Read on to the ";", but not for ever: a line that streams without one is left
    // marked out of step after another buffer's worth, and the next send drops the rest.
    for (int skipped = 0; skipped < buffer_size; skipped++) {
        int b = rec_serial_before_deadline(&w);
        if (b == receive_stopped) {
            reply_status = reply_stopped;
        }
        if (b < 0 || b == instrument.terminator) {
            tell(&w, true);
            return;  // after a time-out, too, the next send drops whatever still comes
        }
    }
    line.out_of_step = 1;
    tell(&w, true);
}

void expect_reply_bytes(int bytes) {
    line.reply_bytes_expected = bytes;
}

int line_found_gone(void) {
    return line.reopen_before_query;
}
