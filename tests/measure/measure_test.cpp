// The measurements against answers worked out by hand, the gate, the cells and the log row.
//
// Codes are given as runs (code, how many); with 1 V/div a code c is (c - 128) / 30 V,
// and with 1 ms/div one sample is 20 us. Instants below are in samples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "measure/measure.h"
#include "test_support.h"

using runs = std::vector<std::pair<int, int>>;

static std::vector<double> codes_of(const runs &r, int times = 1) {
    std::vector<double> codes;
    for (int t = 0; t < times; t++) {
        for (const auto &[code, count] : r) {
            codes.insert(codes.end(), size_t(count), double(code));
        }
    }
    return codes;
}

// A value expected; every item not listed must be unknown.
struct want_value {
    measure_item item;
    double value;
};

struct measure_case {
    const char *name;
    std::vector<double> codes;
    double volts_per_division;
    double seconds_per_division;
    std::vector<want_value> want;
};

static const char *const item_names[measure_item_count] = {
    "max", "min",    "pk_pk", "mean", "rms",  "top",  "base", "amplitude",
    "f",   "period", "rise",  "fall", "+wid", "-wid", "duty"};

static void expect_values(const measurement &got, const std::vector<want_value> &want,
                          const char *name) {
    bool listed[measure_item_count] = {};
    for (const want_value &w : want) {
        listed[w.item] = true;
        const measure_value &v = got.values[w.item];
        EXPECT_TRUE(v.known) << name << ": " << item_names[w.item] << " not determined";
        if (v.known) {
            double tolerance = w.value == 0 ? 1e-300 : std::fabs(w.value) * 1e-12;
            EXPECT_NEAR(v.value, w.value, tolerance) << name << ": " << item_names[w.item];
        }
    }
    for (int i = 0; i < measure_item_count; i++) {
        if (!listed[i]) {
            EXPECT_FALSE(got.values[i].known)
                << name << ": " << item_names[i] << " = " << got.values[i].value;
        }
    }
}

static const double us20 = 20e-6;  // one sample at 1 ms/div

// clang-format off
static const measure_case cases[] = {
    // 98 x9, 128, 158 x9, 128, five times: levels 104 / 128 / 152. Each rising transition
    // spans samples 8..10 of its period (L10 at 8.2, L50 at 9, L90 at 9.8), each falling one
    // 18..20 (L90 at 18.2, L50 at 19, L10 at 19.8). Five rising (t50 9 .. 89), four falling.
    {"square_50_percent", codes_of({{98, 9}, {128, 1}, {158, 9}, {128, 1}}, 5), 1, 1e-3,
     {{measure_max, 1}, {measure_min, -1}, {measure_pk_pk, 2}, {measure_mean, 0},
      {measure_rms, std::sqrt(0.9)}, {measure_top, 1}, {measure_base, -1}, {measure_amplitude, 2},
      {measure_period, 20 * us20}, {measure_frequency, 1 / (20 * us20)},
      {measure_rise, 1.6 * us20}, {measure_fall, 1.6 * us20},
      {measure_pos_width, 10 * us20}, {measure_neg_width, 10 * us20}, {measure_duty, 50}}},
    // 98 x14, 128, 158 x4, 128, four times, at 0.2 V/div and 5 us/div (100 ns a sample):
    // rising t50 at 14 + 20p, falling at 19 + 20p (three of them).
    {"square_25_percent", codes_of({{98, 14}, {128, 1}, {158, 4}, {128, 1}}, 4), 0.2, 5e-6,
     {{measure_max, 0.2}, {measure_min, -0.2}, {measure_pk_pk, 0.4}, {measure_mean, -0.1},
      {measure_rms, 0.2 * std::sqrt(0.9)}, {measure_top, 0.2}, {measure_base, -0.2},
      {measure_amplitude, 0.4}, {measure_period, 2e-6}, {measure_frequency, 5e5},
      {measure_rise, 1.6e-7}, {measure_fall, 1.6e-7}, {measure_pos_width, 5e-7},
      {measure_neg_width, 1.5e-6}, {measure_duty, 25}}},
    // 128 + 60 sin(2 pi k / 8), rounded: 128 170 188 170 128 86 68 86, four periods. Base is
    // 86 (a tie with 128, farther from the midpoint 128), Top 170: levels 94.4 / 128 / 161.6.
    // Falling over 3..5 (L90 3.2, L50 4, L10 4.8), rising over 7..9 (7.2, 8, 8.8); the first
    // high sample is 1, so four falling (t50 4 + 8p) and three rising (t50 8 + 8p).
    {"sine", codes_of({{128, 1}, {170, 1}, {188, 1}, {170, 1}, {128, 1}, {86, 1}, {68, 1}, {86, 1}}, 4),
     1, 1e-3,
     {{measure_max, 2}, {measure_min, -2}, {measure_pk_pk, 4}, {measure_mean, 0},
      {measure_rms, std::sqrt(1782.0) / 30}, {measure_top, 1.4}, {measure_base, -1.4},
      {measure_amplitude, 2.8}, {measure_period, 8 * us20}, {measure_frequency, 1 / (8 * us20)},
      {measure_rise, 1.6 * us20}, {measure_fall, 1.6 * us20}, {measure_pos_width, 4 * us20},
      {measure_neg_width, 4 * us20}, {measure_duty, 50}}},
    // 73, 83 .. 183 up in steps of 10, 173 .. 83 down, three periods of 22, at 2 V/div and
    // 0.1 s/div (2 ms a sample). The modes are ties, 83 and 173, but each of them holds 2
    // of its side's 11 samples with its neighbours, less than a fifth: the levels fall back
    // to Min 73 and Max 183, 84 / 128 / 172. Rising over 1..10 (L10 1.1, L50 5.5, L90 9.9),
    // falling over 12..21 (L90 12.1, L50 16.5, L10 20.9).
    {"triangle",
     codes_of({{73, 1}, {83, 1}, {93, 1}, {103, 1}, {113, 1}, {123, 1}, {133, 1}, {143, 1},
               {153, 1}, {163, 1}, {173, 1}, {183, 1}, {173, 1}, {163, 1}, {153, 1}, {143, 1},
               {133, 1}, {123, 1}, {113, 1}, {103, 1}, {93, 1}, {83, 1}}, 3),
     2, 0.1,
     {{measure_max, 11.0 / 3}, {measure_min, -11.0 / 3}, {measure_pk_pk, 22.0 / 3},
      {measure_mean, 0}, {measure_rms, std::sqrt(1025.0) / 15}, {measure_top, 11.0 / 3},
      {measure_base, -11.0 / 3}, {measure_amplitude, 22.0 / 3}, {measure_period, 0.044},
      {measure_frequency, 1 / 0.044}, {measure_rise, 0.0176}, {measure_fall, 0.0176},
      {measure_pos_width, 0.022}, {measure_neg_width, 0.022}, {measure_duty, 50}}},
    // Step 1 - 3k: codes 28 + 3k, k = 0..66, at 0.5 V/div and 1 us/div (20 ns a sample).
    // Base 28, Top 226: levels 47.8 / 127 / 206.2; low through 6, high from 60: L10 at
    // 6.6, L90 at 59.4. S1 = -67, S2 = 225589 = 67 x 3367.
    {"ramp", [] {
         std::vector<double> c;
         for (int k = 0; k <= 66; k++) c.push_back(28 + 3 * k);
         return c;
     }(), 0.5, 1e-6,
     {{measure_max, 49.0 / 30}, {measure_min, -5.0 / 3}, {measure_pk_pk, 3.3},
      {measure_mean, -1.0 / 60}, {measure_rms, std::sqrt(3367.0) / 60}, {measure_top, 49.0 / 30},
      {measure_base, -5.0 / 3}, {measure_amplitude, 3.3}, {measure_rise, 52.8 * 20e-9}}},
    // Codes 28 + 2k, k = 0..100: levels 48 / 128 / 208 fall on samples 10, 50 and 90. The
    // last low sample, 10, stands on L10 itself, so the rise starts there: 80 samples.
    {"ramp_on_the_levels", [] {
         std::vector<double> c;
         for (int k = 0; k <= 100; k++) c.push_back(28 + 2 * k);
         return c;
     }(), 1, 1e-3,
     {{measure_max, 100.0 / 30}, {measure_min, -100.0 / 30}, {measure_pk_pk, 200.0 / 30},
      {measure_mean, 0}, {measure_rms, std::sqrt(343400.0 / 101) / 30},
      {measure_top, 100.0 / 30}, {measure_base, -100.0 / 30}, {measure_amplitude, 200.0 / 30},
      {measure_rise, 80 * us20}}},
    // One step up over samples 9..11: no period, no widths.
    {"step_up", codes_of({{98, 10}, {128, 1}, {158, 10}}), 1, 1e-3,
     {{measure_max, 1}, {measure_min, -1}, {measure_pk_pk, 2}, {measure_mean, 0},
      {measure_rms, std::sqrt(18000.0 / 21) / 30}, {measure_top, 1}, {measure_base, -1},
      {measure_amplitude, 2}, {measure_rise, 1.6 * us20}}},
    {"step_down", codes_of({{158, 10}, {128, 1}, {98, 10}}), 1, 1e-3,
     {{measure_max, 1}, {measure_min, -1}, {measure_pk_pk, 2}, {measure_mean, 0},
      {measure_rms, std::sqrt(18000.0 / 21) / 30}, {measure_top, 1}, {measure_base, -1},
      {measure_amplitude, 2}, {measure_fall, 1.6 * us20}}},
    // 98 x10, 128, 188, 158 x10, 128, 98 x10: the overshoot to 188 is the maximum, but the
    // midpoint is 143 and 158 is the most frequent code above it, so Top stays 158 (1 V).
    // Rising over 9..11: L10 9.2, L50 10, L90 10 + 24/60; falling over 21..23.
    {"pulse_with_overshoot", codes_of({{98, 10}, {128, 1}, {188, 1}, {158, 10}, {128, 1}, {98, 10}}),
     1, 1e-3,
     {{measure_max, 2}, {measure_min, -1}, {measure_pk_pk, 3}, {measure_mean, -8.0 / 33},
      {measure_rms, std::sqrt(30600.0 / 33) / 30}, {measure_top, 1}, {measure_base, -1},
      {measure_amplitude, 2}, {measure_rise, 1.2 * us20}, {measure_fall, 1.6 * us20},
      {measure_pos_width, 12 * us20}}},
    // 98 x6, 120, 135, 125, 140, 158 x6: one rising transition over 5..10 that crosses L50
    // up, down and up again. t50 is the last upward crossing, 8 + 3/15; L10 at 5 + 6/22, L90
    // at 9 + 12/18: a rise of 4 + 13/33 samples.
    {"noisy_edge", codes_of({{98, 6}, {120, 1}, {135, 1}, {125, 1}, {140, 1}, {158, 6}}), 1, 1e-3,
     {{measure_max, 1}, {measure_min, -1}, {measure_pk_pk, 2}, {measure_mean, 1.0 / 60},
      {measure_rms, std::sqrt(11066.0 / 16) / 30}, {measure_top, 1}, {measure_base, -1},
      {measure_amplitude, 2}, {measure_rise, (4 + 13.0 / 33) * us20}}},
    // 128 x2 (between L10 and L90: no state yet), 158 x5 (the start: no transition), 128,
    // 98 x5, 128, 158 x5: one falling (t50 7) and one rising (t50 13) transition; the falling
    // one has no rising one before it, so there is a -width but no +width.
    {"starts_between_the_levels",
     codes_of({{128, 2}, {158, 5}, {128, 1}, {98, 5}, {128, 1}, {158, 5}}), 1, 1e-3,
     {{measure_max, 1}, {measure_min, -1}, {measure_pk_pk, 2}, {measure_mean, 5.0 / 19},
      {measure_rms, std::sqrt(13500.0 / 19) / 30}, {measure_top, 1}, {measure_base, -1},
      {measure_amplitude, 2}, {measure_rise, 1.6 * us20}, {measure_fall, 1.6 * us20},
      {measure_neg_width, 6 * us20}}},
    // Codes alternating 127 and 129: the modes 127 and 129 stand (each holds its whole
    // side) but lie 2 codes apart, fewer than 4: noise on a flat line, no timing.
    {"alternating_127_129", codes_of({{127, 1}, {129, 1}}, 256), 1, 1e-3,
     {{measure_max, 1.0 / 30}, {measure_min, -1.0 / 30}, {measure_pk_pk, 2.0 / 30},
      {measure_mean, 0}, {measure_rms, 1.0 / 30}, {measure_top, 1.0 / 30},
      {measure_base, -1.0 / 30}, {measure_amplitude, 2.0 / 30}}},
    // 128 x10, 131 x10, five times: a square 3 codes high keeps its levels, but 3 codes is
    // below the noise floor: no timing.
    {"square_of_3_codes", codes_of({{128, 10}, {131, 10}}, 5), 1, 1e-3,
     {{measure_max, 0.1}, {measure_min, 0}, {measure_pk_pk, 0.1}, {measure_mean, 0.05},
      {measure_rms, std::sqrt(4.5) / 30}, {measure_top, 0.1}, {measure_base, 0},
      {measure_amplitude, 0.1}}},
    // 128 x10, 133 x10, five times: 5 codes apart, timing. Levels 128.5 / 130.5 / 132.5;
    // each edge is one step, L10 at 0.1, L50 at 0.5, L90 at 0.9 of it: rising t50 9.5 + 20p
    // (five), falling 19.5 + 20p (four).
    {"square_of_5_codes", codes_of({{128, 10}, {133, 10}}, 5), 1, 1e-3,
     {{measure_max, 5.0 / 30}, {measure_min, 0}, {measure_pk_pk, 5.0 / 30},
      {measure_mean, 2.5 / 30}, {measure_rms, std::sqrt(12.5) / 30}, {measure_top, 5.0 / 30},
      {measure_base, 0}, {measure_amplitude, 5.0 / 30}, {measure_period, 20 * us20},
      {measure_frequency, 1 / (20 * us20)}, {measure_rise, 0.8 * us20},
      {measure_fall, 0.8 * us20}, {measure_pos_width, 10 * us20},
      {measure_neg_width, 10 * us20}, {measure_duty, 50}}},
    // An average's fractional codes, 98.25 x10 and 157.75 x10, five times: the modes are
    // the bins 98 and 158, held within Min 98.25 and Max 157.75. Levels 104.2 / 128 /
    // 151.8: each edge is one step of 59.5, t50 at its middle.
    {"square_of_fractional_codes", [] {
         std::vector<double> c;
         for (int k = 0; k < 100; k++) c.push_back(k % 20 < 10 ? 98.25 : 157.75);
         return c;
     }(), 1, 1e-3,
     {{measure_max, 29.75 / 30}, {measure_min, -29.75 / 30}, {measure_pk_pk, 59.5 / 30},
      {measure_mean, 0}, {measure_rms, 29.75 / 30}, {measure_top, 29.75 / 30},
      {measure_base, -29.75 / 30}, {measure_amplitude, 59.5 / 30},
      {measure_period, 20 * us20}, {measure_frequency, 1 / (20 * us20)},
      {measure_rise, 0.8 * us20}, {measure_fall, 0.8 * us20}, {measure_pos_width, 10 * us20},
      {measure_neg_width, 10 * us20}, {measure_duty, 50}}},
    // One code throughout: Top = Base, and no timing at all.
    {"flat_line", codes_of({{140, 20}}), 1, 1e-3,
     {{measure_max, 0.4}, {measure_min, 0.4}, {measure_pk_pk, 0}, {measure_mean, 0.4},
      {measure_rms, 0.4}, {measure_top, 0.4}, {measure_base, 0.4}, {measure_amplitude, 0}}},
    // 98 then 158: a rise from 0.1 to 0.9 of one sample.
    {"two_samples", codes_of({{98, 1}, {158, 1}}), 1, 1e-3,
     {{measure_max, 1}, {measure_min, -1}, {measure_pk_pk, 2}, {measure_mean, 0},
      {measure_rms, 1}, {measure_top, 1}, {measure_base, -1}, {measure_amplitude, 2},
      {measure_rise, 0.8 * us20}}},
    {"one_sample", codes_of({{98, 1}}), 1, 1e-3,
     {{measure_max, -1}, {measure_min, -1}, {measure_pk_pk, 0}, {measure_mean, -1},
      {measure_rms, 1}, {measure_top, -1}, {measure_base, -1}, {measure_amplitude, 0}}},
    {"no_sample", {}, 1, 1e-3, {}},
    // The time base of a first decode without a row: levels, no timing.
    {"unknown_time_base", codes_of({{98, 9}, {128, 1}, {158, 9}, {128, 1}}, 5), 1, 0,
     {{measure_max, 1}, {measure_min, -1}, {measure_pk_pk, 2}, {measure_mean, 0},
      {measure_rms, std::sqrt(0.9)}, {measure_top, 1}, {measure_base, -1}, {measure_amplitude, 2}}},
    // The volts per division likewise unknown: timing, no levels.
    {"unknown_volts", codes_of({{98, 9}, {128, 1}, {158, 9}, {128, 1}}, 5), 0, 1e-3,
     {{measure_period, 20 * us20}, {measure_frequency, 1 / (20 * us20)},
      {measure_rise, 1.6 * us20}, {measure_fall, 1.6 * us20},
      {measure_pos_width, 10 * us20}, {measure_neg_width, 10 * us20}, {measure_duty, 50}}},
};
// clang-format on

TEST(measure_samples, gives_the_values_worked_out_by_hand) {
    for (const measure_case &c : cases) {
        measurement m;
        std::memset(&m, 0x55, sizeof m);  // nothing may be left as it was
        measure_samples(c.codes.data(), nullptr, int(c.codes.size()), c.volts_per_division,
                        c.seconds_per_division, &m);
        expect_values(m, c.want, c.name);
    }
}

// ---------------------------------------------------------------- curves that are not two-level

// A code as the converter gives it: rounded half up and held to 0..255.
static double code_of(double x) {
    x = std::floor(x + 0.5);
    return x < 0 ? 0 : x > 255 ? 255 : x;
}

// Normal deviates of standard deviation 1, the same on every machine: the sum of twelve
// uniform numbers from a 32-bit xorshift, less 6.
static double next_normal(uint32_t *state) {
    double sum = 0;
    for (int i = 0; i < 12; i++) {
        *state ^= *state << 13;
        *state ^= *state >> 17;
        *state ^= *state << 5;
        sum += *state / 4294967296.0;
    }
    return sum - 6;
}

// count codes of shape(k) with noise of noise_counts standard deviation added.
static std::vector<double> curve_of(int count, const std::function<double(int)> &shape,
                                    double noise_counts = 0, uint32_t seed = 1) {
    std::vector<double> codes;
    for (int k = 0; k < count; k++) {
        codes.push_back(code_of(shape(k) + noise_counts * next_normal(&seed)));
    }
    return codes;
}

static double triangle_of(int k, int period, double low, double high) {
    const int half = period / 2, phase = k % period;
    return phase < half ? low + (high - low) * phase / half
                        : high - (high - low) * (phase - half) / half;
}

// A square wave 98 / 158 with 20 samples in each state.
static double square_of(int k) {
    return k % 40 < 20 ? 98 : 158;
}

constexpr double the_max = -1;  // a level expected at the curve's extreme: Top at Max
constexpr double the_min = -2;  // Base at Min

// What timing a curve gives.
enum timing_expected { no_timing, no_period, periodic };

struct level_case {
    const char *name;
    std::vector<double> codes;
    double top, base;  // in codes, or the_max / the_min
    double within;     // codes the levels may lie from these
    timing_expected timing;
    double period;  // samples, within 0.05, when periodic; 0: not checked
    double duty;    // percent, within 0.1, when periodic; 0: not checked
    bool clipped;
};

TEST(measure_samples, levels_fall_back_to_the_extremes_and_noise_gives_no_timing) {
    // clang-format off
    const level_case cases[] = {
        // Codes 28 to 228 and back over 130 samples: the histogram's ties once made Base
        // -2.40 V and Duty 43.8 %; no mode holds a fifth of its side.
        {"tied_triangle", curve_of(512, [](int k) { return triangle_of(k, 130, 28, 228); }),
         the_max, the_min, 0, periodic, 130, 50, false},
        {"noisy_sawtooth", curve_of(500, [](int k) { return 28 + 2 * (k % 100); }, 1.5),
         the_max, the_min, 0, periodic, 0, 0, false},
        {"sine_of_20_cycles",
         curve_of(500, [](int k) { return 128 + 100 * std::sin(2 * M_PI * k / 25); }),
         the_max, the_min, 0, periodic, 25, 50, false},
        // The demo's REF3, which once read Top 46.7 mV, its decayed tail: between its
        // first peak and trough only its first cycles pass 10 % and 90 %.
        {"damped_sine",
         curve_of(512, [](int k) { return 128 + 90 * std::exp(-k / 160.0) * std::sin(2 * M_PI * k / 40); }),
         the_max, the_min, 0, no_period, 0, 0, false},
        // Noise alone, on a flat line: the modes lie beside the middle.
        {"noise_only", curve_of(512, [](int) { return 128; }, 3), 129, 127, 2, no_timing, 0, 0,
         false},
        {"flat_with_0.7_count_noise", curve_of(512, [](int) { return 128; }, 0.7), 129, 128, 0,
         no_timing, 0, 0, false},
        // Clipped at both rails: the flat tops hold their sides' modes at 0 and 255; the
        // middle is 127.5, so the high state lasts a little longer.
        {"clipped_sine",
         curve_of(500, [](int k) { return 128 + 160 * std::sin(2 * M_PI * k / 25); }),
         255, 0, 0, periodic, 25, 50.1, true},
        // Overshoot and ringing after each rising edge; the modes 158 and 98 stand.
        {"square_with_overshoot_and_ringing",
         codes_of({{98, 20}, {188, 1}, {140, 1}, {170, 1}, {152, 1}, {158, 16}}, 5),
         158, 98, 0, periodic, 40, 0, false},
        {"square_with_1_count_noise", curve_of(480, square_of, 1), 158, 98, 0, periodic, 40, 50,
         false},
        {"square_with_2_count_noise", curve_of(480, square_of, 2, 7), 158, 98, 1, periodic, 40,
         50, false},
    };
    // clang-format on
    const measure_item timing_items[] = {measure_frequency, measure_period,    measure_rise,
                                         measure_fall,      measure_pos_width, measure_neg_width,
                                         measure_duty};
    for (const level_case &c : cases) {
        measurement m;
        measure_samples(c.codes.data(), nullptr, int(c.codes.size()), 1, 1e-3, &m);
        const measure_value *v = m.values;
        auto code = [](const measure_value &value) { return 128 + 30 * value.value; };
        const double top = c.top == the_max ? code(v[measure_max]) : c.top;
        const double base = c.base == the_min ? code(v[measure_min]) : c.base;
        EXPECT_NEAR(code(v[measure_top]), top, c.within + 1e-9) << c.name << ": Top";
        EXPECT_NEAR(code(v[measure_base]), base, c.within + 1e-9) << c.name << ": Base";
        EXPECT_TRUE(v[measure_min].value <= v[measure_base].value &&
                    v[measure_base].value <= v[measure_top].value &&
                    v[measure_top].value <= v[measure_max].value)
            << c.name;
        EXPECT_EQ(m.clipped, c.clipped) << c.name;
        if (c.timing == no_timing) {
            for (measure_item item : timing_items) {
                EXPECT_FALSE(v[item].known) << c.name << ": " << item_names[item];
            }
            continue;
        }
        EXPECT_TRUE(v[measure_rise].known || v[measure_fall].known) << c.name;
        EXPECT_EQ(v[measure_period].known, c.timing == periodic) << c.name;
        if (c.timing == periodic && c.period > 0) {
            EXPECT_NEAR(v[measure_period].value / us20, c.period, 0.05) << c.name;
        }
        if (c.timing == periodic && c.duty > 0) {
            EXPECT_NEAR(v[measure_duty].value, c.duty, 0.1) << c.name;
        }
    }
}

struct clip_case {
    const char *name;
    std::vector<double> codes;
    std::vector<bool> ever_clipped;  // empty: none given
    bool clipped;
};

TEST(samples_clipped, finds_a_sample_on_a_rail_or_one_an_averaged_curve_had_there) {
    const clip_case cases[] = {
        {"inside_the_rails", {1, 128, 254}, {}, false},
        {"code_0", {128, 0, 128}, {}, true},
        {"code_255", {128, 128, 255}, {}, true},
        {"an_average_near_a_rail", {0.25, 128, 254.75}, {}, false},
        {"an_average_flagged", {0.25, 128, 254.75}, {false, false, true}, true},
        {"an_average_not_flagged", {0.25, 128, 254.75}, {false, false, false}, false},
        {"no_sample", {}, {}, false},
    };
    for (const clip_case &c : cases) {
        bool flags[8] = {};
        for (size_t k = 0; k < c.ever_clipped.size(); k++) {
            flags[k] = c.ever_clipped[k];
        }
        const bool *given = c.ever_clipped.empty() ? nullptr : flags;
        const int count = int(c.codes.size());
        EXPECT_EQ(samples_clipped(c.codes.data(), given, count), c.clipped) << c.name;
        measurement m;
        std::memset(&m, 0x55, sizeof m);
        measure_samples(c.codes.data(), given, count, 1, 1e-3, &m);
        EXPECT_EQ(m.clipped, c.clipped) << c.name;
    }
}

// ---------------------------------------------------------------- the gate and the bank

static void put_samples(waveform *bank, const std::vector<double> &codes, int sample_count,
                        double volts, double seconds) {
    static const char hex[] = "0123456789ABCDEF";
    std::memset(bank->wave_data, '0', sizeof bank->wave_data);  // code 0 past the curve
    for (size_t k = 0; k < codes.size(); k++) {
        const int c = int(codes[k]);
        bank->wave_data[2 * k] = hex[c >> 4];
        bank->wave_data[2 * k + 1] = hex[c & 15];
    }
    bank->sample_count = short(sample_count);
    set_sample_values(bank);
    bank->volts_number = volts;
    bank->seconds_number = seconds;
    bank->valid = 1;
}

struct gate_case {
    const char *name;
    int sample_count;
    signed char gate;
    int p1, p2;
    int first, last;
};

TEST(gate_samples, takes_the_samples_the_readout_reads_cut_to_the_curve) {
    const gate_case cases[] = {
        {"whole_full_block", 512, gate_whole_record, 10, 490, 0, 511},
        {"whole_longer_block_draws_512", 749, gate_whole_record, 10, 490, 0, 511},
        {"whole_short_block", 40, gate_whole_record, 10, 490, 0, 39},
        {"whole_empty_block", 0, gate_whole_record, 10, 490, -1, -1},
        {"cursors_full_block", 512, gate_between_cursors, 10, 490, 13, 493},
        {"cursors_at_the_ends", 512, gate_between_cursors, 0, 500, 3, 503},
        {"cursors_cut_to_a_short_block", 100, gate_between_cursors, 50, 400, 53, 99},
        {"cursors_one_sample_left", 54, gate_between_cursors, 50, 400, 53, 53},
        {"cursors_past_a_short_block", 53, gate_between_cursors, 50, 400, -1, -1},
    };
    for (const gate_case &c : cases) {
        int first = 7, last = 7;
        gate_samples(c.gate, c.p1, c.p2, c.sample_count < 512 ? c.sample_count : 512, &first,
                     &last);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(last, c.last) << c.name;
    }
}

TEST(measure_bank, measures_only_the_curve_and_the_gate) {
    reset_for_test();
    // Five periods of the 50 % square wave, then code 0 in wave_data behind the curve.
    const std::vector<double> square = codes_of({{98, 9}, {128, 1}, {158, 9}, {128, 1}}, 5);
    measurement m;

    // A short block: the 100 samples alone, not the zeros behind them.
    put_samples(&ref_2, square, 100, 1, 1e-3f);
    measure_bank(&ref_2, gate_whole_record, 10, 490, &m);
    EXPECT_EQ(m.first_sample, 0);
    EXPECT_EQ(m.last_sample, 99);
    expect_values(m, cases[0].want, "short block, whole record");

    // Samples 8 to 33 of it: 98, 128, 158 x9, 128, 98 x9, 128, 158 x4. Rising over 8..10
    // (t50 9) and 28..30 (t50 29), falling over 18..20 (t50 19): a period of 20 samples.
    measure_bank(&ref_2, gate_between_cursors, 5, 30, &m);
    EXPECT_EQ(m.first_sample, 8);
    EXPECT_EQ(m.last_sample, 33);
    expect_values(m,
                  {{measure_max, 1},
                   {measure_min, -1},
                   {measure_pk_pk, 2},
                   {measure_mean, 90.0 / 26 / 30},
                   {measure_rms, std::sqrt(23 * 900.0 / 26) / 30},
                   {measure_top, 1},
                   {measure_base, -1},
                   {measure_amplitude, 2},
                   {measure_period, 20 * us20},
                   {measure_frequency, 1 / (20 * us20)},
                   {measure_rise, 1.6 * us20},
                   {measure_fall, 1.6 * us20},
                   {measure_pos_width, 10 * us20},
                   {measure_neg_width, 10 * us20},
                   {measure_duty, 50}},
                  "samples 8 to 33");

    // A gate past the end of a short block holds no sample: nothing is determined.
    put_samples(&ref_2, square, 20, 1, 1e-3f);
    measure_bank(&ref_2, gate_between_cursors, 30, 60, &m);
    EXPECT_EQ(m.first_sample, -1);
    EXPECT_EQ(m.last_sample, -1);
    expect_values(m, {}, "empty gate");
    EXPECT_FALSE(m.clipped);
}

TEST(measure_bank, marks_a_clipped_sample_only_inside_the_gate) {
    reset_for_test();
    // The code 0 that fills wave_data behind a short block is no sample of the curve.
    std::vector<double> square = codes_of({{98, 9}, {128, 1}, {158, 9}, {128, 1}}, 5);
    measurement m;
    put_samples(&ref_1, square, 100, 1, 1e-3f);
    measure_bank(&ref_1, gate_whole_record, 10, 490, &m);
    EXPECT_FALSE(m.clipped);

    // Code 255 at sample 5: in the whole record, not between cursors at 3 and 40 (samples
    // 6 to 43).
    square[5] = 255;
    put_samples(&ref_1, square, 100, 1, 1e-3f);
    measure_bank(&ref_1, gate_whole_record, 10, 490, &m);
    EXPECT_TRUE(m.clipped);
    measure_bank(&ref_1, gate_between_cursors, 3, 40, &m);
    EXPECT_EQ(m.first_sample, 6);
    EXPECT_FALSE(m.clipped);
}

// The clip mark's own test looks at the samples where they lie; it must say what the
// measurement says, for plain curves and averages, over the whole record and between cursors.
TEST(bank_clipped, says_what_measure_bank_says) {
    reset_for_test();
    const std::vector<double> square = codes_of({{98, 9}, {128, 1}, {158, 9}, {128, 1}}, 25);
    struct clip_case {
        const char *name;
        int rail_at, rail_code;  // a sample put on a rail (-1: none)
        int sample_count;
        int averaged_with_rail_at;  // an average of two curves, the second's rail here (-1: plain)
        bool whole, between;        // clipped over the whole record; between cursors 3 and 40
    };
    const clip_case cases[] = {
        {"plain_on_no_rail", -1, 0, 500, -1, false, false},
        {"plain_255_outside_the_cursors", 5, 255, 500, -1, true, false},
        {"plain_0_between_the_cursors", 20, 0, 500, -1, true, true},
        {"plain_0_at_the_last_sample", 499, 0, 500, -1, true, false},
        {"short_block_zeros_behind_it", -1, 0, 100, -1, false, false},
        {"average_flagged_between_the_cursors", -1, 0, 500, 30, true, true},
        {"average_flagged_outside_them", -1, 0, 500, 300, true, false},
        {"average_of_rails_both_times", 20, 255, 500, 20, true, true},
    };
    for (const clip_case &c : cases) {
        std::vector<double> codes = square;
        if (c.rail_at >= 0) {
            codes[size_t(c.rail_at)] = c.rail_code;
        }
        put_samples(&ref_1, codes, c.sample_count, 1, 1e-3f);
        if (c.averaged_with_rail_at >= 0) {
            fold_into_average(&ref_1, 0);
            codes[size_t(c.averaged_with_rail_at)] = 255;
            put_samples(&ref_1, codes, c.sample_count, 1, 1e-3f);
            fold_into_average(&ref_1, 1);
            ASSERT_EQ(ref_1.average_count, 2) << c.name;
        }
        measurement m;
        measure_bank(&ref_1, gate_whole_record, 3, 40, &m);
        EXPECT_EQ(m.clipped, c.whole) << c.name;
        EXPECT_EQ(bank_clipped(&ref_1, gate_whole_record, 3, 40), c.whole) << c.name;
        measure_bank(&ref_1, gate_between_cursors, 3, 40, &m);
        EXPECT_EQ(m.clipped, c.between) << c.name;
        EXPECT_EQ(bank_clipped(&ref_1, gate_between_cursors, 3, 40), c.between) << c.name;
    }
}

// The test reads the codes eight at a time: a rail in any place of a word, at either end of
// the samples looked at or just past them, and codes next to the rails, all say the same as
// a look at every sample.
TEST(bank_clipped, finds_a_rail_in_every_place_of_a_word_and_nothing_beside_the_rails) {
    reset_for_test();
    const int near_rails[] = {1, 2, 127, 128, 129, 253, 254};
    std::vector<double> codes(500);
    for (size_t k = 0; k < codes.size(); k++) {
        codes[k] = near_rails[k % (sizeof near_rails / sizeof near_rails[0])];
    }
    put_samples(&ref_1, codes, 500, 1, 1e-3f);
    EXPECT_FALSE(bank_clipped(&ref_1, gate_whole_record, 10, 490));
    for (int p1 = 0; p1 < 9; p1++) {  // the samples looked at start in every place of a word
        const int p2 = p1 + 13 + p1 % 3;
        for (int rail_code : {0, 255}) {
            for (int rail_at = 0; rail_at < 40; rail_at++) {
                std::vector<double> railed = codes;
                railed[size_t(rail_at)] = rail_code;
                put_samples(&ref_1, railed, 500, 1, 1e-3f);
                measurement m;
                measure_bank(&ref_1, gate_between_cursors, p1, p2, &m);
                const bool inside = rail_at >= m.first_sample && rail_at <= m.last_sample;
                EXPECT_EQ(bank_clipped(&ref_1, gate_between_cursors, p1, p2), inside)
                    << "cursors " << p1 << " and " << p2 << ", code " << rail_code << " at "
                    << rail_at;
            }
        }
    }
}

struct scale_row_case {
    float number;    // as the decoder leaves it in a bank
    double decimal;  // the decimal it stands for
};

TEST(measure_bank, scales_by_the_exact_decimal_of_each_row_not_its_float) {
    reset_for_test();
    // 98 then 158 is +-1 division and a rise of 0.8 samples; the float's own error would
    // show from the eighth digit on.
    const scale_row_case volts[] = {
        {0.005f, 0.005}, {0.01f, 0.01}, {0.02f, 0.02}, {0.05f, 0.05}, {0.1f, 0.1},
        {0.2f, 0.2},     {0.5f, 0.5},   {1.0f, 1},     {2.0f, 2},     {5.0f, 5},
        {10.0f, 10},     {20.0f, 20},   {50.0f, 50},
    };
    const scale_row_case seconds[] = {
        {5e-8f, 5e-8}, {1e-7f, 1e-7}, {2e-7f, 2e-7}, {5e-7f, 5e-7}, {1e-6f, 1e-6}, {2e-6f, 2e-6},
        {5e-6f, 5e-6}, {1e-5f, 1e-5}, {2e-5f, 2e-5}, {5e-5f, 5e-5}, {1e-4f, 1e-4}, {2e-4f, 2e-4},
        {5e-4f, 5e-4}, {1e-3f, 1e-3}, {2e-3f, 2e-3}, {5e-3f, 5e-3}, {0.01f, 0.01}, {0.02f, 0.02},
        {0.05f, 0.05}, {0.1f, 0.1},   {0.2f, 0.2},   {0.5f, 0.5},   {1.0f, 1},     {2.0f, 2},
        {5.0f, 5},     {10.0f, 10},   {20.0f, 20},
    };
    measurement m;
    for (const scale_row_case &row : volts) {
        put_samples(&chanel_1, codes_of({{98, 1}, {158, 1}}), 2, row.number, 1e-3f);
        measure_bank(&chanel_1, gate_whole_record, 10, 490, &m);
        EXPECT_NEAR(m.values[measure_max].value, row.decimal, row.decimal * 1e-15) << row.decimal;
        EXPECT_NEAR(m.values[measure_min].value, -row.decimal, row.decimal * 1e-15);
    }
    for (const scale_row_case &row : seconds) {
        put_samples(&chanel_1, codes_of({{98, 1}, {158, 1}}), 2, 1.0f, row.number);
        measure_bank(&chanel_1, gate_whole_record, 10, 490, &m);
        EXPECT_NEAR(m.values[measure_rise].value, 0.8 * row.decimal / 50, row.decimal * 1e-16)
            << row.decimal;
    }
    // No row decoded yet: 0 V/div and 0 s/div, nothing scaled.
    put_samples(&chanel_1, codes_of({{98, 1}, {158, 1}}), 2, 0, 0);
    measure_bank(&chanel_1, gate_whole_record, 10, 490, &m);
    expect_values(m, {}, "no scale");
}

// ---------------------------------------------------------------- a pair of curves

// A square wave between low and high with a period of 32 samples and edges sloped over 4,
// rising about sample 8 and falling about sample 24 of each period, later by shift
// samples, as the converter codes it.
static std::vector<double> sloped_square(int count, double shift, double low = 68,
                                         double high = 188) {
    return curve_of(count, [=](int k) {
        const double period = 32, edge = 4;
        const double phase = std::fmod(std::fmod(k - shift, period) + period, period);
        double up = 0;  // 0 low .. 1 high
        if (phase >= period / 4 + edge / 2 && phase <= 3 * period / 4 - edge / 2) {
            up = 1;
        } else if (std::fabs(phase - period / 4) < edge / 2) {
            up = (phase - (period / 4 - edge / 2)) / edge;
        } else if (std::fabs(phase - 3 * period / 4) < edge / 2) {
            up = 1 - (phase - (3 * period / 4 - edge / 2)) / edge;
        }
        return low + (high - low) * up;
    });
}

// What a pair value must be: undetermined, determined (any value), or within of value.
struct pair_want {
    enum { unknown, any, near } kind;
    double value;  // samples for the delay and the lag
    double within;
};
constexpr pair_want unknown = {pair_want::unknown, 0, 0};
constexpr pair_want any = {pair_want::any, 0, 0};
static pair_want about(double value, double within = 0.1) {
    return {pair_want::near, value, within};
}

struct pair_case {
    const char *name;
    std::vector<double> reference;
    std::vector<double> codes;
    double seconds_per_division;
    pair_want delay, lag, correlation;
};

TEST(measure_pair, gives_delay_lag_and_correlation_against_the_reference) {
    const std::vector<double> square = sloped_square(512, 0);
    const std::vector<double> step = codes_of({{98, 100}, {128, 1}, {158, 100}});
    // clang-format off
    const pair_case cases[] = {
        {"the_same_curve", square, square, 1e-3, about(0, 0), about(0, 0), about(1, 1e-12)},
        {"later_by_7.4_samples", square, sloped_square(512, 7.4), 1e-3, about(7.4), about(7.4),
         any},
        {"earlier_by_5_samples", square, sloped_square(512, -5), 1e-3, about(-5), about(-5), any},
        // Same delay at 0.3 times the amplitude: each curve has its own levels.
        {"at_0.3_the_amplitude", square, sloped_square(512, 7.4, 110, 146), 1e-3, about(7.4),
         about(7.4), any},
        // Inverted: its rising edges are the reference's falling ones, half a period on;
        // the correlation's peaks lie half a period either side.
        {"inverted", square, sloped_square(512, 0, 188, 68), 1e-3, about(16, 0.05),
         any, about(-1, 0.005)},
        // The shorter count of both, 300 samples.
        {"a_shorter_curve", square, sloped_square(300, 7.4), 1e-3, about(7.4), about(7.4), any},
        {"a_shorter_reference", sloped_square(300, 0), sloped_square(512, 7.4), 1e-3, about(7.4),
         about(7.4), any},
        // One step, three samples later: no period for the delay; the lag is whole (the sum
        // alone would lean it to 2.47).
        {"a_step_without_a_period", step, codes_of({{98, 103}, {128, 1}, {158, 97}}), 1e-3,
         unknown, about(3, 0.05), any},
        // 1.3 periods of a sine: no period for the delay; the sum alone would lean the
        // lag to 1.0.
        {"a_slow_sine_later_by_7.4_samples",
         curve_of(512, [](int k) { return 128 + 100 * std::sin(2 * M_PI * k / 400); }),
         curve_of(512, [](int k) { return 128 + 100 * std::sin(2 * M_PI * (k - 7.4) / 400); }),
         1e-3, unknown, about(7.4), any},
        {"a_bank_below_the_noise_floor", square, codes_of({{127, 1}, {129, 1}}, 256), 1e-3,
         unknown, any, any},
        {"a_flat_reference", codes_of({{128, 512}}), square, 1e-3, unknown, unknown, unknown},
        {"a_flat_bank", square, codes_of({{140, 512}}), 1e-3, unknown, unknown, unknown},
        {"no_time_base", square, sloped_square(512, 7.4), 0, unknown, unknown, any},
        {"one_sample", {98}, {158}, 1e-3, unknown, unknown, unknown},
        {"no_sample", {}, square, 1e-3, unknown, unknown, unknown},
    };
    // clang-format on
    const char *const names[pair_item_count] = {"delay", "lag", "correlation"};
    for (const pair_case &c : cases) {
        pair_measurement p;
        std::memset(&p, 0x55, sizeof p);
        measure_pair(c.reference.data(), int(c.reference.size()), c.codes.data(),
                     int(c.codes.size()), c.seconds_per_division, &p);
        const pair_want *want[pair_item_count] = {&c.delay, &c.lag, &c.correlation};
        for (int i = 0; i < pair_item_count; i++) {
            const measure_value &v = p.values[i];
            const double unit = i == pair_correlation ? 1 : us20;  // samples at 1 ms/div
            EXPECT_EQ(v.known, want[i]->kind != pair_want::unknown) << c.name << ": " << names[i];
            if (v.known && want[i]->kind == pair_want::near) {
                EXPECT_NEAR(v.value / unit, want[i]->value, want[i]->within)
                    << c.name << ": " << names[i];
            }
            if (!v.known) {
                EXPECT_EQ(v.value, 0) << c.name << ": " << names[i];
            }
        }
        if (p.values[pair_correlation].known) {
            EXPECT_LE(std::fabs(p.values[pair_correlation].value), 1) << c.name;
        }
    }
}

TEST(measure_pair, measures_over_the_shorter_count_of_both) {
    const std::vector<double> reference = sloped_square(512, 0);
    const std::vector<double> codes = sloped_square(512, 7.4);
    pair_measurement longer, shorter;
    measure_pair(reference.data(), 512, codes.data(), 300, 1e-3, &longer);
    measure_pair(reference.data(), 300, codes.data(), 300, 1e-3, &shorter);
    for (int i = 0; i < pair_item_count; i++) {
        EXPECT_EQ(longer.values[i].known, shorter.values[i].known) << i;
        EXPECT_EQ(longer.values[i].value, shorter.values[i].value) << i;
    }
}

// ---------------------------------------------------------------- cells

struct cell_case {
    double value;
    bool known;
    bool plain;
    const char *cell;
};

TEST(measure_cell, three_digits_and_the_prefix_of_the_rounded_value) {
    // clang-format off
    const cell_case cases[] = {
        {1, true, false, " 1.00  "},       {12.3, true, false, " 12.3  "},
        {123, true, false, "  123  "},     {0, true, false, " 0.00  "},
        {-0.0, true, false, " 0.00  "},    {-1, true, false, "-1.00  "},
        {-12.34, true, false, "-12.3  "},  {-123.4, true, false, " -123  "},
        {-0.0125, true, false, "-12.5m "}, {0.0012345, true, false, " 1.23m "},
        // Rounding carries across each prefix border.
        {0.9994, true, false, "  999m "},  {0.9997, true, false, " 1.00  "},
        {999.4, true, false, "  999  "},   {999.6, true, false, " 1.00k "},
        {9.996, true, false, " 10.0  "},   {99.96, true, false, "  100  "},
        {1234, true, false, " 1.23k "},    {-123456, true, false, " -123k "},
        {2.5e6, true, false, " 2.50M "},   {999.4e6, true, false, "  999M "},
        {47e-6, true, false, " 47.0u "},   {5.5e-9, true, false, " 5.50n "},
        {1e-12, true, false, " 1.00p "},   {0.9996e-12, true, false, " 1.00p "},
        // Outside p .. M, and unknown.
        {0.9e-12, true, false, "   --- "}, {-3e-15, true, false, "   --- "},
        {999.6e6, true, false, "   --- "}, {1e9, true, false, "   --- "},
        {-2e12, true, false, "   --- "},   {1, false, false, "   --- "},
        // Duty: no prefix, two decimals below 1, nothing from 1000 on.
        {50, true, true, " 50.0  "},       {100, true, true, "  100  "},
        {25, true, true, " 25.0  "},       {0.5, true, true, " 0.50  "},
        {0.996, true, true, " 1.00  "},    {0, true, true, " 0.00  "},
        {999.4, true, true, "  999  "},    {999.6, true, true, "   --- "},
        {1500, true, true, "   --- "},     {50, false, true, "   --- "},
        // The plain cells of a pair and a fit (a correlation, a phase, decibels): signed.
        {-1, true, true, "-1.00  "},       {-0.5, true, true, "-0.50  "},
        {0.0897, true, true, " 0.09  "},   {-0.9996, true, true, "-1.00  "},
        {-37.3, true, true, "-37.3  "},    {180, true, true, "  180  "},
        {-180, true, true, " -180  "},     {-10.457, true, true, "-10.5  "},
        {-999.4, true, true, " -999  "},   {-999.6, true, true, "   --- "},
    };
    // clang-format on
    for (const cell_case &c : cases) {
        char cell[measure_cell_size];
        std::memset(cell, 'x', sizeof cell);
        measure_value v = {c.value, c.known};
        measure_cell(&v, c.plain, cell);
        EXPECT_STREQ(cell, c.cell) << c.value << (c.plain ? " plain" : "");
    }
}

// ---------------------------------------------------------------- log row

// A row of m for bank at time, as a single fetch's log row is made.
static log_row row_of(const local_clock &time, const char *bank, const measurement &m) {
    log_row row;
    start_log_row(&time, bank, &m, &row);
    set_log_cell(&row, column_curves, 1);
    return row;
}

TEST(log_row_text, writes_the_time_the_bank_the_gate_and_every_value_in_either_version) {
    measurement m = {};
    m.first_sample = 0;
    m.last_sample = 511;
    const double values[measure_item_count] = {1,      -1,    2,      0,    0.1,
                                               1e-05,  -0.25, 1234.5, 2500, 4e-04,
                                               2.5e-7, 0,     1e-300, 7e22, 33.333333333333336};
    for (int i = 0; i < measure_item_count; i++) {
        m.values[i] = {values[i], true};
    }
    m.values[measure_fall].known = false;
    log_row at = row_of({2026, 12, 24, 14, 3, 7, 512, 60}, "CH1", m);
    char row[log_row_size];
    // Version 1: 19 columns, each value as the shortest text that reads back to it.
    int length = log_row_text(&at, 1, row);
    const char *want_1 =
        "2026-12-24T14:03:07.512+01:00,CH1,0,511,1,-1,2,0,0.1,1e-05,-0.25,1234.5,2500,4e-04,"
        "2.5e-07,,1e-300,7e+22,33.333333333333336\n";
    EXPECT_STREQ(row, want_1);
    EXPECT_EQ(length, int(std::strlen(want_1)));
    // Version 2: 34 columns, at most 9 significant digits; curves 1, clipped 0 (m's flag),
    // the columns between them empty.
    length = log_row_text(&at, 2, row);
    const char *want_2 =
        "2026-12-24T14:03:07.512+01:00,CH1,0,511,1,-1,2,0,0.1,1e-05,-0.25,1234.5,2500,0.0004,"
        "2.5e-07,,1e-300,7e+22,33.3333333,1,,,,,,,,,,,,,,0\n";
    EXPECT_STREQ(row, want_2);
    EXPECT_EQ(length, int(std::strlen(want_2)));

    // The exact decimal rounded: 25000, not 24999.999999999996; a whole column as it is;
    // the reference a name; a column a later figure fills, once set.
    set_log_cell(&at, column_of_item(measure_frequency), 24999.999999999996);
    set_log_cell(&at, column_sine_phase, -37.300000000000004);
    set_log_cell(&at, column_clipped, 1);
    set_log_cell(&at, column_curves, 16);
    at.reference = "CH1";
    log_row_text(&at, 2, row);
    EXPECT_STREQ(row,
                 "2026-12-24T14:03:07.512+01:00,CH1,0,511,1,-1,2,0,0.1,1e-05,-0.25,1234.5,25000,"
                 "0.0004,2.5e-07,,1e-300,7e+22,33.3333333,16,,,,-37.3,,,,CH1,,,,,,1\n");

    // West of UTC, a time at midnight, an empty gate and nothing determined.
    measurement none = {};
    none.first_sample = none.last_sample = -1;
    log_row west = row_of({2027, 1, 2, 0, 0, 0, 5, -(5 * 60 + 30)}, "REF4", none);
    log_row_text(&west, 1, row);
    EXPECT_STREQ(row, "2027-01-02T00:00:00.005-05:30,REF4,,,,,,,,,,,,,,,,,\n");
    log_row_text(&west, 2, row);
    EXPECT_STREQ(row, "2027-01-02T00:00:00.005-05:30,REF4,,,,,,,,,,,,,,,,,,1,,,,,,,,,,,,,,0\n");
}

TEST(log_row_text, every_value_of_the_cases_reads_back_as_each_version_writes_it) {
    for (const measure_case &c : cases) {
        measurement m;
        measure_samples(c.codes.data(), nullptr, int(c.codes.size()), c.volts_per_division,
                        c.seconds_per_division, &m);
        m.first_sample = 0;
        m.last_sample = int(c.codes.size()) - 1;
        const log_row at = row_of({2026, 12, 24, 14, 3, 7, 512, 60}, "CH2", m);
        for (int version : {1, 2}) {
            char row[log_row_size];
            log_row_text(&at, version, row);
            // The cells after the time, the bank and the gate, one for each value.
            const char *p = row;
            for (int comma = 0; comma < 4; comma++) {
                p = std::strchr(p, ',') + 1;
            }
            for (int i = 0; i < measure_item_count; i++) {
                const char *end = std::strpbrk(p, ",\n");
                ASSERT_NE(end, nullptr) << c.name;
                std::string cell(p, end);
                if (!m.values[i].known) {
                    EXPECT_EQ(cell, "") << c.name << ": " << item_names[i];
                } else if (version == 1) {
                    EXPECT_EQ(std::strtod(cell.c_str(), nullptr), m.values[i].value)
                        << c.name << ": " << item_names[i] << " " << cell;
                } else {
                    char nine[32];
                    std::snprintf(nine, sizeof nine, "%.9g", m.values[i].value);
                    EXPECT_EQ(cell, nine) << c.name << ": " << item_names[i];
                }
                p = end + 1;
            }
            // Version 2 goes on with curves 1, 13 columns still empty and clipped.
            std::string tail;
            if (version == 2) {
                tail = "1";
                tail.append(size_t(log_column_count - log_version_1_columns - 1), ',');
                tail += m.clipped ? "1\n" : "0\n";
            }
            EXPECT_EQ(std::string(p), tail) << c.name << ": one row, one line feed";
        }
    }
}

TEST(log_header, names_every_column_of_the_row_in_either_version) {
    EXPECT_STREQ(log_header(1),
                 "# dsoview log 1\n"
                 "time,bank,first_sample,last_sample,max_V,min_V,pk_pk_V,mean_V,rms_V,top_V,"
                 "base_V,amplitude_V,frequency_Hz,period_s,rise_s,fall_s,pos_width_s,"
                 "neg_width_s,duty_percent\n");
    EXPECT_STREQ(log_header(2),
                 "# dsoview log 2\n"
                 "time,bank,first_sample,last_sample,max_V,min_V,pk_pk_V,mean_V,rms_V,top_V,"
                 "base_V,amplitude_V,frequency_Hz,period_s,rise_s,fall_s,pos_width_s,"
                 "neg_width_s,duty_percent,curves,sine_frequency_Hz,sine_amplitude_V,"
                 "sine_offset_V,sine_phase_deg,sinad_dB,enob_bits,thd_percent,reference,delay_s,"
                 "pair_phase_deg,gain,lag_s,correlation,clipped\n");
    // The column table names the header row's cells, in order.
    for (int version : {1, 2}) {
        std::string names;
        for (int c = 0; c < log_columns_of(version); c++) {
            names += std::string(c > 0 ? "," : "") + log_columns[c].name;
        }
        const std::string header = log_header(version);
        EXPECT_EQ(header.substr(header.find('\n') + 1), names + "\n");
    }
}
