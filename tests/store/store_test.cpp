// The sample conversion and the banks as start-up leaves them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "store/store.h"
#include "test_support.h"

// pair holds two characters and a closing nul, so a failing case can be streamed as a string.
struct hex_case {
    const char pair[3];
    short value;
};

TEST(hex_to_int, follows_the_digit_rule_for_every_kind_of_character) {
    // The expected values fit one rule: subtract 48 up to '9' and 55 above it, then keep the low
    // four bits. So ':' (58) counts as 3 and ":0" gives 3 * 16 + 0 = 48, while 'G' (71) gives 16,
    // whose low four bits are 0.
    const hex_case cases[] = {
        {"00", 0},   {"7F", 127}, {"80", 128}, {"9A", 154}, {"FF", 255}, {"ff", 255}, {"Ff", 255},
        {"aB", 171}, {"G0", 0},   {"g0", 0},   {":0", 48},  {";;", 68},  {"  ", 0},   {"0:", 3},
    };
    for (const hex_case &c : cases) {
        EXPECT_EQ(hex_to_int(c.pair), c.value) << c.pair;
    }
    const char nuls[2] = {0, 0};
    EXPECT_EQ(hex_to_int(nuls), 0);
}

TEST(hex_to_int, gives_0_to_255_for_every_pair_of_bytes) {
    for (int hi = 0; hi < 256; hi++) {
        for (int lo = 0; lo < 256; lo++) {
            // No nul follows the two bytes, so a conversion that read a third would run past the
            // array.
            const char pair[2] = {char(hi), char(lo)};
            short v = hex_to_int(pair);
            ASSERT_GE(v, 0);
            ASSERT_LE(v, 255);
        }
    }
    // Bytes from 0x80 count as negative and keep their low four bits.
    const char high[2] = {char(0xC5), char(0xFA)};
    EXPECT_EQ(hex_to_int(high), 16 * 5 + 10);
}

TEST(banks, start_empty_in_bank_order) {
    reset_for_test();
    waveform *const order[] = {&chanel_1, &chanel_2, &ref_1, &ref_2, &ref_3, &ref_4};
    // order is indexed up to bank_count, so a new bank needs its entry here, at the same place as
    // in banks.
    for (int i = 0; i < bank_count; i++) {
        EXPECT_EQ(banks[i], order[i]);
        EXPECT_EQ(banks[i]->valid, 0);
        EXPECT_STREQ(banks[i]->volts_verbose, "");
        EXPECT_EQ(banks[i]->wave_data[0], 0);
    }
}

// The record keeps its fields in the order the instrument's settings were laid out in it.
#define FOLLOWS(a, b) static_assert(offsetof(waveform, a) < offsetof(waveform, b), #b " after " #a)
// Each check starts from the field the one before it ended on, so together they fix the whole
// order from valid to sample_value. They compare with less-than only, so padding or a new field
// between two neighbours still compiles.
FOLLOWS(valid, inv);
FOLLOWS(inv, var);
FOLLOWS(var, cplg);
FOLLOWS(cplg, volts_verbose);
FOLLOWS(volts_verbose, volts_number);
FOLLOWS(volts_number, readout);
FOLLOWS(readout, xy);
FOLLOWS(xy, x10mag);
FOLLOWS(x10mag, seconds_verbose);
FOLLOWS(seconds_verbose, seconds_number);
FOLLOWS(seconds_number, trig_position);
FOLLOWS(trig_position, slope);
FOLLOWS(slope, trig_source);
FOLLOWS(trig_source, trig_mode);
FOLLOWS(trig_mode, time_out);
FOLLOWS(time_out, chan_sel);
FOLLOWS(chan_sel, recalled);
FOLLOWS(recalled, valid_store);
FOLLOWS(valid_store, acq_mode);
FOLLOWS(acq_mode, store_mode);
FOLLOWS(store_mode, auto_trig);
FOLLOWS(auto_trig, wave_data);
FOLLOWS(wave_data, comment_long);
FOLLOWS(comment_long, comment_title);
FOLLOWS(comment_title, sample_count);
FOLLOWS(sample_count, reply);
FOLLOWS(reply, sample_value);
#undef FOLLOWS
static_assert(sizeof(waveform::wave_data) == 1500 && sizeof(waveform::comment_long) == 127 &&
              sizeof(waveform::comment_title) == 20 && sizeof(waveform::cplg) == 10 &&
              sizeof(waveform::trig_position) == 6 && sizeof(waveform::acq_mode) == 6);
// With equal sizes, a completely full buffer still fits in a bank's reply.
static_assert(sizeof buffer == 2000 && sizeof(waveform::reply) == sizeof buffer);

// ---------------------------------------------------------------- the time axis

// Where the time view puts a sample, a code and a cursor: the trace shows sample p + 5 under
// the line of a cursor at p, which reads sample p + 3, and a code is drawn at 1.25 rows a
// count from row 129, cut toward zero.
TEST(time_axis, places_samples_codes_and_cursors_as_the_readout_reads_them) {
    for (int p : {0, 1, 10, 250, 490, 500}) {
        EXPECT_EQ(line_column_of(&time_view, p), p + 6);
        EXPECT_EQ(position_of(&time_view, line_column_of(&time_view, p)), p);
        EXPECT_EQ(sample_of(&time_view, line_column_of(&time_view, p)), p + 5);
        EXPECT_EQ(sample_read_at(&time_view, p), p + 3);
    }
    for (int k : {0, 1, 255, 511}) {
        EXPECT_EQ(column_of(&time_view, k), k + 1);
        EXPECT_EQ(sample_of(&time_view, column_of(&time_view, k)), k);
    }
    struct row_case {
        double code;
        int row;
    };
    const row_case rows[] = {
        {128, 129}, {127, 130}, {129, 128}, {0, 289},     {255, -29},
        {152, 99},  {104, 159}, {158, 92},  {128.5, 129}, {129.75, 127},
    };
    for (const row_case &c : rows) {
        EXPECT_EQ(row_of(&time_view, c.code), c.row) << c.code;
    }
    EXPECT_EQ(position_seconds(&time_view, 500, 0.001f), 500.0f / 50 * 0.001f);
    EXPECT_EQ(position_seconds(&time_view, 250, 20.0f), 100.0f);
}

// ---------------------------------------------------------------- an average

// A fixed generator, so that the noise is the same on every machine.
static unsigned next_random(unsigned *state) {
    unsigned x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

// A normal draw of mean 0, deviation 1 (Box and Muller).
static double normal(unsigned *state) {
    double u1 = (next_random(state) + 1.0) / 4294967296.0;
    double u2 = next_random(state) / 4294967296.0;
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
}

// Puts one curve of codes into destin as a decode does.
static void put_codes(waveform *destin, const int *codes) {
    for (int k = 0; k < trace_samples; k++) {
        destin->sample_value[k] = (unsigned char)codes[k];
    }
    destin->sample_count = trace_samples;
    destin->average_count = 0;
}

TEST(average, its_error_falls_as_the_root_of_the_curves_down_to_the_quantisation) {
    // The true curve lies off the code grid (a slow sine plus a third of a code); each
    // curve is it plus Gaussian noise, rounded to a code. The mean's RMS error against the
    // true curve is sqrt((sigma^2 + 1/12) / N) while the noise dithers the rounding, and no
    // better than the rounding's own sqrt(1/12) without noise.
    struct noise_case {
        double sigma;
        int curves;
        double rms;  // expected, counts
    };
    const noise_case cases[] = {
        {0.5, 1, 0.58}, {0.5, 4, 0.29}, {0.5, 16, 0.144}, {0.5, 64, 0.072}, {0.0, 16, 0.29},
    };
    for (const noise_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma << ", " << c.curves << " curves");
        waveform bank = {};
        unsigned state = 2027;
        double truth[trace_samples];
        for (int k = 0; k < trace_samples; k++) {
            truth[k] = 128.34 + 70 * std::sin(2 * M_PI * k / 97.3);
        }
        for (int n = 0; n < c.curves; n++) {
            int codes[trace_samples];
            for (int k = 0; k < trace_samples; k++) {
                codes[k] = int(std::lround(truth[k] + c.sigma * normal(&state)));
            }
            put_codes(&bank, codes);
            fold_into_average(&bank, n);
        }
        EXPECT_EQ(curves_averaged(&bank), c.curves);
        double mean[trace_samples];
        sample_codes(&bank, 0, trace_samples, mean);
        double squares = 0;
        for (int k = 0; k < trace_samples; k++) {
            EXPECT_EQ(mean[k], sample_code(&bank, k));
            squares += (mean[k] - truth[k]) * (mean[k] - truth[k]);
        }
        double rms = std::sqrt(squares / trace_samples);
        EXPECT_NEAR(rms, c.rms, 0.15 * c.rms);
    }
}

TEST(average, sums_are_whole_so_a_mean_is_exact_and_a_new_start_drops_the_old) {
    waveform bank = {};
    int codes[trace_samples];
    for (int k = 0; k < trace_samples; k++) {
        codes[k] = (k * 37) % 256;
    }
    // 4096 curves of the same codes (255 and 0 among them): the mean is each code, to
    // the bit, the sums k x code, and a rail sample stays flagged.
    for (int n = 0; n < average_curves_max; n++) {
        put_codes(&bank, codes);
        fold_into_average(&bank, n);
    }
    EXPECT_EQ(bank.average_count, average_curves_max);
    for (int k = 0; k < trace_samples; k++) {
        ASSERT_EQ(sample_code(&bank, k), double(codes[k])) << k;
        ASSERT_EQ(bank.average_sum[k], average_curves_max * codes[k]) << k;
        ASSERT_EQ(clipped_in_average(&bank, 0)[k], codes[k] == 0 || codes[k] == 255) << k;
    }
    // One curve at 255 where the others were 254: the flag stays after the mean leaves the
    // rail; a third curve's mean is a fraction.
    int high[trace_samples], low[trace_samples];
    for (int k = 0; k < trace_samples; k++) {
        high[k] = 255;
        low[k] = 254;
    }
    put_codes(&bank, high);
    fold_into_average(&bank, 0);  // a new start: the 4096 curves are gone
    put_codes(&bank, low);
    fold_into_average(&bank, 1);
    put_codes(&bank, low);
    fold_into_average(&bank, 2);
    EXPECT_EQ(curves_averaged(&bank), 3);
    EXPECT_EQ(sample_code(&bank, 7), (255 + 254 + 254) / 3.0);
    EXPECT_TRUE(clipped_in_average(&bank, 7)[0]);
    // A decode makes it a plain curve again, its own codes its samples.
    put_codes(&bank, codes);
    set_sample_values(&bank);  // no digits: sample_count samples of wave_data's NULs
    EXPECT_EQ(curves_averaged(&bank), 1);
    EXPECT_EQ(clipped_in_average(&bank, 0), nullptr);
}
