// link.h - the instrument link: serial line, curve fetch, reply decoder.
#pragma once

#include "store/store.h"

// How the last rec_serial_string ended.
constexpr signed char reply_complete = 0;    // a ";" arrived and is stored
constexpr signed char reply_timed_out = 1;   // a silence, the deadline, or a line gone
constexpr signed char reply_overflowed = 2;  // 1999 bytes came without a ";"

extern signed char reply_status;  // outcome of the last rec_serial_string

// Silence after which a receive gives up (receive_timeout_ms, at the end, is the one in force).
constexpr int receive_timeout_default_ms = 5000;

// The line's rate, and the bits a byte takes on it: a start bit, 8 data bits, a stop bit.
constexpr int line_baud = 9600;
constexpr int line_bits_per_byte = 10;

// Line time of the longest reply buffer holds, 1999 bytes, rounded up: 2083 ms.
constexpr int longest_reply_line_ms =
    ((buffer_size - 1) * line_bits_per_byte * 1000 + line_baud - 1) / line_baud;

// How long one fetch (or one rec_serial_string outside a fetch) may receive in all: the
// longest reply's line time plus one silence, 7083 ms with the 5 s silence (with a
// shortened silence, that one).  A line that drips a byte every few seconds is cut off
// there as after a time-out.
constexpr int reply_deadline_default_ms = longest_reply_line_ms + receive_timeout_default_ms;
static_assert(longest_reply_line_ms == 2083 && reply_deadline_default_ms == 7083);

// Programs the serial line: 9600 baud, 8 data bits, no parity, 1 stop bit.  0 when the
// port is open, otherwise the errno that stopped it (serial.open has said why on stderr).
int init_serial(void);

// Waits for one byte and returns it (0..255), or -1 when receive_timeout_ms pass without one.
int rec_serial(void);

// Sends one byte once the one before it has left the line.
void send_serial(char data);

// Sends buffer up to, not including, its first NUL.  A line found gone is opened again
// first, once; a late reply is dropped first after a failed fetch.
void send_serial_string(void);

// Receives into buffer up to and including the first ";", then a NUL; sets reply_status.
// Ends as a time-out when the reply is not whole within the deadline (longest_reply_line_ms
// plus receive_timeout_ms from its start, or the fetch's deadline while one is held).
void rec_serial_string(void);

// Starts the fetch's one deadline, from now: every receive until end_fetch_deadline ends by it.
void begin_fetch_deadline(void);

// Lets each receive count its deadline from its own start again.
void end_fetch_deadline(void);

// Marks the line out of step (a reply that did not decode): the next send drops the rest first.
void drop_input_before_next_query(void);

// Shows the source menu, takes one function key and fetches at most one curve.
void talk_scope(void);

// Forgets the fetch before: the next one takes every reply as it comes (init_serial calls it).
void forget_failed_fetch(void);

// Shows "Cannot open " and device on the notice row, the middle of a long path cut to "...".
void show_cannot_open(const char *device);

// Decodes the reply in buffer into destin; 1 when decoded, 0 when the reply breaks the
// limits (no ":" after index 0, under 16 settings bytes, too long a sample block) and
// destin was left exactly as it was.
signed char decode_scope(waveform *destin);

// Decodes the reply in buffer into destin as decode_scope decodes it into bank (chanel_2
// reads its channel bytes 3 and 4); destin may be a scratch record. 1 decoded, 0 not, and
// destin then left exactly as it was.
signed char decode_reply_for(waveform *destin, const waveform *bank);

// ---------------------------------------------------------------- test seams
// Set only by the tests and fuzz targets; the programs leave them as they are.

// The silence after which a receive gives up, receive_timeout_default_ms: the tests and the
// fuzz targets shorten it, so that a silent line costs them milliseconds, not 5 s.
extern int receive_timeout_ms;
