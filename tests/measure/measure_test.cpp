// The measurements against answers worked out by hand, the gate, the cells and the log row.
//
// Codes are given as runs (code, how many); with 1 V/div a code c is (c - 128) / 30 V,
// and with 1 ms/div one sample is 20 us. Instants below are in samples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "measure/measure.h"
#include "test_support.h"

using runs = std::vector<std::pair<double, int>>;  // a code, how many samples in a row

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
    // 0.1 s/div (2 ms a sample). Base 83 and Top 173 (ties, the codes farther out): levels
    // 92 / 128 / 164. Rising over 1..10 (L10 1.9, L50 5.5, L90 9.1), falling over 12..21
    // (L90 12.9, L50 16.5, L10 20.1).
    {"triangle",
     codes_of({{73, 1}, {83, 1}, {93, 1}, {103, 1}, {113, 1}, {123, 1}, {133, 1}, {143, 1},
               {153, 1}, {163, 1}, {173, 1}, {183, 1}, {173, 1}, {163, 1}, {153, 1}, {143, 1},
               {133, 1}, {123, 1}, {113, 1}, {103, 1}, {93, 1}, {83, 1}}, 3),
     2, 0.1,
     {{measure_max, 11.0 / 3}, {measure_min, -11.0 / 3}, {measure_pk_pk, 22.0 / 3},
      {measure_mean, 0}, {measure_rms, std::sqrt(1025.0) / 15}, {measure_top, 3},
      {measure_base, -3}, {measure_amplitude, 6}, {measure_period, 0.044},
      {measure_frequency, 1 / 0.044}, {measure_rise, 0.0144}, {measure_fall, 0.0144},
      {measure_pos_width, 0.022}, {measure_neg_width, 0.022}, {measure_duty, 50}}},
    // The square above with fractional codes, as a mean of curves holds them: 97.75 and
    // 158.25 fall in the bins of 98 and 158, so the levels stay 104 / 128 / 152 and the
    // 50 % crossings where they were; Max and Min are the codes' own, and each edge's 10 %
    // to 90 % time is 1 + 17.75 / 30.25 samples.
    {"square_of_fractional_codes", codes_of({{97.75, 9}, {128, 1}, {158.25, 9}, {128, 1}}, 5),
     1, 1e-3,
     {{measure_max, 30.25 / 30}, {measure_min, -30.25 / 30}, {measure_pk_pk, 60.5 / 30},
      {measure_mean, 0}, {measure_rms, 30.25 * std::sqrt(0.9) / 30}, {measure_top, 1},
      {measure_base, -1}, {measure_amplitude, 2},
      {measure_period, 20 * us20}, {measure_frequency, 1 / (20 * us20)},
      {measure_rise, (1 + 17.75 / 30.25) * us20}, {measure_fall, (1 + 17.75 / 30.25) * us20},
      {measure_pos_width, 10 * us20}, {measure_neg_width, 10 * us20}, {measure_duty, 50}}},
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

TEST(measure_codes, gives_the_values_worked_out_by_hand) {
    for (const measure_case &c : cases) {
        measurement m;
        std::memset(&m, 0x55, sizeof m);  // nothing may be left as it was
        measure_codes(c.codes.data(), int(c.codes.size()), c.volts_per_division,
                      c.seconds_per_division, &m);
        expect_values(m, c.want, c.name);
    }
}

// ---------------------------------------------------------------- the gate and the bank

static void put_samples(waveform *bank, const std::vector<double> &codes, int sample_count,
                        double volts, double seconds) {
    static const char hex[] = "0123456789ABCDEF";
    std::memset(bank->wave_data, '0', sizeof bank->wave_data);  // code 0 past the curve
    for (size_t k = 0; k < codes.size(); k++) {
        const int code = int(codes[k]);
        bank->wave_data[2 * k] = hex[code >> 4];
        bank->wave_data[2 * k + 1] = hex[code & 15];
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

// ---------------------------------------------------------------- cells

struct cell_case {
    double value;
    bool known;
    bool percent;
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
    };
    // clang-format on
    for (const cell_case &c : cases) {
        char cell[measure_cell_size];
        std::memset(cell, 'x', sizeof cell);
        measure_value v = {c.value, c.known};
        measure_cell(&v, c.percent, cell);
        EXPECT_STREQ(cell, c.cell) << c.value << (c.percent ? " %" : "");
    }
}

// ---------------------------------------------------------------- log row

TEST(log_row_text, writes_the_time_the_bank_the_gate_and_every_value) {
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
    const log_row at = {{2026, 12, 24, 14, 3, 7, 512, 60}, "CH1", m};
    char row[log_row_size];
    int length = log_row_text(&at, row);
    const char *want =
        "2026-12-24T14:03:07.512+01:00,CH1,0,511,1,-1,2,0,0.1,1e-05,-0.25,1234.5,2500,4e-04,"
        "2.5e-07,,1e-300,7e+22,33.333333333333336\n";
    EXPECT_STREQ(row, want);
    EXPECT_EQ(length, int(std::strlen(want)));

    // West of UTC, a time at midnight, an empty gate and nothing determined.
    measurement none = {};
    none.first_sample = none.last_sample = -1;
    const log_row west = {{2027, 1, 2, 0, 0, 0, 5, -(5 * 60 + 30)}, "REF4", none};
    log_row_text(&west, row);
    EXPECT_STREQ(row, "2027-01-02T00:00:00.005-05:30,REF4,,,,,,,,,,,,,,,,,\n");
}

TEST(log_row_text, every_value_of_the_cases_reads_back_to_the_same_double) {
    for (const measure_case &c : cases) {
        measurement m;
        measure_codes(c.codes.data(), int(c.codes.size()), c.volts_per_division,
                      c.seconds_per_division, &m);
        m.first_sample = 0;
        m.last_sample = int(c.codes.size()) - 1;
        const log_row at = {{2026, 12, 24, 14, 3, 7, 512, 60}, "CH2", m};
        char row[log_row_size];
        log_row_text(&at, row);
        // The cells after the time, the bank and the gate, one for each value.
        const char *p = row;
        for (int comma = 0; comma < 4; comma++) {
            p = std::strchr(p, ',') + 1;
        }
        for (int i = 0; i < measure_item_count; i++) {
            const char *end = std::strpbrk(p, ",\n");
            ASSERT_NE(end, nullptr) << c.name;
            std::string cell(p, end);
            if (m.values[i].known) {
                EXPECT_EQ(std::strtod(cell.c_str(), nullptr), m.values[i].value)
                    << c.name << ": " << item_names[i] << " " << cell;
            } else {
                EXPECT_EQ(cell, "") << c.name << ": " << item_names[i];
            }
            p = end + 1;
        }
        EXPECT_EQ(*p, 0) << c.name << ": one row, one line feed";
    }
}

TEST(log_header_text, names_every_column_of_the_row) {
    EXPECT_STREQ(log_header_text,
                 "# dsoview log 1\n"
                 "time,bank,first_sample,last_sample,max_V,min_V,pk_pk_V,mean_V,rms_V,top_V,"
                 "base_V,amplitude_V,frequency_Hz,period_s,rise_s,fall_s,pos_width_s,"
                 "neg_width_s,duty_percent\n");
}
