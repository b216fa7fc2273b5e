// The sample conversion and the banks as start-up leaves them.

#include <gtest/gtest.h>

#include <cstddef>

#include "store/store.h"
#include "test_support.h"

struct hex_case {
    const char pair[3];
    short value;
};

TEST(hex_to_int, follows_the_digit_rule_for_every_kind_of_character) {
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
    for (int i = 0; i < bank_count; i++) {
        EXPECT_EQ(banks[i], order[i]);
        EXPECT_EQ(banks[i]->valid, 0);
        EXPECT_STREQ(banks[i]->volts_verbose, "");
        EXPECT_EQ(banks[i]->wave_data[0], 0);
    }
}

// The record keeps its fields in the order the instrument's settings were laid out in it.
#define FOLLOWS(a, b) static_assert(offsetof(waveform, a) < offsetof(waveform, b), #b " after " #a)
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
