// measure.h - measurements of a curve: levels, timing and widths over a gate of its
// samples, in double precision; a curve against a reference curve (delay, lag,
// correlation); whether a curve is clipped; the seven-column cell and the log row that
// show them.
//
// Everything here is a pure function of its arguments: no bank is changed, nothing is
// drawn, no file is touched. The functions over samples take plain arrays of codes as
// doubles (0 to 255, fractional for the mean of several curves), a count and a scale. The
// spectrum and the sine fit (spectrum.cpp, sine_fit.cpp) keep only the transform's plan of
// each length, made on its first use.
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
// decimal of its volts and seconds per division (0.2, not the float nearest it); for an
// average, with the flags of the samples any curve averaged had on a rail.
void measure_bank(const waveform *bank, signed char gate, int p1, int p2, measurement *destin);

// Whether bank's samples over gate are clipped, as measure_bank's clipped says, without the
// rest of the measurement: what the clip mark shows.
bool bank_clipped(const waveform *bank, signed char gate, int p1, int p2);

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

// ---------------------------------------------------------------- spectrum

// The windows a spectrum is taken through, periodic (DFT-even) over its n samples:
// w(m) = a0 - a1 cos(2 pi m / n) + a2 cos(4 pi m / n) - a3 cos(6 pi m / n) + a4 cos(8 pi m / n).
enum spectrum_window : signed char {
    window_flat_top,  // a = 0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368
    window_hann,      // a = 0.5, 0.5
};

// Most samples a spectrum or a sine fit takes (a record holds trace_samples).
constexpr int spectrum_most_samples = 4096;

// Bins of the spectrum of n samples: 0 Hz to half the sample rate, n / 2 + 1 of them.
int spectrum_bins(int n);

// The amplitude spectrum of samples[0 .. n - 1] (volts) through window, into destin[0 ..
// n / 2] in volts rms: sqrt 2 |X_k| / sum w for 0 < k < n / 2, |X_k| / sum w for the 0 Hz
// bin and (n even) the one at half the sample rate, so a sine on a bin reads its rms
// amplitude. Bin k lies at k / n of the sample rate. Returns the bins written, 0 when n is
// below 2 or above spectrum_most_samples.
int amplitude_spectrum(const double *samples, int n, spectrum_window window, double *destin);

// A level in volts rms as dBV: 20 log10 of it; -400 for 0 V (and anything below 1e-20 V).
double level_dbv(double volts_rms);

// The levels in dBV of the amplitude spectrum of bank's samples first .. first + count - 1
// through window, into destin[0 .. count / 2], the samples read as volts on the bank's exact
// scale (a volts row not known reads 0 V: every bin -400). Returns the bins written, 0 when
// count is below 2 or the samples are not all the curve's. Bin k lies at k / (count x
// exact_seconds_per_division / samples_per_division) hertz.
int bank_spectrum(const waveform *bank, int first, int count, spectrum_window window,
                  double *destin);

// ---------------------------------------------------------------- sine fit

// A sine fitted to samples y_k = y(t_k) as A cos(omega t + phi) + C, t counted in samples
// from the record's first sample, the fit's samples starting at first_sample.
struct sine_fit {
    double omega;      // radians a sample, 0 < omega < pi
    double amplitude;  // A >= 0 (peak), in the samples' unit
    double offset;     // C, in the samples' unit
    double phase_deg;  // phi, degrees in (-180, 180]: the phase at the record's first sample
    double nad;        // the rms of the residual y - fit, in the samples' unit
    int iterations;    // linearised fits made (four-parameter fit)
};

// The four-parameter least-squares fit of samples[0 .. n - 1], the first of them sample
// first_sample of its record: omega starts at the peak bin of the samples' Hann spectrum,
// refined by interpolation, and the linearised fit is repeated until |d omega| / omega <
// 1e-10, at most 30 times. Returns false, destin undefined, when it does not converge (or
// n is below 4 or above spectrum_most_samples).
bool fit_sine(const double *samples, int n, int first_sample, sine_fit *destin);

// The three-parameter least-squares fit of samples at the given omega (radians a sample):
// A, C, phi and the NAD, destin->omega = omega. Returns false when n is below 3 or the fit
// is singular.
bool fit_sine_at(const double *samples, int n, int first_sample, double omega, sine_fit *destin);

// The total harmonic distortion of samples whose fundamental is omega with amplitude A:
// sqrt(sum A_h^2) / A x 100, the A_h from one least-squares fit of the DC, the fundamental
// and the harmonics h = 2 .. 10 that lie below half the sample rate (h omega < pi); 0 when
// none does. Returns false when the fit is singular.
bool harmonic_distortion(const double *samples, int n, double omega, double amplitude,
                         double *percent);

// The sine figures, in the order of the log's columns.
enum sine_item : int {
    sine_frequency,  // f = omega / 2 pi, hertz
    sine_amplitude,  // A, the peak, volts
    sine_offset,     // C, volts
    sine_phase,      // phi at the record's first sample, degrees in (-180, 180]
    sine_sinad,      // 20 log10((A / sqrt 2) / NAD), dB
    sine_enob,       // log2(256 / (NAD in codes x sqrt 12)), bits
    sine_thd,        // sqrt(sum A_h^2) / A x 100, percent
    sine_item_count
};

// What one bank's sine fit found over its gate; omega is 0 where the fit is undetermined.
struct sine_figures {
    measure_value values[sine_item_count];
    double omega;  // radians a sample
};

// Whether the sine figures of codes[0 .. n - 1] can be determined before any fit: at
// least 16 samples, none at code 0 or 255 (clipped: the fit would be wrong).
bool sine_codes_usable(const double *codes, int n);

// The sine figures of codes[0 .. n - 1] (0..255, fractions allowed; 128 is 0 V), sample
// first_sample of a record with volts_per_code volts a code and seconds_per_sample
// seconds a sample: every value unknown when the samples are not usable, the fit does not
// converge or the gate holds fewer than 1.5 cycles of the fitted frequency; a scale of 0
// (not known) leaves the figures that need it unknown (the volts, or the frequency).
void measure_sine(const double *codes, int n, int first_sample, double volts_per_code,
                  double seconds_per_sample, sine_figures *destin);

// The sine figures of bank over gate (the cursors at p1 and p2), as measure_bank takes its
// samples: measure_sine of them, scaled by the exact decimals of its volts and seconds.
void measure_bank_sine(const waveform *bank, signed char gate, int p1, int p2,
                       sine_figures *destin);

// The Sine page's cell of item: f, Ampl and Offs as measure_cell's prefixed cells; Phase,
// SINAD, ENOB and THD plain, three significant digits without a prefix, two decimals
// below 1 (measure_cell's plain cell).
void sine_cell(const sine_figures *figures, sine_item item, char destin[measure_cell_size]);

// A bank's row of the Sine page: its seven cells, 49 columns and a NUL.
constexpr int sine_row_size = sine_item_count * (measure_cell_size - 1) + 1;
void sine_row_text(const sine_figures *figures, char destin[sine_row_size]);

// A bank against the reference bank by the sine fit: omega fitted once on the reference
// (four parameters), then both with three parameters at it.
struct pair_sine {
    measure_value phase;    // this bank's phase minus the reference's, degrees in (-180, 180]
    measure_value gain;     // this bank's amplitude over the reference's (volts over volts)
    measure_value gain_db;  // 20 log10 gain
};

// The pair figures of codes against reference_codes, n samples of each from first_sample
// of their records, each bank with its own volts a code: every value unknown when either
// bank's samples are not usable or the reference's sine figures are undetermined (as
// measure_sine rules); gain and dB also when a scale is 0 (not known) or the gain is 0.
void measure_pair_sine(const double *reference_codes, double reference_volts_per_code,
                       const double *codes, double volts_per_code, int n, int first_sample,
                       pair_sine *destin);

// ---------------------------------------------------------------- a bank against the reference

// The reference bank a bank is measured against: CH1 when it holds a curve, else the first
// bank in bank order that holds one; -1 when none does.
int reference_bank(void);

// The Pair page's figures of a bank against the reference bank, left to right.
enum pair_figure : int {
    pair_figure_delay,        // measure_pair's delay, seconds
    pair_figure_phase,        // measure_pair_sine's phase, degrees in (-180, 180]
    pair_figure_gain,         // measure_pair_sine's gain, volts over volts
    pair_figure_db,           // 20 log10 of the gain
    pair_figure_lag,          // measure_pair's lag, seconds
    pair_figure_correlation,  // measure_pair's correlation at zero lag
    pair_figure_count
};

// What one bank measured against the reference bank.
struct bank_pair {
    measure_value values[pair_figure_count];
};

// Measures bank against reference over gate between the cursors at p1 and p2: the samples
// the gate picks of the shorter count of both, the same samples of each, each bank scaled
// by the exact decimal of its volts per division; every value unknown when their time
// bases differ.
void measure_bank_pair(const waveform *reference, const waveform *bank, signed char gate, int p1,
                       int p2, bank_pair *destin);

// A bank's row of the Pair page: Dly s and Lag s as measure_cell's prefixed cells, Phase,
// Gain, dB and Corr plain, then seven spaces (so that no cell of a wider page stays): 49
// columns and a NUL.
constexpr int pair_row_size = 7 * (measure_cell_size - 1) + 1;
void pair_row_text(const bank_pair *figures, char destin[pair_row_size]);

// ---------------------------------------------------------------- log row

// The log's columns, in the order of its header row. Version 2 has all of them; version 1,
// which an existing log of that version keeps, the first 19 (time to duty_percent).
enum log_column : int {
    column_time,
    column_bank,
    column_first_sample,
    column_last_sample,
    column_max,  // column_max + i is the value measure_item i: max_V ... duty_percent
    column_curves = column_max + measure_item_count,  // curves a row's figures are of
    column_sine_frequency,
    column_sine_amplitude,
    column_sine_offset,
    column_sine_phase,
    column_sinad,
    column_enob,
    column_thd,
    column_reference,  // the bank a pair's figures are against
    column_delay,
    column_pair_phase,
    column_gain,
    column_lag,
    column_correlation,
    column_clipped,  // 1 when a gated sample lay on a rail, 0 when none did
    log_column_count
};

// The column of a measure_item's value.
constexpr log_column column_of_item(int item) {
    return log_column(int(column_max) + item);
}

constexpr int log_version_1_columns = column_curves;  // 19
constexpr int log_version_newest = 2;                 // what a new log is written in
static_assert(log_version_1_columns == 19 && log_column_count == 34);

// How a column's cells are written.
enum log_cell : signed char {
    cell_time,    // the row's time, ISO 8601 with milliseconds and the UTC offset
    cell_text,    // a bank's name
    cell_whole,   // a whole number
    cell_number,  // a value in SI units
};

// One column: its name in the header row and how its cells are written.
struct log_column_entry {
    const char *name;
    log_cell cell;
};

extern const log_column_entry log_columns[log_column_count];

// One row of the log: when, which bank, and a value for each of its whole and number
// columns with whether it is set (an unset cell is empty). A later figure is one more
// set_log_cell.
struct log_row {
    local_clock time;       // the local time to the millisecond, and its offset from UTC
    const char *bank;       // "CH1" .. "REF4"
    const char *reference;  // the reference bank's name, or null: an empty cell
    measure_value cells[log_column_count];  // by log_column; known: set
};

// The log's two header lines of version (1 or 2), each ended by a line feed.
const char *log_header(int version);

// The columns a row of version has: 19 or 34.
int log_columns_of(int version);

// Sets column of destin (a whole or a number column) to value.
void set_log_cell(log_row *destin, log_column column, double value);

// Makes destin the row of bank measured as m at time: the gate's first and last sample
// (unset when it held none), every value m determined and clipped (1 or 0); every other
// cell unset.
void start_log_row(const local_clock *time, const char *bank, const measurement *m,
                   log_row *destin);

// Room for one row with its line feed and NUL.
constexpr int log_row_size = 1024;

// The text of row as version writes it, ended by a line feed and NUL-closed: the time, the
// bank, the gate's first and last sample, then every column the version has, whole
// numbers as they are, other numbers in version 1 as the shortest text that reads back to
// the same double and in version 2 with at most 9 significant digits, "." for the point
// whatever the locale, empty where unset. Returns the row's length without its NUL.
int log_row_text(const log_row *row, int version, char destin[log_row_size]);

// ---------------------------------------------------------------- statistics over curves

// The values statistics are kept for, one slot each: every value of the Measure table's
// pages, for the mean, the spread and the extremes of a bank's curves. A slot below
// measure_item_count is that measure_item (Max .. Duty, and Amplitude, which the log has);
// then the Sine page's seven (slot_sine_frequency + a sine_item) and the Pair page's six.
enum value_slot : int {
    slot_sine_frequency = measure_item_count,
    slot_sine_amplitude,
    slot_sine_offset,
    slot_sine_phase,
    slot_sinad,
    slot_enob,
    slot_thd,
    slot_delay,
    slot_pair_phase,
    slot_gain,
    slot_gain_db,  // 20 log10 gain: no column of its own in the log
    slot_lag,
    slot_correlation,
    value_slot_count
};

// What a slot is: the log column its value is written in (-1: none), and whether its cell
// is plain (no prefix, two decimals below 1: Duty, a phase, SINAD, ENOB, THD, a gain, a
// correlation).
struct value_slot_entry {
    int column;
    bool plain;
};

extern const value_slot_entry value_slots[value_slot_count];

// The values of one curve by slot, as its log row holds them (a later page's values are
// there as soon as its figures fill the row's cells): every slot with a column takes that
// cell, and the gain in dB is 20 log10 of the gain cell (unknown unless it is above 0).
void values_of_log_row(const log_row *row, measure_value destin[value_slot_count]);

// One value's statistics over the curves gathered: how many determined it, their mean and
// the sum of squared differences from it (Welford's running m and M2), the least and the
// greatest.
struct value_statistics {
    int count;
    double mean;
    double m2;
    double min;
    double max;
};

// A bank's statistics: the curves gathered, and each slot's own (a curve whose value is
// undetermined adds nothing to that slot; it is not a zero).
struct curve_statistics {
    int curves;
    value_statistics values[value_slot_count];
};

// Adds x to destin by Welford's update: n <- n + 1, d = x - m, m <- m + d / n,
// M2 <- M2 + d (x - m); min and max. A value that is not finite adds nothing.
void add_statistics_value(value_statistics *destin, double x);

// Adds one curve's values (by slot) to destin: one more curve, and each determined value.
void add_curve_values(curve_statistics *destin, const measure_value values[value_slot_count]);

// What a statistic row or the Measure table's cells show.
enum statistic : signed char {
    statistic_count,  // the values gathered
    statistic_mean,   // their mean
    statistic_sigma,  // their sample standard deviation, sqrt(M2 / (n - 1)): 2 values or more
    statistic_min,
    statistic_max,
    statistic_kinds
};

// The statistic of v: the count always known; the mean, min and max known from one value
// on, the sigma from two.
measure_value statistic_of(const value_statistics *v, statistic which);

// The Measure table's cell of slot's statistic in s (measure_cell, plain as the slot is).
void statistic_cell(const curve_statistics *s, int slot, statistic which,
                    char destin[measure_cell_size]);

// Makes destin the log row of statistic which of s, of bank (its bank cell, "CH1 mean") at
// time: the sample cells unset, curves the curves gathered, each column of a slot its
// statistic where known (the count row: each value's own count).
void start_statistics_row(const local_clock *time, const char *bank, const curve_statistics *s,
                          statistic which, log_row *destin);
