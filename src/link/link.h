// link.h - the instrument link: serial line, curve fetch, reply decoder.
#pragma once

#include "store/store.h"

// How the last rec_serial_string ended.
constexpr signed char reply_complete = 0;    // a ";" arrived and is stored
constexpr signed char reply_timed_out = 1;   // receive_timeout_ms passed without a byte
constexpr signed char reply_overflowed = 2;  // 1999 bytes came without a ";"

extern signed char reply_status;  // outcome of the last rec_serial_string
extern int receive_timeout_ms;    // silence after which a receive gives up: 5000 ms

// Programs the serial line: 9600 baud, 8 data bits, no parity, 1 stop bit.
void init_serial(void);

// Waits for one byte and returns it (0..255), or -1 when receive_timeout_ms pass without one.
int rec_serial(void);

// Sends one byte once the one before it has left the line.
void send_serial(char data);

// Sends buffer up to, not including, its first NUL; drops a late reply first after a time-out.
void send_serial_string(void);

// Receives into buffer up to and including the first ";", then a NUL; sets reply_status.
void rec_serial_string(void);

// Marks the line out of step (a reply that did not decode): the next send drops the rest first.
void drop_input_before_next_query(void);

// Shows the source menu, takes one function key and fetches at most one curve.
void talk_scope(void);

// Decodes the reply in buffer into destin; 1 when decoded, 0 when the reply breaks the
// limits (no ":" after index 0, under 16 settings bytes, too long a sample block) and
// destin was left exactly as it was.
signed char decode_scope(waveform *destin);

// Decodes the reply in buffer into destin as decode_scope decodes it into bank (chanel_2
// reads its channel bytes 3 and 4); destin may be a scratch record. 1 decoded, 0 not, and
// destin then left exactly as it was.
signed char decode_reply_for(waveform *destin, const waveform *bank);
