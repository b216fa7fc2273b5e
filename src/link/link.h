// link.h - the instrument link: serial line, curve fetch, reply decoder.
#pragma once

#include "display/display.h"
#include "instrument/instrument.h"
#include "store/store.h"

// How the last rec_serial_string ended.
constexpr signed char reply_complete = 0;    // a ";" arrived and is stored
constexpr signed char reply_timed_out = 1;   // a silence, the deadline, or a line gone
constexpr signed char reply_overflowed = 2;  // 1999 bytes came without a ";"
constexpr signed char reply_stopped = 3;     // the fetch_watch said stop (line out of step)

extern signed char reply_status;  // outcome of the last rec_serial_string

// Silence after which a receive gives up (receive_timeout_ms, at the end, is the one in force).
constexpr int receive_timeout_default_ms = 5000;

// Line time of the longest reply buffer holds, 1999 bytes at the instrument's rate (10 bits a
// byte at 9600 baud), rounded up: 2083 ms.
constexpr int longest_reply_line_ms =
    ((buffer_size - 1) * line_bits_per_byte(instrument.line) * 1000 + instrument.line.baud - 1) /
    instrument.line.baud;

// How long one fetch (or one rec_serial_string outside a fetch) may receive in all: the
// longest reply's line time plus one silence, 7083 ms with the 5 s silence (with a
// shortened silence, that one).  A line that drips a byte every few seconds is cut off
// there as after a time-out.
constexpr int reply_deadline_default_ms = longest_reply_line_ms + receive_timeout_default_ms;
static_assert(longest_reply_line_ms == 2083 && reply_deadline_default_ms == 7083);

// Programs the serial line as the instrument table's line says (9600 baud, 8 data bits, no
// parity, 1 stop bit).  0 when the port is open, otherwise the errno that stopped it
// (serial.open has said why on stderr).
int init_serial(void);

// Waits for one byte and returns it (0..255), or -1 when receive_timeout_ms pass without one.
int rec_serial(void);

// How long a query may take to be written in all: a line that has not taken it by then
// (a far end that reads nothing, an adapter whose flow control is stuck) takes no data.
constexpr int query_send_limit_ms = 1000;

// Sends one byte once the one before it has left the line (waiting query_send_limit_ms at
// most).
void send_serial(char data);

// What a send of the query in buffer came to.
constexpr int query_no_line = 0;    // the line would not open (serial.failure says why)
constexpr int query_sent = 1;       // it went out whole
constexpr int query_not_taken = 2;  // the line took no more of it within query_send_limit_ms
constexpr int query_line_lost = 3;  // the line went while it was being written
constexpr int query_stopped = 4;    // the watch said stop while the line was waited on

// Sends buffer up to, not including, its first NUL, within query_send_limit_ms in all.  A
// line found gone is opened again first, once; a late reply is dropped first after a failed
// fetch.  query_sent when it went out, query_no_line when the line would not open and
// nothing was sent; query_not_taken or query_line_lost when it was cut short (the line is
// then opened again before the next query).
int send_serial_string(void);

struct fetch_watch;

// send_serial_string under watch (null: exactly send_serial_string): the watch is asked at
// least every fetch_watch_period_ms while the line is waited on (the host's events are
// handled meanwhile by the port), and a stop ends it with query_stopped.
int send_serial_string_watched(const fetch_watch *watch);

// Receives into buffer up to and including the first terminator (";"), then a NUL; sets
// reply_status.
// Ends as a time-out when the reply is not whole within the deadline (longest_reply_line_ms
// plus receive_timeout_ms from its start, or the fetch's deadline while one is held).
void rec_serial_string(void);

// ---------------------------------------------------------------- watching a fetch

// How often a fetch_watch is asked at least while a fetch waits, ms.
constexpr int fetch_watch_period_ms = 50;

// How often a fetch_watch is told at most how far the reply has come, ms: five times a
// second, so that a whole reply's 1.1 s at 9600 baud tells it five times at most before
// its end (each time a frame of the bar, which costs the program and the X server more
// than the fetch's own work).
constexpr int fetch_progress_period_ms = 200;

// What a caller of a fetch is told as the reply comes in, and asked while it waits.
struct fetch_watch {
    // Called with the bytes received so far of the reply coming in (a late reply passed over
    // counts as a reply of its own) once more came since it was last told and
    // fetch_progress_period_ms have passed since then on the serial table's clock: as they
    // come, or during a silence within fetch_watch_period_ms; and once when the reply ends.
    // Null: nothing told.
    void (*progress)(int received_bytes, void *context);
    // Asked at least every fetch_watch_period_ms while the fetch waits for bytes, and once a
    // period while they stream in; on a port whose watched wait ends when the host's events
    // or a signal come (serial.receive_byte_watched), before each wait instead, the host's
    // events handled first.  Nonzero stops the fetch.  Null: never stops.
    int (*stop)(void *context);
    void *context;  // handed to both
};

// rec_serial_string under watch (null: exactly rec_serial_string).  A stop ends it with
// reply_stopped, what came so far in buffer, and the line marked out of step.
void rec_serial_string_watched(const fetch_watch *watch);

// 1 when the port's last word was that the line is gone (its open failed, or a receive gave
// serial_line_gone): the next query opens it again first.
int line_found_gone(void);

// Starts the fetch's one deadline, from now: every receive until end_fetch_deadline ends by it.
void begin_fetch_deadline(void);

// Lets each receive count its deadline from its own start again.
void end_fetch_deadline(void);

// Marks the line out of step (a reply that did not decode): the next send drops the rest first.
void drop_input_before_next_query(void);

// Sets the bytes of a whole reply to the query about to go out (0: not known), which every
// receive until the next call tells the port (serial.expect_reply).
void expect_reply_bytes(int bytes);

// What a fetch came to.
enum fetch_outcome : signed char {
    fetch_done,       // the bank holds the new curve (the caller has it drawn: banks_changed)
    fetch_no_reply,   // "No reply from oscilloscope on " and the device: silence, the deadline
    fetch_bad_reply,  // "Bad reply from oscilloscope": a reply that does not decode
    fetch_no_line,    // the port would not open: "Not connected: " and why, nothing sent; the
                      // line took no data for query_send_limit_ms: "Not connected: the line
                      // takes no data"; or the line went during the query or the reply (hung
                      // up, a device error, the device no longer there): "Not connected: the
                      // line was lost" (each time the next fetch opens it again)
    fetch_stopped,    // the watch said stop: the notice row left cleared, for the caller
    fetch_no_source,  // no such source: nothing sent, nothing shown
};

// What a fetch came to, and why.
struct fetch_result {
    fetch_outcome outcome;
    // The notice of a failure, as row 41 shows it ("No reply from oscilloscope on /dev/ttyS0",
    // "Bad reply from oscilloscope", "Not connected: " and why, a long path cut in its
    // middle to fit the row); "" after a fetch that brought its curve, was stopped or had no
    // source.
    char reason[notice_width + 1];
};

// Fetches the curve of source (a bank index, 0 CH1 ... 5 REF4): clears the notice row, sends
// its query, receives and decodes the reply into its bank.  It draws no bank: the caller has
// a good fetch drawn with banks_changed(bank_bit(source), change_new_curve).  A failed or
// stopped fetch leaves every bank as it was, the line marked out of step (the next query
// drops what is left of the reply) and its late reply expected; a failed one shows its
// reason on the notice row.  watch: null, or what to tell and ask while the reply comes in;
// a watch with a progress is told 0 as the query goes out (in place of the cleared row), and
// the notice row is cleared again when the reply has ended, before the failure's notice, so
// that what the progress drew never stays.  Returns destin->outcome.
fetch_outcome fetch_curve(int source, const fetch_watch *watch, fetch_result *destin);

// The words of "No reply from oscilloscope on /dev/ttyS0": the device as it was named,
// marked as a path for a short row to cut in its middle.
const long_notice *no_reply_words(void);

// What standard error says when no reply came: the device whole and how to find the serial
// ports, "No reply from oscilloscope on /dev/ttyS0 (dsoview --list-ports shows the serial
// ports)" (the demo's, which has no ports to list, without the last words).
const char *no_reply_said(void);

// Says no_reply_said on standard error (host.say).
void tell_no_reply(void);

// The source the latest fetch_curve since start_link asked for, whatever it came to; -1
// when none.
int last_fetched_source(void);

// ---------------------------------------------------------------- the progress of a fetch

// Bytes of a whole reply from source, as the instrument table gives them: 1,052 for CH1
// and CH2, 1,053 for REF1 to REF4.  0 for no such source.
int full_reply_bytes(int source);

// The notice row during a fetch: "Fetching CH 1 " in columns 1 to 14, a bar of
// progress_cells cells in columns 15 to 34, and the caller's text from column 36.
constexpr int progress_cells = 20;
constexpr short progress_bar_column = 15;
constexpr short progress_text_column = 36;
constexpr unsigned char progress_full_cell = 219;   // a full block
constexpr unsigned char progress_empty_cell = 176;  // a light shade

// Shows on the notice row the fetch of source under way with received_bytes of its reply
// in (cell k full once k/20 of full_reply_bytes has come), text from column 36 (null:
// none) cut at column 80, and presents the screen, so that it shows while the line is
// waited on (but for a whole reply's row, which the fetch clears at once).
void show_fetch_progress(int source, int received_bytes, const char *text);

// The progress a fetch from the source menu shows: show_fetch_progress with no text.
// context: a pointer to the source's bank index (an int).
void show_single_fetch_progress(int received_bytes, void *context);

// ---------------------------------------------------------------- repeating a fetch

// A repeat of one source's fetch: what it fetches, what stops it, what it came to.
struct repeat_run {
    int source;  // the bank index fetched again and again
    // Asked before every fetch, at least every fetch_watch_period_ms while one waits on the
    // line (once a period while a reply streams in), and as often while a line that cannot
    // be opened is waited out; nonzero ends the repeat (a fetch under way is stopped).
    int (*stop)(void *context);
    void *context;  // handed to stop
    int curves;     // fetches that brought a curve
    int failed;     // fetches that did not (no reply, a bad reply, the line gone)
    // The latest notice a fetch left: a failure's reason, or one the redraw after a good
    // fetch raised (the log's "Log stopped: ..."); "" while none.
    char last_notice[notice_width + 1];
    // true when last_notice is one the redraw raised: a state that lasts (the log has
    // stopped for good), not what one fetch came to.
    bool last_notice_lasting;
};

// How long a repeat waits before it asks again on a line that cannot be opened, ms.
constexpr int repeat_reopen_wait_ms = 1000;

// Waits repeat_reopen_wait_ms on the serial table's clock before the next try at a line
// that cannot be opened, so that a missing device is not asked for in a tight loop,
// handling the host's events meanwhile; true when stop(context) said stop first.
bool stopped_while_line_reopens(int (*stop)(void *context), void *context);

// Fetches destin->source with fetch_curve until destin->stop says stop, the host's events
// looked at before each fetch (a close ends the program there), each fetch as from
// the source menu (a good one drawn with banks_changed), its progress with the count "Repeat CH 1:
// 37 curves, 2 failed; last:
// ..." from column 36; a failed fetch is counted and the next one follows at once, except
// that after a line that cannot be opened (or is gone) it waits repeat_reopen_wait_ms
// first.  Counts from destin's curves and failed as they stand.  Leaves the notice row as
// the last fetch left it.
void repeat_fetches(repeat_run *destin);

// Columns of the notice row the count of a repeat has beside its bar: 36 to 80.
constexpr int repeat_count_width = notice_width - (progress_text_column - 1);

// The count of destin as the notice row shows it during the repeat, into text (room
// notice_width + 1): "Repeat CH 1: 37 curves", ", 2 failed" once there is one, then
// "; last: " and last_notice when there is one, cut to repeat_count_width. A lasting notice
// ("Log stopped: No space left on device") that does not fit so is kept whole: the count
// gives way to it, whose figures the notice at the repeat's end gives.
void repeat_count_text(const repeat_run *destin, char *text);

// ---------------------------------------------------------------- averaging fetches

// Curves F6 F8 averages unless the settings file or the command line chose another number.
constexpr int average_curves_default = 16;
constexpr int average_curves_min = 2;

// The curves F6 F8 averages: average_curves_default after start_link, or as chosen.
int average_curves(void);

// Makes F6 F8 average curves curves (average_curves_min to average_curves_max; another
// number is not taken).
void choose_average_curves(int curves);

// An average of one source's curves: what it fetches, how many, what stops it, what it
// came to.
struct average_run {
    int source;  // the bank index averaged
    int wanted;  // good curves to average, 1 to average_curves_max
    // Asked as repeat_run's stop is; nonzero ends the average (a fetch under way is stopped).
    int (*stop)(void *context);
    void *context;  // handed to stop and progress
    // Told as the reply of each fetch comes in, as a fetch_watch's progress is, besides the
    // notice row's bar and count; null: the notice row alone.
    void (*progress)(int received_bytes, void *context);
    int fetches_max;       // fetches it makes at most, good and failed (0: no bound)
    int fetches;           // fetches it made
    int curves;            // curves in the mean now, since it last started
    int failed;            // fetches that brought no curve
    bool restarted;        // the latest good curve started the mean again: its settings differed
    bool stopped;          // it ended by the stop (or a stopped fetch), not by its curves or bound
    curve_settings first;  // the settings of the mean's first curve
    // The latest notice a fetch left, as repeat_run's last_notice; "" while none.
    char last_notice[notice_width + 1];
};

// Fetches destin->source with fetch_curve as repeat_fetches does until destin->wanted good
// curves are in the mean, destin->stop says stop, or destin->fetches_max fetches are made,
// counting from nothing.  Each good curve is folded into the bank's average
// (fold_into_average); one whose settings differ from the mean's first curve's starts
// the mean again with itself.  Each is drawn as the mean so far (change_mean), the last one
// wanted as a new curve (change_new_curve: the log's one row of the average); a stop after
// one or more curves draws the mean as a new curve then.  A failed fetch changes no bank.
// Its progress shows average_count_text from column 36.
void average_fetches(average_run *destin);

// The count of destin as the notice row shows it meanwhile, into text (room notice_width +
// 1): "Average CH 1: 7 of 16 curves" ("Restarted CH 1: ..." while the latest curve started
// the mean again), ", 1 failed" once there is one, then "; last: " and last_notice, cut.
void average_count_text(const average_run *destin, char *text);

// The source menu's F8: averages average_curves curves of last_fetched_source, row 43
// saying a key stops it meanwhile; then "Averaged 16 curves of CH 1", or after a key (used
// up) "Stopped: averaged 7 curves of CH 1, 1 failed", on the notice row.  With no source
// fetched yet, says how to start one instead.
void average_last_fetch(void);

// The source menu's F7: repeats the fetch of last_fetched_source until a key is typed (the
// key used up), row 43 saying so meanwhile; then "Stopped after 37 curves, 2 failed" on
// the notice row.  With no source fetched yet, says how to start one instead.
void repeat_last_fetch(void);
// The source menu: shows its bar, takes one function key, and F1 to F6 fetch that source
// (a good fetch drawn with banks_changed).
void talk_scope(void);

// Starts the link: programs the serial line (init_serial), forgets any fetch before, so the
// next one takes every reply as it comes, puts receive_timeout_ms back to 5 s and the curves
// F6 F8 averages back to average_curves_default.  0 when the port is open, otherwise the
// errno that stopped it.
int start_link(void);

// Shows "Cannot open " and device on the notice row, the middle of a long path cut to "...".
void show_cannot_open(const char *device);

// The instrument's decoder (instrument.decode) of the reply in buffer into destin, a bank,
// as a reply from that bank's source: what a fetch does.
signed char decode_scope(waveform *destin);

// ---------------------------------------------------------------- test seams
// Set only by the tests and fuzz targets; the programs leave them as they are.

// The silence after which a receive gives up, receive_timeout_default_ms: the tests and the
// fuzz targets shorten it, so that a silent line costs them milliseconds, not 5 s.
extern int receive_timeout_ms;
