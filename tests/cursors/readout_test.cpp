// The cursor readout: heading, one row per valid bank, numbers with their prefixes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"
#include "test_support.h"

static const char heading[] = "\x7ftime    volts     volts     \x7fvolts";

// A bank holding a curve of 512 samples of 128, but for the samples the readout takes
// for the two cursors: sample position + 3 of each.
static void fill_bank(waveform *bank, float seconds, float volts, int sample_1, int sample_2) {
    std::memset(bank, 0, sizeof *bank);
    for (int k = 0; k < 512; k++) {
        std::memcpy(&bank->wave_data[2 * k], "80", 2);
    }
    bank->wave_data[1024] = ';';
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", sample_1);
    std::memcpy(&bank->wave_data[2 * (cursor_1.position + 3)], pair, 2);
    std::snprintf(pair, sizeof pair, "%02X", sample_2);
    std::memcpy(&bank->wave_data[2 * (cursor_2.position + 3)], pair, 2);
    bank->seconds_number = seconds;
    bank->volts_number = volts;
    bank->valid = 1;
}

class cursor_readout : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        set_graph_viewport();
    }
};

// ---------------------------------------------------------------- one number

struct units_case {
    float number;
    const char *text;
};

static const units_case units_cases[] = {
    {0.0096f, "  9.60m"},  {1.0f, "  1.00 "},     {-0.5f, " -0.50 "},  {0.0f, "  0.00p"},
    {-0.0125f, "-12.50m"}, {0.1f, "  0.10 "},     {0.099f, " 99.00m"}, {5e-5f, " 50.00u"},
    {5e-8f, " 50.00n"},    {5e-11f, " 50.00p"},   {1e-14f, "  0.01p"}, {-3e-8f, "-30.00n"},
    {-200.0f, "-200.00 "}, {1234.5f, "1234.50 "}, {20.0f, " 20.00 "},
};

// Names the case by the text it must print, so its test name is the same in every build.
static void PrintTo(const units_case &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class cursor_units : public cursor_readout, public ::testing::WithParamInterface<units_case> {};

TEST_P(cursor_units, six_characters_and_a_prefix) {
    const units_case &c = GetParam();
    char text[cursor_units_size];
    format_cursor_units(c.number, text);
    EXPECT_STREQ(text, c.text);
    set_text_position(20, 1);
    update_cursors_units(c.number);
    EXPECT_EQ(screen_text(20, 1, int(std::strlen(c.text))), std::string(c.text));
}

INSTANTIATE_TEST_SUITE_P(numbers, cursor_units, ::testing::ValuesIn(units_cases));

// ---------------------------------------------------------------- one row

struct row_case {
    const char *what;
    short position_1, position_2;
    float seconds, volts;  // per division
    int sample_1, sample_2;
    const char *row;  // from column 30
};

static const row_case row_cases[] = {
    {"start_positions_at_1_ms", 10, 490, 0.001f, 1.0f, 128, 128,
     "  9.60mS    0.00pV    0.00pV    0.00pV  "},
    {"one_division_up_and_down_at_1_V", 10, 490, 0.001f, 1.0f, 158, 98,
     "  9.60mS    1.00 V   -1.00 V   -2.00 V  "},
    {"half_a_volt_below_at_0_5_V", 10, 490, 0.001f, 0.5f, 98, 128,
     "  9.60mS   -0.50 V    0.00pV    0.50 V  "},
    {"no_time_scale", 10, 490, 0.0f, 1.0f, 128, 128, "  0.00pS    0.00pV    0.00pV    0.00pV  "},
    {"millivolts_keep_their_sign", 100, 200, 0.0005f, 0.005f, 53, 128,
     "  1.00mS  -12.50mV    0.00pV   12.50mV  "},
    {"single_precision_tenth", 0, 500, 20.0f, 0.1f, 158, 158,
     "200.00 S    0.10 V    0.10 V    0.00pV  "},
    {"wide_numbers_push_the_row_right", 0, 1, 1.0f, 50.0f, 255, 0,
     " 20.00mS  211.67 V  -213.33 V  -425.00 V  "},
};

static void PrintTo(const row_case &c, std::ostream *os) {
    *os << c.what;
}

class cursor_row : public cursor_readout, public ::testing::WithParamInterface<row_case> {};

TEST_P(cursor_row, reads_time_and_volts_at_the_cursors) {
    const row_case &c = GetParam();
    cursor_1.position = c.position_1;
    cursor_2.position = c.position_2;
    fill_bank(&chanel_1, c.seconds, c.volts, c.sample_1, c.sample_2);
    update_cursors();
    int last = 30 + int(std::strlen(c.row)) - 1;
    EXPECT_EQ(screen_text(34, 30, last), std::string(c.row));
}

INSTANTIATE_TEST_SUITE_P(banks, cursor_row, ::testing::ValuesIn(row_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- the table

TEST_F(cursor_readout, with_no_bank_valid_prints_the_heading_only) {
    update_cursors();
    EXPECT_STREQ(screen_text(33, 33, 67), heading);
    EXPECT_STREQ(screen_text(33, 1, 32), std::string(32, ' ').c_str());
    EXPECT_STREQ(screen_text(33, 68, 80), std::string(13, ' ').c_str());
    for (int row = 34; row <= 41; row++) {
        EXPECT_EQ(count_colour(0, 0, (row - 1) * 8, screen_width - 1, row * 8 - 1),
                  8 * screen_width)
            << "text row " << row;
    }
}

TEST_F(cursor_readout, a_lone_bank_takes_row_34) {
    fill_bank(&ref_2, 0.001f, 1.0f, 158, 128);
    update_cursors();
    EXPECT_STREQ(screen_text(34, 30, 69), "  9.60mS    1.00 V    0.00pV   -1.00 V  ");
    EXPECT_STREQ(screen_text(35, 1, 80), std::string(80, ' ').c_str());
    EXPECT_EQ(wavebank, &ref_2);
}

TEST_F(cursor_readout, six_banks_take_rows_34_to_39_in_bank_order) {
    for (int i = 0; i < bank_count; i++) {
        fill_bank(banks[i], 0.001f, 0.5f * float(i + 1), 158, 128);  // 0.50 V, 1.00 V, ...
    }
    update_cursors();
    const char *volts_1[bank_count] = {"  0.50 ", "  1.00 ", "  1.50 ",
                                       "  2.00 ", "  2.50 ", "  3.00 "};
    for (int i = 0; i < bank_count; i++) {
        EXPECT_STREQ(screen_text(34 + i, 40, 46), volts_1[i]) << "text row " << 34 + i;
    }
    EXPECT_EQ(wavebank, &ref_4);
}

TEST_F(cursor_readout, prints_in_the_text_colour_it_finds) {
    fill_bank(&chanel_1, 0.001f, 1.0f, 158, 98);
    set_text_colour(12);
    update_cursors();
    int lit = 0;
    for (int colour = 1; colour < 16; colour++) {
        int n = count_colour(colour, 0, 32 * 8, screen_width - 1, 34 * 8 - 1);
        EXPECT_EQ(n == 0, colour != 12) << "colour " << colour;
        lit += n;
    }
    EXPECT_GT(lit, 0);
}
