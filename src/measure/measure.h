// measure.h - measurements of a bank's curve: levels, timing and widths over a gate of its
// samples, in double precision; the seven-column cell and the log row that show them.
//
// Everything here is a pure function of its arguments: no bank is changed, nothing is
// drawn, no file is touched.
#pragma once

#include "instrument/instrument.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- values

// The values measured, in the order of the log's columns.
enum measure_item : int {
    measure_max,        // highest sample, volts
    measure_min,        // lowest sample, volts
    measure_pk_pk,      // max - min, volts
    measure_mean,       // volts
    measure_rms,        // volts
    measure_top,        // upper state level (histogram mode), volts
    measure_base,       // lower state level (histogram mode), volts
    measure_amplitude,  // top - base, volts
    measure_frequency,  // 1 / period, hertz
    measure_period,     // seconds
    measure_rise,       // mean 10 % to 90 % time of the rising transitions, seconds
    measure_fall,       // mean 90 % to 10 % time of the falling transitions, seconds
    measure_pos_width,  // mean time from a rising 50 % crossing to the next falling one
    measure_neg_width,  // mean time from a falling 50 % crossing to the next rising one
    measure_duty,       // pos_width / period, percent
    measure_item_count
};

// One value; known is false where it cannot be determined, and value is then 0.
struct measure_value {
    double value;
    bool known;
};

// What one bank measured over its gate.
struct measurement {
    int first_sample;  // the gate's first sample, counted from 0; -1 when it holds none
    int last_sample;   // the gate's last sample; -1 when it holds none
    measure_value values[measure_item_count];
};

// Measures count codes (0..255, whole for a fetched curve, fractional for a mean of curves),
// consecutive samples of a curve scaled as the store scales it (zero_line,
// counts_per_division, samples_per_division); Top and Base come from a histogram of
// one-code bins, a code binned to the nearest whole one.  first_sample and last_sample
// are left for the caller. A volts_per_division of 0 (not known) leaves every level
// unknown, a seconds_per_division of 0 every timing value; no code leaves all unknown.
void measure_codes(const double *codes, int count, double volts_per_division,
                   double seconds_per_division, measurement *destin);

// ---------------------------------------------------------------- gate

// Which samples a bank is measured on.
constexpr signed char gate_whole_record = 0;     // every sample the trace draws
constexpr signed char gate_between_cursors = 1;  // samples p1 + 3 to p2 + 3, as the readout reads

// The samples gate takes of a bank with count samples, the cursors at p1 and p2: first
// and last, both -1 when none is left once cut to the bank's samples.
void gate_samples(signed char gate, int p1, int p2, int count, int *first, int *last);

// Measures bank over gate: its curve_samples, scaled by the exact decimal of its volts and
// seconds per division (0.2, not the float nearest it).
void measure_bank(const waveform *bank, signed char gate, int p1, int p2, measurement *destin);

// ---------------------------------------------------------------- cell

// A cell: seven columns and a NUL.
constexpr int measure_cell_size = 8;

// The cell of a value: three significant digits right-aligned in five columns, an SI
// prefix (p n u m k M, a space for none), a space: "  1.00 ", " 12.3m ", " -123k ",
// " 0.00  " for zero. Unknown, below 1 p or from 1000 M on: "   --- ". A percent has no
// prefix: from 1000 on it reads "   --- ", below 1 with two decimals (" 0.50  ").
void measure_cell(const measure_value *value, bool percent, char destin[measure_cell_size]);

// ---------------------------------------------------------------- log row

// One row of the log: when, which bank, and what it measured.
struct log_row {
    local_clock time;    // the local time to the millisecond, and its offset from UTC
    const char *bank;    // "CH1" .. "REF4"
    measurement values;  // the gate's first and last sample, and every value
};

// The log's first two lines, each ended by a line feed.
extern const char log_header_text[];

// Room for one row with its line feed and NUL.
constexpr int log_row_size = 640;

// The text of row, ended by a line feed and NUL-closed: the time as ISO 8601 with
// milliseconds and the offset, the bank, the gate's first and last sample (both empty when
// it held none), then every value as the shortest text that reads back to the same double,
// "." for the point whatever the locale, empty where unknown. Returns the row's length
// without its NUL.
int log_row_text(const log_row *row, char destin[log_row_size]);
