// measure.h - measurements of a curve: levels, timing and widths over a gate of its
// samples, in double precision; a curve against a reference curve (delay, lag,
// correlation); whether a curve is clipped; the seven-column cell and the log row that
// show them.
//
// Everything here is a pure function of its arguments: no bank is changed, nothing is
// drawn, no file is touched. The functions over samples take plain arrays of codes as
// doubles (0 to 255, fractional for the mean of several curves), a count and a scale.
#pragma once

#include "store/store.h"

// ---------------------------------------------------------------- values

// The values measured, in the order of the log's columns.
enum measure_item : int {
    measure_max,        // highest sample, volts
    measure_min,        // lowest sample, volts
    measure_pk_pk,      // max - min, volts
    measure_mean,       // volts
    measure_rms,        // volts
    measure_top,        // upper state level (histogram mode, else Max), volts
    measure_base,       // lower state level (histogram mode, else Min), volts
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
    bool clipped;      // a gated sample lay on a rail (samples_clipped)
    measure_value values[measure_item_count];
};

// Codes closer together than this hold no timing: when the histogram modes of the two
// sides (before a side falls back to its extreme) lie fewer codes apart, the curve is
// taken for a flat line with noise, and every timing value is undetermined.
constexpr int timing_mode_distance_min = 4;

// Measures count codes (0..255, fractional for an average), consecutive samples of a
// curve scaled as the store scales it (zero_line, counts_per_division,
// samples_per_division). ever_clipped, when not null, holds one flag a sample (see
// samples_clipped). first_sample and last_sample are left for the caller. A
// volts_per_division of 0 (not known) leaves every level unknown, a seconds_per_division
// of 0 every timing value; no code leaves all unknown.
void measure_samples(const double *codes, const bool *ever_clipped, int count,
                     double volts_per_division, double seconds_per_division, measurement *destin);

// Whether any of count samples lies on a rail of the screen, code 0 or 255 (so the signal
// may have left it), or, where ever_clipped is not null, has its flag set: for an average,
// a sample at which any averaged curve had code 0 or 255.
bool samples_clipped(const double *codes, const bool *ever_clipped, int count);

// ---------------------------------------------------------------- a pair of curves

// The values of a curve against a reference curve, in the order of the log's columns.
// (The phase and the gain come from the sine fit.)
enum pair_item : int {
    pair_delay,        // from the reference's first 50 % crossing to this curve's, seconds
    pair_lag,          // the lag of the cross-correlation's peak, seconds
    pair_correlation,  // Pearson's coefficient at zero lag, -1 to 1
    pair_item_count
};

// What one bank measured against the reference bank.
struct pair_measurement {
    measure_value values[pair_item_count];
};

// Measures codes against reference, two gated sample sets of one time base
// (seconds_per_division, 0 when not known), over the shorter count of both:
// - delay: from the reference's first transition's 50 % crossing to this curve's 50 %
//   crossing of the same direction nearest to it within half the reference's period
//   (negative when this curve's comes first), each curve with its own state levels and
//   transitions as measure_samples finds them; unknown when either has none, or the
//   reference no period;
// - lag: the peak of r(tau) = sum of (reference(k) - its mean) x (codes(k + tau) - its
//   mean) over the samples both hold at that shift, tau within +-half the samples (not
//   normalised: of peaks a period apart the one nearest zero wins), placed by the
//   correlation coefficient of those samples at each shift (from the peak to that
//   coefficient's top nearby, refined by a parabola through it and its two neighbours);
//   positive when this curve comes later; unknown when either curve is flat or no r is
//   above 0;
// - correlation: Pearson's coefficient at zero lag; unknown when either curve is flat.
void measure_pair(const double *reference, int reference_count, const double *codes, int count,
                  double seconds_per_division, pair_measurement *destin);

// ---------------------------------------------------------------- gate

// Which samples a bank is measured on.
constexpr signed char gate_whole_record = 0;     // every sample the trace draws
constexpr signed char gate_between_cursors = 1;  // samples p1 + 3 to p2 + 3, as the readout reads

// The samples gate takes of a bank with count samples, the cursors at p1 and p2: first
// and last, both -1 when none is left once cut to the bank's samples.
void gate_samples(signed char gate, int p1, int p2, int count, int *first, int *last);

// Measures bank over gate with measure_samples: its curve_samples, scaled by the exact
// decimal of its volts and seconds per division (0.2, not the float nearest it).
void measure_bank(const waveform *bank, signed char gate, int p1, int p2, measurement *destin);

// ---------------------------------------------------------------- cell

// A cell: seven columns and a NUL.
constexpr int measure_cell_size = 8;

// The cell of a value: three significant digits right-aligned in five columns, an SI
// prefix (p n u m k M, a space for none), a space: "  1.00 ", " 12.3m ", " -123k ",
// " 0.00  " for an exact zero. Unknown, or a size that rounds to below 1 p or to 1000 M
// or more: "   --- ". A plain cell (Duty, a correlation, a phase) has no prefix: a size
// that rounds to 1000 or more reads "   --- ", one below 1 has two decimals (" 0.50  ",
// "-0.50  ").
void measure_cell(const measure_value *value, bool plain, char destin[measure_cell_size]);

// ---------------------------------------------------------------- log row

// A local time to the millisecond and its offset from UTC.
struct log_time {
    int year;
    int month;               // 1..12
    int day;                 // 1..31
    int hour;                // 0..23
    int minute;              // 0..59
    int second;              // 0..60
    int millisecond;         // 0..999
    int utc_offset_minutes;  // east of UTC positive: +60 for +01:00
};

// The log's first two lines, each ended by a line feed.
extern const char log_header_text[];

// Room for one row with its line feed and NUL.
constexpr int log_row_size = 640;

// One row of the log for bank_label ("CH1" .. "REF4") measured as m at time, ended by a
// line feed and NUL-closed: the time as ISO 8601 with milliseconds and the offset, the
// gate's first and last sample (both empty when it held none), then every value as the
// shortest text that reads back to the same double, "." for the point whatever the
// locale, empty where unknown. Returns the row's length without its NUL.
int log_row_text(const log_time *time, const char *bank_label, const measurement *m,
                 char destin[log_row_size]);
