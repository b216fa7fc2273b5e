// The cursor readout: heading, one row per valid bank, numbers with their prefixes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cursors/cursors.h"
#include "display/display.h"
#include "link/link.h"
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
    bank->sample_count = 512;
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", sample_1);
    std::memcpy(&bank->wave_data[2 * (cursor_1.position + 3)], pair, 2);
    std::snprintf(pair, sizeof pair, "%02X", sample_2);
    std::memcpy(&bank->wave_data[2 * (cursor_2.position + 3)], pair, 2);
    set_sample_values(bank);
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

// The readout writes its numbers without snprintf; the text must be snprintf's to the
// character.  The numbers as snprintf formats them, after the same scaling:
static void format_by_snprintf(float number, char out[cursor_units_size]) {
    char unit = ' ';
    bool minus = false;
    if (number < 0) {
        number = number * -1;
        minus = true;
    }
    for (char prefix : {'m', 'u', 'n', 'p'}) {
        if (number < 0.1) {
            number = number * 1000;
            unit = prefix;
        }
    }
    if (minus) {
        number = number * -1;
    }
    std::snprintf(out, cursor_units_size, "%6.2f%c", double(number), unit);
}

// Halfway cases (x.xx5 exactly, which round to the even hundredth), numbers that round to
// zero from below, signed zeros, the largest and smallest floats, infinities, NaN, and a
// spread of a million bit patterns.
TEST_F(cursor_readout, numbers_read_as_snprintf_writes_them) {
    std::vector<float> numbers = {0.125f,   0.375f,   0.625f,    0.875f,   -0.125f,   2.5f / 100,
                                  1.005f,   99.995f,  999.995f,  -0.004f,  -0.0f,     0.0f,
                                  0.1f,     0.0999f,  1e13f,     -1e13f,   9.99e12f,  3.4e38f,
                                  -3.4e38f, 1.4e-45f, -1.4e-45f, INFINITY, -INFINITY, NAN};
    for (int k = 0; k < 4096; k++) {
        numbers.push_back(float(k) / 8);  // every eighth, halfway cases among them
        numbers.push_back(-float(k) / 8);
    }
    unsigned state = 2718;
    for (int i = 0; i < 1000000; i++) {
        state = state * 1103515245u + 12345u;
        unsigned bits = state ^ (state >> 16) * 0x45D9F3Bu;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        numbers.push_back(f);
    }
    for (float f : numbers) {
        char ours[cursor_units_size], theirs[cursor_units_size];
        format_cursor_units(f, ours);
        format_by_snprintf(f, theirs);
        ASSERT_STREQ(ours, theirs) << "the float " << f;
    }
}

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

// ---------------------------------------------------------------- samples not carried

struct missing_case {
    const char *what;
    short position_1, position_2;
    short sample_count;  // whole samples the reply carried
    const char *row;     // from column 30 to 72
};

// 1 V/div, samples 158 and 98 at the two cursors, 1 ms/div; a cursor at p reads sample p + 3.
static const missing_case missing_cases[] = {
    {"every_sample_carried", 10, 490, 512, "  9.60mS    1.00 V   -1.00 V   -2.00 V     "},
    {"the_right_cursor_on_the_last_sample", 10, 490, 494,
     "  9.60mS    1.00 V   -1.00 V   -2.00 V     "},
    {"the_right_cursor_past_the_last_sample", 10, 490, 493,
     "  9.60mS    1.00 V     --- V     --- V     "},
    {"both_past_the_last_sample", 10, 490, 13, "  9.60mS     --- V     --- V     --- V     "},
    {"the_left_cursor_on_the_only_sample_it_needs", 0, 100, 4,
     "  2.00mS    1.00 V     --- V     --- V     "},
    {"no_sample_at_all", 0, 500, 0, " 10.00mS     --- V     --- V     --- V     "},
};

static void PrintTo(const missing_case &c, std::ostream *os) {
    *os << c.what;
}

class cursor_missing : public cursor_readout, public ::testing::WithParamInterface<missing_case> {};

// A cursor past the last sample of a short block reads no voltage, whatever an earlier
// curve left in wave_data there, and the difference needs both voltages.
TEST_P(cursor_missing, a_voltage_past_the_last_sample_reads_dashes) {
    const missing_case &c = GetParam();
    cursor_1.position = c.position_1;
    cursor_2.position = c.position_2;
    fill_bank(&chanel_1, 0.001f, 1.0f, 158, 98);
    chanel_1.sample_count = c.sample_count;
    update_cursors();
    EXPECT_EQ(screen_text(34, 30, 72), std::string(c.row));
}

INSTANTIATE_TEST_SUITE_P(banks, cursor_missing, ::testing::ValuesIn(missing_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- row width

// A reply decoded into ref_1 with the volts index and the time base given, 512 samples of
// 128 but for samples 3 and 503, which the cursors at 0 and 500 read.
static void decode_settings(int volts_index, int time_base, int sample_3, int sample_503) {
    static const char hex[] = "0123456789ABCDEF";
    char reply[5 + 16 + 1024 + 2] = "CURV:";
    char *settings = reply + 5;
    for (int n = 0; n < 16; n++) {
        settings[n] = '@';  // 0x40: every settings bit clear
    }
    settings[1] = char(0x40 | volts_index);
    settings[4] = char(0x40 | (time_base & 0x0F));
    settings[5] = char(0x40 | time_base >> 4);
    char *samples = settings + 16;
    for (int k = 0; k < 512; k++) {
        const int s = k == 3 ? sample_3 : k == 503 ? sample_503 : 128;
        samples[2 * k] = hex[s >> 4];
        samples[2 * k + 1] = hex[s & 0x0F];
    }
    samples[1024] = ';';
    std::memcpy(buffer, reply, sizeof reply);
    buffer[sizeof reply] = 0;
    ASSERT_EQ(decode_scope(&ref_1), 1);
}

// The row is as wide as the widest the decoder's tables allow.  The time column's width
// depends on the time base alone (widest with the cursors at the ends of their range), the
// voltages' on the volts index and the two samples: every time base, and every volts index
// with every pair of samples.  The widest, 20 S/div and 50 V/div, ends at column 72.
TEST_F(cursor_readout, the_widest_row_any_settings_give_ends_at_column_72) {
    cursor_1.position = 0;
    cursor_2.position = 500;
    auto printed_width = [] {
        set_text_position(34, 30);
        do_cursor(&ref_1);
        return text_column - 30;
    };
    int widest_time = 0;
    for (int time_base = 0; time_base < 32; time_base++) {
        std::memset(&ref_1, 0, sizeof ref_1);
        decode_settings(0, time_base, 128, 128);
        const int width = printed_width() - 30;  // the three voltages of 0 V take 10 each
        widest_time = width > widest_time ? width : widest_time;
    }
    int widest_volts = 0;
    for (int volts_index = 0; volts_index < 16; volts_index++) {
        std::memset(&ref_1, 0, sizeof ref_1);
        decode_settings(volts_index, 0, 128, 128);
        for (int s1 = 0; s1 < 256; s1++) {
            for (int s2 = 0; s2 < 256; s2++) {
                static const char hex[] = "0123456789ABCDEF";
                const char pair_1[2] = {hex[s1 >> 4], hex[s1 & 0x0F]};
                const char pair_2[2] = {hex[s2 >> 4], hex[s2 & 0x0F]};
                std::memcpy(&ref_1.wave_data[2 * 3], pair_1, 2);
                std::memcpy(&ref_1.wave_data[2 * 503], pair_2, 2);
                ref_1.sample_value[3] = (unsigned char)s1;  // as the decoder reads them
                ref_1.sample_value[503] = (unsigned char)s2;
                const int width = printed_width() - 10;  // "  0.00nS  " at 50 nS/div
                widest_volts = width > widest_volts ? width : widest_volts;
            }
        }
    }
    EXPECT_EQ(widest_time, 10);   // "200.00 S  "
    EXPECT_EQ(widest_volts, 33);  // three of "-213.33 V  ", "-113.33 V  " and the like
    EXPECT_EQ(30 + widest_time + widest_volts - 1, 72);

    decode_settings(12, 26, 68, 0);  // 50 V/div, 20 S/div: -100.00, -213.33, -113.33
    update_cursors();
    EXPECT_STREQ(screen_text(34, 30, 72), "200.00 S  -100.00 V  -213.33 V  -113.33 V  ");
}

struct tail_case {
    const char *what;
    float volts_before;  // a row printed first, with samples 255 and 0
    float volts;         // the row printed over it, with samples 158 and 98
    const char *row;     // columns 30 to 80 after the second row
};

static const tail_case tail_cases[] = {
    {"after_wide_numbers_at_50_V", 50.0f, 1.0f,
     " 20.00mS    1.00 V   -1.00 V   -2.00 V                "},
    {"after_one_wide_number_at_20_V", 20.0f, 0.005f,
     " 20.00mS    5.00mV   -5.00mV  -10.00mV                "},
    {"the_wide_row_itself", 1.0f, 50.0f, " 20.00mS   50.00 V  -50.00 V  -100.00 V               "},
};

static void PrintTo(const tail_case &c, std::ostream *os) {
    *os << c.what;
}

class cursor_tail : public cursor_readout, public ::testing::WithParamInterface<tail_case> {};

// A row printed over a wider one leaves none of it standing: each row covers columns 30 to
// 72, and nothing right of them is written.
TEST_P(cursor_tail, a_narrower_row_covers_the_wider_row_before_it) {
    const tail_case &c = GetParam();
    cursor_1.position = 0;
    cursor_2.position = 1;
    set_text_position(34, 1);
    for (int column = 1; column <= 80; column++) {
        print_text("#");  // any cell left unwritten shows
    }
    fill_bank(&chanel_1, 1.0f, c.volts_before, 255, 0);
    update_cursors();
    fill_bank(&chanel_1, 1.0f, c.volts, 158, 98);
    update_cursors();
    std::string row = screen_text(34, 30, 80);
    EXPECT_EQ(row.substr(0, 43), std::string(c.row).substr(0, 43));
    EXPECT_EQ(row.substr(43), "########") << "columns 73 to 80 are not the readout's";
}

INSTANTIATE_TEST_SUITE_P(banks, cursor_tail, ::testing::ValuesIn(tail_cases),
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
