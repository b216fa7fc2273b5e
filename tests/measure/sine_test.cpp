// The amplitude spectrum, the sine fit and its figures, and a bank's phase and gain against
// a reference, on curves made as a reply carries them: 512 codes 0..255, rounded, 128 the
// zero line. At 0.5 V/div a code is 1/60 V, so 1 V peak is 60 codes; at 1 ms/div a sample
// is 20 us. A record of c cycles puts the sine on bin c of the spectrum.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "measure/measure.h"

static const double volts_per_code = 0.5 / 30;
static const double seconds_per_sample = 1e-3 / 50;
static const int record = 512;

// A curve: amplitude codes peak at cycles per record, its phase at sample 0, a third
// harmonic of third_percent of it (in phase), offset codes above the zero line, Gaussian
// noise of noise_rms codes added before the codes are rounded and kept within 0..255.
struct curve_shape {
    double cycles;
    double amplitude;
    double phase_deg = 0;
    double third_percent = 0;
    double noise_rms = 0;
    double offset = 0;
    unsigned seed = 1;
};

static std::vector<double> curve(const curve_shape &s, int n = record) {
    std::mt19937 random(s.seed);
    std::normal_distribution<double> noise(0, s.noise_rms > 0 ? s.noise_rms : 1);
    std::vector<double> codes(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) {
        const double x = 2 * M_PI * s.cycles * k / record + s.phase_deg * M_PI / 180;
        double v = 128 + s.offset + s.amplitude * std::cos(x) +
                   s.amplitude * s.third_percent / 100 * std::cos(3 * x);
        if (s.noise_rms > 0) {
            v += noise(random);
        }
        v = std::round(v);
        codes[size_t(k)] = v < 0 ? 0 : v > 255 ? 255 : v;
    }
    return codes;
}

static std::vector<double> volts_of(const std::vector<double> &codes) {
    std::vector<double> volts;
    for (double c : codes) {
        volts.push_back((c - 128) * volts_per_code);
    }
    return volts;
}

static double peak_dbv(const std::vector<double> &codes, spectrum_window window) {
    std::vector<double> volts = volts_of(codes);
    std::vector<double> bins(size_t(spectrum_bins(int(volts.size()))));
    EXPECT_EQ(amplitude_spectrum(volts.data(), int(volts.size()), window, bins.data()),
              int(bins.size()));
    double peak = 0;
    for (double b : bins) {
        peak = b > peak ? b : peak;
    }
    return level_dbv(peak);
}

// ---------------------------------------------------------------- spectrum

// A level the spectrum must read exactly (to rounding): a sine on a bin its rms, a constant
// its volts at 0 Hz, samples alternating +-v at half the sample rate v, in either window.
TEST(Spectrum, reads_a_level_on_its_bin_in_either_window) {
    struct level_case {
        const char *name;
        int n;
        int bin;
        double (*sample)(int m, int n);
        double level;
    };
    static const level_case cases[] = {
        {"sine on bin 20", 512, 20, [](int m, int n) { return std::cos(2 * M_PI * 20 * m / n); },
         std::sqrt(0.5)},
        {"sine on bin 7 of 509", 509, 7,
         [](int m, int n) { return 2 * std::sin(2 * M_PI * 7 * m / n + 1); }, std::sqrt(2.0)},
        {"constant", 100, 0, [](int, int) { return -0.25; }, 0.25},
        {"half the rate", 64, 32, [](int m, int) { return m % 2 ? -0.5 : 0.5; }, 0.5},
    };
    for (const level_case &c : cases) {
        std::vector<double> samples;
        for (int m = 0; m < c.n; m++) {
            samples.push_back(c.sample(m, c.n));
        }
        for (spectrum_window window : {window_flat_top, window_hann}) {
            std::vector<double> bins(size_t(c.n / 2 + 1));
            ASSERT_EQ(amplitude_spectrum(samples.data(), c.n, window, bins.data()), c.n / 2 + 1);
            EXPECT_NEAR(bins[size_t(c.bin)], c.level, 1e-12) << c.name << " window " << int(window);
        }
    }
}

TEST(Spectrum, refuses_lengths_it_cannot_take_and_writes_zero_volts_as_minus_400) {
    double samples[2] = {1, 1}, bins[2] = {-1, -1};
    EXPECT_EQ(spectrum_bins(1), 0);
    EXPECT_EQ(amplitude_spectrum(samples, 1, window_hann, bins), 0);
    EXPECT_EQ(bins[0], -1);  // nothing written
    EXPECT_EQ(spectrum_bins(spectrum_most_samples + 1), 0);
    EXPECT_EQ(spectrum_bins(2), 2);
    EXPECT_EQ(spectrum_bins(spectrum_most_samples), spectrum_most_samples / 2 + 1);
    EXPECT_EQ(level_dbv(0), -400);
    EXPECT_NEAR(level_dbv(std::sqrt(0.5)), -3.0103, 1e-4);
}

// ---------------------------------------------------------------- the table of cases

// NaN: not checked.
struct sine_case {
    const char *name;
    std::vector<double> codes;
    double flat_top_dbv, hann_dbv, level_tolerance;
    double cycles, cycles_tolerance;  // the fitted frequency in cycles a record
    double thd, thd_tolerance;
    double enob, enob_tolerance;
    bool determined;
};

static const double unchecked = NAN;

static std::vector<double> with_one_clipped_sample(std::vector<double> codes, double code) {
    codes[300] = code;
    return codes;
}

// clang-format off
static const sine_case sine_cases[] = {
    {"20.0 cycles, 1 V peak", curve({20.0, 60, 30}),
     -3.01, unchecked, 0.05, 20.0, 0.002, unchecked, 0, unchecked, 0, true},
    {"20.5 cycles, 1 V peak", curve({20.5, 60, -50}),
     -3.02, -4.43, 0.05, 20.5, 0.002, unchecked, 0, unchecked, 0, true},
    {"5.3 cycles with a 1 % third harmonic", curve({5.3, 100, 10, 1.0}),
     unchecked, unchecked, 0, 5.3, 0.002, 1.00, 0.05, unchecked, 0, true},
    {"5.3 cycles, 120 codes, quantised alone", curve({5.3, 120, 72}),
     unchecked, unchecked, 0, 5.3, 0.002, unchecked, 0, 8.0, 0.1, true},
    {"5.3 cycles, 120 codes, 0.5 counts of noise", curve({5.3, 120, 72, 0, 0.5}),
     unchecked, unchecked, 0, 5.3, 0.002, unchecked, 0, 7.0, 0.15, true},
    {"1.6 cycles", curve({1.6, 100, -120}),
     unchecked, unchecked, 0, 1.6, 0.002, unchecked, 0, unchecked, 0, true},
    {"clipped at both ends", curve({5.3, 140}),
     unchecked, unchecked, 0, unchecked, 0, unchecked, 0, unchecked, 0, false},
    {"one sample at 255", with_one_clipped_sample(curve({5.3, 100}), 255),
     unchecked, unchecked, 0, unchecked, 0, unchecked, 0, unchecked, 0, false},
    {"one sample at 0", with_one_clipped_sample(curve({5.3, 100}), 0),
     unchecked, unchecked, 0, unchecked, 0, unchecked, 0, unchecked, 0, false},
    {"0.6 cycles", curve({0.6, 100, 20}),
     unchecked, unchecked, 0, unchecked, 0, unchecked, 0, unchecked, 0, false},
    {"15 samples", curve({5.3, 100}, 15),
     unchecked, unchecked, 0, unchecked, 0, unchecked, 0, unchecked, 0, false},
    {"a flat line", curve({5.3, 0}),
     unchecked, unchecked, 0, unchecked, 0, unchecked, 0, unchecked, 0, false},
};
// clang-format on

TEST(SineFigures, table_of_cases) {
    for (const sine_case &c : sine_cases) {
        const int n = int(c.codes.size());
        if (!std::isnan(c.flat_top_dbv)) {
            EXPECT_NEAR(peak_dbv(c.codes, window_flat_top), c.flat_top_dbv, c.level_tolerance)
                << c.name;
        }
        if (!std::isnan(c.hann_dbv)) {
            EXPECT_NEAR(peak_dbv(c.codes, window_hann), c.hann_dbv, 0.1) << c.name;
        }
        sine_figures f;
        measure_sine(c.codes.data(), n, 0, volts_per_code, seconds_per_sample, &f);
        if (!c.determined) {
            char row[sine_row_size];
            sine_row_text(&f, row);
            EXPECT_STREQ(row, "   ---    ---    ---    ---    ---    ---    --- ") << c.name;
            continue;
        }
        for (int i = 0; i < sine_item_count; i++) {
            EXPECT_TRUE(f.values[i].known) << c.name << ": figure " << i;
        }
        // cycles a record = f x the record's time
        const double cycles = f.values[sine_frequency].value * record * seconds_per_sample;
        EXPECT_NEAR(cycles, c.cycles, c.cycles_tolerance) << c.name;
        if (!std::isnan(c.thd)) {
            EXPECT_NEAR(f.values[sine_thd].value, c.thd, c.thd_tolerance) << c.name;
        }
        if (!std::isnan(c.enob)) {
            EXPECT_NEAR(f.values[sine_enob].value, c.enob, c.enob_tolerance) << c.name;
        }
    }
}

// ---------------------------------------------------------------- the fit itself

// An exact sine, not rounded: every parameter comes back to rounding, and the phase is the
// one at the record's first sample whichever samples the gate takes.
TEST(FitSine, recovers_an_exact_sine_with_its_phase_at_the_records_start) {
    const double omega = 2 * M_PI * 7.37 / record, phase = -151.2;
    std::vector<double> y;
    for (int k = 0; k < record; k++) {
        y.push_back(3.5 + 42.25 * std::cos(omega * k + phase * M_PI / 180));
    }
    for (int first : {0, 37, 200}) {
        sine_fit fit;
        const int n = record - first - 50;
        ASSERT_TRUE(fit_sine(&y[size_t(first)], n, first, &fit)) << first;
        EXPECT_NEAR(fit.omega, omega, omega * 1e-11) << first;
        EXPECT_NEAR(fit.amplitude, 42.25, 1e-9) << first;
        EXPECT_NEAR(fit.offset, 3.5, 1e-9) << first;
        EXPECT_NEAR(fit.phase_deg, phase, 1e-8) << first;
        EXPECT_LT(fit.nad, 1e-9) << first;
        EXPECT_LE(fit.iterations, 30);

        sine_fit three;
        ASSERT_TRUE(fit_sine_at(&y[size_t(first)], n, first, omega, &three));
        EXPECT_NEAR(three.phase_deg, phase, 1e-8) << first;
        EXPECT_NEAR(three.amplitude, 42.25, 1e-9) << first;
    }
}

// The phase wraps into (-180, 180]: a cosine starting at its trough reads +180, never -180.
TEST(FitSine, phase_of_a_trough_reads_plus_180) {
    std::vector<double> y;
    for (int k = 0; k < 64; k++) {
        y.push_back(-std::cos(2 * M_PI * 4 * k / 64));
    }
    sine_fit fit;
    ASSERT_TRUE(fit_sine_at(y.data(), 64, 0, 2 * M_PI * 4 / 64, &fit));
    EXPECT_NEAR(fit.phase_deg, 180, 1e-9);
    EXPECT_GT(fit.phase_deg, 0);
}

// Near the bound a least-squares fit reaches: 200 noisy records of 5.3 cycles, 100 codes
// peak, 0.3 counts of noise, the rms error of f below 3e-4 of a bin (a cycle a record).
TEST(FitSine, frequency_within_three_ten_thousandths_of_a_bin_over_200_seeds) {
    std::mt19937 phases(7);
    std::uniform_real_distribution<double> phase(-180, 180);
    double squares = 0;
    for (unsigned seed = 1; seed <= 200; seed++) {
        std::vector<double> codes = curve({5.3, 100, phase(phases), 0, 0.3, 0, seed});
        sine_fit fit;
        ASSERT_TRUE(fit_sine(codes.data(), record, 0, &fit)) << seed;
        const double error = fit.omega * record / (2 * M_PI) - 5.3;
        squares += error * error;
    }
    const double rms = std::sqrt(squares / 200);
    EXPECT_LT(rms, 3e-4);
    RecordProperty("rms_error_bins", std::to_string(rms));
}

// Harmonics read at their own frequencies, all in one fit with the fundamental, so that
// the fundamental's leakage stays out of them on a record of no whole number of cycles;
// only the harmonics below half the sample rate count.
TEST(FitSine, distortion_of_the_harmonics_below_half_the_sample_rate) {
    struct thd_case {
        double cycles;  // of 100 samples
        double second, third, fourth;
        double thd;
    };
    static const thd_case cases[] = {
        {2.7, 0, 0.1, 0.05, std::sqrt(1.25)},  // 1 % and 0.5 %
        {20.3, 0.2, 0, 0, 2.0},                // 2nd at 40.6 cycles; 3rd and 4th past 50
        {30.0, 0, 0, 0, 0},                    // no harmonic below half the rate
    };
    for (const thd_case &c : cases) {
        std::vector<double> y;
        for (int k = 0; k < 100; k++) {
            const double x = 2 * M_PI * c.cycles * k / 100;
            y.push_back(10 * std::cos(x) + c.second * std::cos(2 * x + 1) +
                        c.third * std::sin(3 * x) + c.fourth * std::cos(4 * x - 2));
        }
        double thd = -1;
        ASSERT_TRUE(harmonic_distortion(y.data(), 100, 2 * M_PI * c.cycles / 100, 10, &thd));
        EXPECT_NEAR(thd, c.thd, 1e-9) << c.cycles;
    }
}

// ---------------------------------------------------------------- cells

TEST(SineFigures, cells_prefixed_and_plain) {
    sine_figures f = {};
    const double values[sine_item_count] = {1234.5, 1.0, -0.0123, -37.3, 49.94, 7.981, 0.5};
    for (int i = 0; i < sine_item_count; i++) {
        f.values[i] = {values[i], true};
    }
    char row[sine_row_size];
    sine_row_text(&f, row);
    EXPECT_STREQ(row, " 1.23k  1.00  -12.3m -37.3   49.9   7.98   0.50  ");
    f.values[sine_phase] = {180, true};
    f.values[sine_thd] = {12.34, true};
    char cell[measure_cell_size];
    sine_cell(&f, sine_phase, cell);
    EXPECT_STREQ(cell, "  180  ");
    sine_cell(&f, sine_thd, cell);
    EXPECT_STREQ(cell, " 12.3  ");
}

// ---------------------------------------------------------------- pair

struct pair_case {
    const char *name;
    curve_shape other;
    double other_volts_per_code;
    double phase, gain, db;  // NaN: not checked
    bool determined;
};

static const curve_shape reference_shape = {5.3, 100, 25};

// clang-format off
static const pair_case pair_cases[] = {
    {"37.3 degrees behind", {5.3, 80, 25 - 37.3}, volts_per_code, -37.3, 0.8, unchecked, true},
    {"inverted", {5.3, 100, 25 + 180}, volts_per_code, 180, 1.0, 0, true},
    {"0.3 x the amplitude", {5.3, 30, 25}, volts_per_code, 0, 0.3, -10.46, true},
    {"2 V/div against 0.5", {5.3, 50, 25 + 90}, 2.0 / 30, 90, 2.0, unchecked, true},
    {"clipped", {5.3, 140, 25}, volts_per_code, unchecked, unchecked, unchecked, false},
};
// clang-format on

TEST(PairSine, table_of_cases) {
    const std::vector<double> reference = curve(reference_shape);
    for (const pair_case &c : pair_cases) {
        const std::vector<double> other = curve(c.other);
        pair_sine p;
        measure_pair_sine(reference.data(), volts_per_code, other.data(), c.other_volts_per_code,
                          record, 0, &p);
        EXPECT_EQ(p.phase.known, c.determined) << c.name;
        EXPECT_EQ(p.gain.known, c.determined) << c.name;
        EXPECT_EQ(p.gain_db.known, c.determined) << c.name;
        if (!c.determined) {
            continue;
        }
        if (!std::isnan(c.phase)) {
            // +-180 are one phase: compare the wrapped difference.
            EXPECT_NEAR(std::remainder(p.phase.value - c.phase, 360), 0, 0.1) << c.name;
            EXPECT_GT(p.phase.value, -180) << c.name;
            EXPECT_LE(p.phase.value, 180) << c.name;
        }
        if (!std::isnan(c.gain)) {
            EXPECT_NEAR(p.gain.value, c.gain, c.gain * 1e-3) << c.name;
        }
        EXPECT_NEAR(p.gain_db.value, 20 * std::log10(p.gain.value), 1e-9) << c.name;
        if (!std::isnan(c.db)) {
            EXPECT_NEAR(p.gain_db.value, c.db, 0.05) << c.name;
        }
    }
    // A reference of 0.6 cycles has no frequency to fit the other bank at.
    const std::vector<double> short_reference = curve({0.6, 100});
    pair_sine p;
    measure_pair_sine(short_reference.data(), volts_per_code, reference.data(), volts_per_code,
                      record, 0, &p);
    EXPECT_FALSE(p.phase.known || p.gain.known || p.gain_db.known);
}

// 200 seeds of two noisy sines 37.3 degrees apart, 100 codes peak, 0.3 counts of noise:
// the phase error's standard deviation below 0.05 degrees.
TEST(PairSine, phase_deviation_below_five_hundredths_of_a_degree_over_200_seeds) {
    double sum = 0, squares = 0;
    for (unsigned seed = 1; seed <= 200; seed++) {
        const double start = seed * 1.7;
        const std::vector<double> reference = curve({5.3, 100, start, 0, 0.3, 0, seed});
        const std::vector<double> other = curve({5.3, 100, start - 37.3, 0, 0.3, 0, seed + 1000});
        pair_sine p;
        measure_pair_sine(reference.data(), volts_per_code, other.data(), volts_per_code, record, 0,
                          &p);
        ASSERT_TRUE(p.phase.known) << seed;
        const double error = p.phase.value + 37.3;
        sum += error;
        squares += error * error;
    }
    const double mean = sum / 200;
    const double deviation = std::sqrt(squares / 200 - mean * mean);
    EXPECT_LT(deviation, 0.05);
    EXPECT_NEAR(mean, 0, 0.05);
    RecordProperty("phase_sd_deg", std::to_string(deviation));
}
