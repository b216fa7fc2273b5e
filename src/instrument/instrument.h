// instrument.h - what dsoview knows of the oscilloscope, in one table: how its line is set,
// what ends a command and a reply, each source's label, query and reply, how a reply names
// its source, the decoder of a reply, and the volts and seconds a division of its tables.
//
// The table is read by link/ (the line, the queries, the replies' sizes and names, the
// decoder a fetch uses) and by files/ (the decoder a load uses). The simulated instrument
// in sim/ is the other side of the line and keeps its own account, a separate witness.
#pragma once

#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- volts and seconds per division

// One row of the volts or the seconds table: the text the settings line shows, the number
// the readout and a saved file compute with (single precision), and the exact decimal as
// a double (the nearest double to it), for a computation that must not carry the float's
// error.  The decoder takes a row by the index in the reply's settings bytes.
struct scale_row {
    char verbose[10];  // six characters, as volts_verbose and seconds_verbose hold them
    float number;      // volts or seconds per division
    double exact;      // the same decimal, as near as a double comes
};

constexpr int volts_rows = 13;    // indices 0 to 12: 5 mV to 50 V; 13 to 15 have no row
constexpr int seconds_rows = 27;  // indices 0 to 26: 50 ns to 20 s; 27 to 31 have no row

extern const scale_row volts_table[volts_rows];
extern const scale_row seconds_table[seconds_rows];

// The row of volts_table that destin's volts per division came from, or -1 when it holds
// none (a bank never filled, or one whose every reply had an index without a row).
int volts_row_of(const waveform *destin);

// The row of seconds_table that destin's seconds per division came from, or -1.
int seconds_row_of(const waveform *destin);

// destin's volts and seconds per division as the instrument means them: the exact decimal
// of the row they came from (0.0002, where the float is 0.000200000009); the float itself
// when no row holds it. The bank's exact scale: the measurements and a saved file compute
// with these.
double exact_volts_per_division(const waveform *destin);
double exact_seconds_per_division(const waveform *destin);

// ---------------------------------------------------------------- how a curve was taken

// The decoded settings that say how a curve was taken: its volts and time-base rows,
// coupling, invert, var, x10, trigger position, slope, trigger source and mode, and
// acquisition mode. Not the status flags (readout, time-out, store mode ...), which
// change on their own between curves of one signal. Two curves of one bank whose
// settings are the same measure the same way, so their values may be gathered together.
struct curve_settings {
    int volts_row;    // volts_row_of, -1 for none
    int seconds_row;  // seconds_row_of, -1 for none
    char cplg[10];
    signed char inv;
    signed char var;
    signed char x10mag;
    char trig_position[6];
    signed char slope;
    char trig_source[6];
    char trig_mode[10];
    char acq_mode[6];
};

// The settings of the curve in bank, into destin.
void take_curve_settings(const waveform *bank, curve_settings *destin);

// Whether a and b are the same settings, field by field (each text up to its NUL).
bool same_curve_settings(const curve_settings *a, const curve_settings *b);

// ---------------------------------------------------------------- the reply

// Settings bytes between a reply's ":" and its sample block.
constexpr int reply_settings_bytes = 16;

// Characters of the checksum the instrument sends after the samples, before the ";": never
// a sample, and a block too short to hold it is no reply.
constexpr int reply_checksum_chars = 2;

// Bytes of a whole reply whose header names a source of name_length characters: "CURV ",
// the name, ":", the settings bytes, 512 samples of two digits, the checksum and ";".
constexpr int whole_reply_bytes(int name_length) {
    return 5 + name_length + 1 + reply_settings_bytes + 2 * trace_samples + reply_checksum_chars +
           1;
}

// The source a complete reply names just before its first ":" (from index 1 on), after a
// space or at index 0: "CURV CH1:..." names CH1 (0).  -1 when it names none.
int source_named_in(const char *reply);

// Decodes reply, a curve reply as received (NUL-closed; at most its first buffer_size - 1
// characters are read), into destin as a reply from source (0 CH1 ... 5 REF4) decodes:
// the source's layout says where its channel bytes stand, and a field whose index has no
// table row keeps destin's value, so destin may be a scratch copy of the source's bank.
// 1 when decoded; 0 when the reply breaks the limits (no ":" after index 0, under 16
// settings bytes, too long a sample block) and destin was left exactly as it was.  The
// reply is only read.
signed char decode_reply(const char *reply, int source, waveform *destin);

// ---------------------------------------------------------------- the table

// One source of the instrument: it fills the bank of the same index.
struct instrument_source {
    const char *label;  // "CH 1", "CH 2", "REF1" ... "REF4": as the fetch's progress and a
                        // repeat's count name it
    const char *query;  // "CURV? CH1;": the query that asks for its curve (no line end:
                        // the terminator closes the command)
    const char *name;   // "CH1": the name its reply's header gives it ("CURV CH1:...")
    int reply_bytes;    // bytes of its whole reply: 1,052 for CH1 and CH2, 1,053 for REFn
    // The settings byte that carries its channel's invert, var and coupling; the volts byte
    // follows it.  0 for every source but CH2, whose reply carries them in bytes 3 and 4.
    // KEPT: CH2's volts per division follows the low bits of its time base
    signed char channel_byte;
};

// The instrument: in the manner of the host's tables, everything dsoview asks of it.
struct instrument_table {
    serial_line_settings line;              // 9600 baud, 8 data bits, no parity, 1 stop bit
    char terminator;                        // ";": ends a query and a reply
    instrument_source sources[bank_count];  // in bank order
    const scale_row *volts;                 // volts_table, volts_rows rows
    int volts_row_count;
    const scale_row *seconds;  // seconds_table, seconds_rows rows
    int seconds_row_count;
    int (*source_named)(const char *reply);                                  // source_named_in
    signed char (*decode)(const char *reply, int source, waveform *destin);  // decode_reply
};

// clang-format off
inline constexpr instrument_table instrument = {
    {9600, 8, 'N', 1},
    ';',
    {
        {"CH 1", "CURV? CH1;",  "CH1",  whole_reply_bytes(3), 0},
        {"CH 2", "CURV? CH2;",  "CH2",  whole_reply_bytes(3), 3},
        {"REF1", "CURV? REF1;", "REF1", whole_reply_bytes(4), 0},
        {"REF2", "CURV? REF2;", "REF2", whole_reply_bytes(4), 0},
        {"REF3", "CURV? REF3;", "REF3", whole_reply_bytes(4), 0},
        {"REF4", "CURV? REF4;", "REF4", whole_reply_bytes(4), 0},
    },
    volts_table, volts_rows,
    seconds_table, seconds_rows,
    source_named_in,
    decode_reply,
};
// clang-format on

static_assert(instrument.sources[0].reply_bytes == 1052 &&
              instrument.sources[5].reply_bytes == 1053);
