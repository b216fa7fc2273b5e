// fuzz_measure.cpp - any samples, any count, any gate and any settings, measured, put into
// cells and into a log row, and checked against what must hold of every measurement.
//
// Input:
//   byte 0     bit 0: the gate (whole record, between the cursors); bits 7-1: the volts
//              row (mod 14; 13: no row decoded, 0 V/div)
//   byte 1     the seconds row (mod 28; 27: no row decoded, 0 s/div)
//   bytes 2-5  p1 and p2, two big-endian 16-bit signed numbers, in any order
//   bytes 6-7  sample_count, big-endian, mod 750
//   bytes 8-   wave_data as received: any characters, NULs after the input's end
//
// The gated samples are measured twice: as the bank holds them, and as an average's
// fractional codes (the mean of each sample and the two after it, with a flag where any
// of the three lay on a rail). The whole codes are also measured against the fractional
// ones as a pair, and the fractional ones against themselves.
//
// Checked: the gate lies within the curve's samples, or holds none and nothing is
// determined; every value determined is finite; Min <= Base <= Top <= Max, Pk-Pk = Max -
// Min, Amplitude = Top - Base, RMS >= |Mean|, Period > 0 and Frequency its inverse, Rise,
// Fall, both widths and Duty >= 0 where determined; clipped exactly where a sample (or
// its flag) lies on code 0 or 255; every cell is exactly seven characters of the cell's
// own alphabet (never "nan" or "inf"); the log row is one line of 19 cells, each empty or
// a number that reads back to the value. Of a pair: every value finite, the correlation
// within [-1, 1], the lag within half the samples, the delay within half the reference's
// period (and only where it has one); a curve against itself a delay of 0 and a
// correlation of 1. The gate's samples' sine figures: none without a fit, the volts and
// the frequency with it when their scale is known, each finite, A >= 0, the frequency
// between 0 and half the sample rate, the phase in (-180, 180], THD >= 0, the row seven
// cells; their spectra in both windows finite and >= 0 in every bin; their phase and gain
// against themselves 0 degrees and 1.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzz_support.h"
#include "measure/measure.h"

static waveform bank;
static double codes[trace_samples];       // the gated samples
static double mean_codes[trace_samples];  // an average's codes made of them
static bool flags[trace_samples];         // which of those an averaged curve had on a rail

static int byte_at(const uint8_t *data, size_t size, size_t i) {
    return i < size ? data[i] : 0;
}

static void require_cell(const measure_value &v, bool percent) {
    char cell[measure_cell_size];
    std::memset(cell, 'x', sizeof cell);
    measure_cell(&v, percent, cell);
    require(std::strlen(cell) == 7, "a cell is not seven characters");
    for (int i = 0; i < 7; i++) {
        require(std::strchr("0123456789.- pnumkM", cell[i]) != nullptr,
                "a cell holds a character of no number");
    }
    require(cell[6] == ' ', "a cell's seventh column is not a space");
    require(!v.known || v.value == 0 || std::strcmp(cell, " 0.00  ") != 0 || percent,
            "a value not zero reads as zero");
}

// Both versions of the log row: one line, a cell for each value, empty where undetermined;
// version 1's read back to the value exactly, version 2's are its 9 significant digits, then
// curves 1 and the columns still empty.
static void require_log_row(const measurement &m) {
    const local_clock at = {2026, 12, 24, 14, 3, 7, 512, 60};
    log_row r;
    start_log_row(&at, "REF3", &m, &r);
    set_log_cell(&r, column_curves, 1);
    for (int version : {1, 2}) {
        char row[log_row_size];
        int length = log_row_text(&r, version, row);
        require(length > 0 && length == int(std::strlen(row)) && row[length - 1] == '\n',
                "the log row is not one line");
        require(std::strchr(row, '\n') == row + length - 1, "the log row holds a line feed inside");
        const char *p = row;
        for (int comma = 0; comma < 4; comma++) {
            p = std::strchr(p, ',');
            require(p != nullptr, "the log row lacks its first columns");
            p++;
        }
        for (const measure_value &v : m.values) {
            const char *end = std::strpbrk(p, ",\n");
            require(end != nullptr, "the log row lacks a value's cell");
            if (v.known) {
                char *parsed = nullptr;
                double back = std::strtod(p, &parsed);
                require(parsed == end, "a value's cell is no number");
                if (version == 1) {
                    require(back == v.value, "a value does not read back");
                } else {
                    char nine[32];
                    int n = std::snprintf(nine, sizeof nine, "%.9g", v.value);
                    require(n == int(end - p) && std::memcmp(nine, p, size_t(n)) == 0,
                            "a value is not its 9 significant digits");
                }
            } else {
                require(end == p, "an undetermined value has a cell");
            }
            p = end + 1;
        }
        // Version 2: curves 1, the columns nobody set empty, clipped as measured.
        const char *rest = version == 1 ? ""
                           : m.clipped  ? "1,,,,,,,,,,,,,,1\n"
                                        : "1,,,,,,,,,,,,,,0\n";
        require(std::strcmp(p, rest) == 0, "the log row's cells after the values are not as set");
    }
}

static void require_sine(const measurement &m) {
    static double codes[trace_samples], volts[trace_samples], bins[trace_samples / 2 + 1];
    const int n = m.first_sample < 0 ? 0 : m.last_sample - m.first_sample + 1;
    sample_codes(&bank, m.first_sample < 0 ? 0 : m.first_sample, n, codes);
    for (int k = 0; k < n; k++) {
        volts[k] = (codes[k] - zero_line) / 30.0;
    }
    const double volts_per_code = exact_volts_per_division(&bank) / counts_per_division;
    const double seconds_per_sample = exact_seconds_per_division(&bank) / samples_per_division;
    sine_figures f;
    std::memset(&f, 0x55, sizeof f);
    measure_sine(codes, n, m.first_sample, volts_per_code, seconds_per_sample, &f);
    const measure_value *v = f.values;
    const bool fitted = v[sine_phase].known;
    // The phase stands for the fit; the volts need a volts row, the frequency a time base;
    // SINAD and ENOB need a residual (an exact sine has none), THD its harmonics' fit.
    require(v[sine_amplitude].known == (fitted && volts_per_code > 0) &&
                v[sine_offset].known == v[sine_amplitude].known &&
                v[sine_frequency].known == (fitted && seconds_per_sample > 0),
            "a scaled sine figure determined against its scale");
    for (int i = 0; i < sine_item_count; i++) {
        require(!v[i].known || fitted, "a sine figure determined without a fit");
        require(!v[i].known || std::isfinite(v[i].value), "a sine figure is not finite");
        require(v[i].known || v[i].value == 0, "an undetermined sine figure is not 0");
    }
    require(fitted == (f.omega > 0), "a fitted omega without figures, or none with");
    require(!fitted || f.omega < M_PI, "a fitted frequency at or past half the sample rate");
    require(!v[sine_amplitude].known || v[sine_amplitude].value >= 0, "Ampl below 0");
    require(!fitted || (v[sine_phase].value > -180 && v[sine_phase].value <= 180),
            "Phase out of (-180, 180]");
    require(!v[sine_thd].known || v[sine_thd].value >= 0, "THD below 0");
    char row[sine_row_size];
    std::memset(row, 'x', sizeof row);
    sine_row_text(&f, row);
    require(std::strlen(row) == sine_row_size - 1, "the Sine row is not seven cells");

    for (spectrum_window window : {window_flat_top, window_hann}) {
        const int written = amplitude_spectrum(volts, n, window, bins);
        require(written == spectrum_bins(n), "a spectrum of other than n / 2 + 1 bins");
        for (int k = 0; k < written; k++) {
            require(std::isfinite(bins[k]) && bins[k] >= 0, "a bin below 0 or not finite");
        }
    }
    pair_sine p;
    measure_pair_sine(codes, volts_per_code, codes, volts_per_code, n, m.first_sample, &p);
    require(p.phase.known == fitted, "a bank's phase against itself not determined as its own");
    require(!p.phase.known || std::fabs(p.phase.value) < 1e-6,
            "a bank is out of phase with itself");
    require(!p.gain.known || std::fabs(p.gain.value - 1) < 1e-9, "a bank's gain over itself not 1");
}

// What must hold of every measurement.
static void require_measurement(const measurement &m) {
    const measure_value *v = m.values;
    for (int i = 0; i < measure_item_count; i++) {
        require(!v[i].known || std::isfinite(v[i].value), "a value is not finite");
        require(v[i].known || v[i].value == 0, "an undetermined value is not 0");
    }
    if (v[measure_max].known) {
        require(v[measure_min].value <= v[measure_base].value &&
                    v[measure_base].value <= v[measure_top].value &&
                    v[measure_top].value <= v[measure_max].value,
                "not Min <= Base <= Top <= Max");
        require(v[measure_pk_pk].value == v[measure_max].value - v[measure_min].value,
                "Pk-Pk is not Max - Min");
        require(v[measure_amplitude].value == v[measure_top].value - v[measure_base].value,
                "Amplitude is not Top - Base");
        require(v[measure_rms].value >= std::fabs(v[measure_mean].value), "RMS below |Mean|");
    }
    if (v[measure_period].known) {
        require(v[measure_period].value > 0, "Period not above 0");
        require(
            v[measure_frequency].known && v[measure_frequency].value == 1 / v[measure_period].value,
            "Frequency is not 1 / Period");
    }
    for (measure_item item : {measure_rise, measure_fall, measure_pos_width, measure_neg_width}) {
        require(!v[item].known || v[item].value >= 0, "a time below 0");
    }
    require(!v[measure_duty].known || v[measure_duty].value >= 0, "Duty below 0");

    for (int i = 0; i < measure_item_count; i++) {
        require_cell(v[i], i == measure_duty);
    }
    require_log_row(m);
}

// What must hold of a pair measured over count samples, reference being the reference's
// own measurement over them.
static void require_pair(const pair_measurement &p, const measurement &reference, int count,
                         double seconds_per_division) {
    for (const measure_value &v : p.values) {
        require(!v.known || std::isfinite(v.value), "a pair value is not finite");
        require(v.known || v.value == 0, "an undetermined pair value is not 0");
        require_cell(v, false);
        require_cell(v, true);
    }
    const double dt_s = seconds_per_division / samples_per_division;
    const measure_value &delay = p.values[pair_delay], &lag = p.values[pair_lag];
    const measure_value &rho = p.values[pair_correlation];
    require(!rho.known || (rho.value >= -1 && rho.value <= 1), "a correlation outside [-1, 1]");
    require(!lag.known || std::fabs(lag.value) <= (count / 2 + 0.5) * dt_s * (1 + 1e-12),
            "a lag beyond half the samples");
    require(!delay.known || reference.values[measure_period].known,
            "a delay from a reference without a period");
    require(!delay.known ||
                std::fabs(delay.value) <= reference.values[measure_period].value / 2 * (1 + 1e-9),
            "a delay beyond half the reference's period");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const signed char gate = static_cast<signed char>(byte_at(data, size, 0) & 1);
    std::memset(&bank, 0, sizeof bank);
    bank.valid = 1;
    // A row of each table as the decoder writes it, or no row (0) as on a first decode.
    const int volts = (byte_at(data, size, 0) >> 1) % (volts_rows + 1);
    const int seconds = byte_at(data, size, 1) % (seconds_rows + 1);
    bank.volts_number = volts < volts_rows ? volts_table[volts].number : 0;
    bank.seconds_number = seconds < seconds_rows ? seconds_table[seconds].number : 0;
    const int p1 = int16_t(byte_at(data, size, 2) << 8 | byte_at(data, size, 3));
    const int p2 = int16_t(byte_at(data, size, 4) << 8 | byte_at(data, size, 5));
    bank.sample_count = short((byte_at(data, size, 6) << 8 | byte_at(data, size, 7)) % 750);
    if (size > 8) {
        size_t n = size - 8 < sizeof bank.wave_data ? size - 8 : sizeof bank.wave_data;
        std::memcpy(bank.wave_data, data + 8, n);
    }
    set_sample_values(&bank);  // the values every reader reads, as a decode sets them

    measurement m;
    std::memset(&m, 0x55, sizeof m);
    measure_bank(&bank, gate, p1, p2, &m);

    const int count = curve_samples(&bank);
    if (m.first_sample < 0) {
        require(m.last_sample == -1, "an empty gate with a last sample");
        for (int i = 0; i < measure_item_count; i++) {
            require(!m.values[i].known, "a value determined over no sample");
        }
    } else {
        require(m.first_sample <= m.last_sample && m.last_sample < count,
                "the gate runs past the curve");
    }
    const int n = m.first_sample < 0 ? 0 : m.last_sample - m.first_sample + 1;
    sample_codes(&bank, m.first_sample < 0 ? 0 : m.first_sample, n, codes);
    bool on_a_rail = false;
    for (int k = 0; k < n; k++) {
        on_a_rail = on_a_rail || codes[k] == 0 || codes[k] == 255;
    }
    require(m.clipped == on_a_rail, "clipped is not whether a gated sample is 0 or 255");
    require_measurement(m);
    require_sine(m);

    // An average's codes: thirds, which no double holds exactly.
    bool any_flag = false;
    for (int k = 0; k < n; k++) {
        const int a = int(codes[k]), b = int(codes[(k + 1) % n]), c = int(codes[(k + 2) % n]);
        mean_codes[k] = (a + b + c) / 3.0;
        flags[k] = a == 0 || a == 255 || b == 0 || b == 255 || c == 0 || c == 255;
        any_flag = any_flag || flags[k];
    }
    measurement f;
    std::memset(&f, 0x55, sizeof f);
    measure_samples(mean_codes, flags, n, exact_volts_per_division(&bank),
                    exact_seconds_per_division(&bank), &f);
    require(f.clipped == any_flag, "an average's clipped is not whether a flag is set");
    require_measurement(f);

    // The pair: the whole codes as the reference, the average cut shorter by up to 63; over
    // at most 96 samples, as the lag's search takes a time that grows with their square.
    const int longer = n < 96 ? n : 96;
    const int shorter = longer - (p1 & 63) > 0 ? longer - (p1 & 63) : 0;
    const int both = shorter < longer ? shorter : longer;
    const double spd = exact_seconds_per_division(&bank);
    pair_measurement p;
    std::memset(&p, 0x55, sizeof p);
    measure_pair(codes, longer, mean_codes, shorter, spd, &p);
    measurement reference;
    measure_samples(codes, nullptr, both, 1, spd, &reference);
    require_pair(p, reference, both, spd);

    measure_pair(mean_codes, longer, mean_codes, longer, spd, &p);
    require(!p.values[pair_delay].known || p.values[pair_delay].value == 0,
            "a curve against itself has a delay");
    require(!p.values[pair_correlation].known ||
                std::fabs(p.values[pair_correlation].value - 1) < 1e-12,
            "a curve against itself does not correlate to 1");
    return 0;
}
