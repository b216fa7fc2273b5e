// The settings lines: packed from row 34 in bank order, exact texts, each in its trace's colour.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"
#include "test_support.h"

// Marks bank valid with the two scale texts as the decoder would have stored them.
static void fetched(waveform &bank, const char *seconds, const char *volts) {
    std::snprintf(bank.seconds_verbose, sizeof bank.seconds_verbose, "%s", seconds);
    std::snprintf(bank.volts_verbose, sizeof bank.volts_verbose, "%s", volts);
    bank.valid = 1;
}

struct text_case {
    const char *name;
    std::vector<int> valid;          // bank indices, in the order they were fetched
    bool empty_texts;                // the scale texts stay empty (no index had a row)
    std::vector<const char *> rows;  // rows 34 onward, columns 1 to 28
};

// Names the case in test output instead of dumping its bytes.
static void PrintTo(const text_case &c, std::ostream *os) {
    *os << c.name;
}

static const char *const blank = "                            ";

// clang-format off
static const text_case text_cases[] = {
    {"no_bank_valid_prints_nothing", {}, false, {blank}},
    {"only_ref_3_goes_on_row_34", {4}, false, {"RF 3 0.1 uS/Div  10 mV/div  ", blank}},
    {"ref_1_first_then_chanel_1", {2, 0}, false,
     {"Ch 1 50  nS/Div   5 mV/div  ",
      "RF 1 0.1 uS/Div  10 mV.div  ", blank}},
    {"every_bank_with_its_label_and_unit", {0, 1, 2, 3, 4, 5}, false,
     {"Ch 1 50  nS/Div   5 mV/div  ",
      "CH 2 20   S/Div  50  V.div  ",
      "RF 1 0.1 uS/Div  10 mV.div  ",
      "RF 2 1.0  S/Div  0.5 V/div  ",
      "RF 3 0.1 uS/Div  10 mV/div  ",
      "RF 4 10  mS/Div  1.0 V/div  ", blank}},
    {"empty_fields_print_six_spaces", {5, 3}, true,
     {"RF 2       /Div       /div  ",
      "RF 4       /Div       /div  ", blank}},
};
// clang-format on

// Fetches bank i: the scale texts it gets in the cases, or none.
static void fetch_bank(int i, bool empty_texts) {
    static const char *const seconds[bank_count] = {"50  nS", "20   S", "0.1 uS",
                                                    "1.0  S", "0.1 uS", "10  mS"};
    static const char *const volts[bank_count] = {"  5 mV", " 50  V", " 10 mV",
                                                  " 0.5 V", " 10 mV", " 1.0 V"};
    fetched(*banks[i], empty_texts ? "" : seconds[i], empty_texts ? "" : volts[i]);
}

class settings_lines : public ::testing::TestWithParam<text_case> {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_P(settings_lines, stand_packed_from_row_34_in_bank_order) {
    const text_case &c = GetParam();
    for (int i : c.valid) {
        fetch_bank(i, c.empty_texts);
        update_text();  // as after each fetch
    }
    update_text();
    for (size_t r = 0; r < c.rows.size(); r++) {
        EXPECT_STREQ(screen_text(34 + int(r), 1, 28), c.rows[r]) << "row " << 34 + r;
    }
    EXPECT_STREQ(screen_text(33, 1, 28), blank);
}

INSTANTIATE_TEST_SUITE_P(text, settings_lines, ::testing::ValuesIn(text_cases),
                         [](const ::testing::TestParamInfo<text_case> &info) {
                             return std::string(info.param.name);
                         });

class settings_colour : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_F(settings_colour,
       each_line_is_in_its_banks_trace_colour_and_later_text_in_the_console_colour) {
    for (int i = 0; i < bank_count; i++) {
        fetch_bank(i, false);
    }
    update_text();
    for (int i = 0; i < bank_count; i++) {
        const int top = (34 + i - 1) * cell_size;
        const int lit = 27 * cell_size * cell_size -
                        count_colour(0, 0, top, 27 * cell_size - 1, top + cell_size - 1);
        EXPECT_GT(lit, 0);
        EXPECT_EQ(count_colour(trace_colour[i], 0, top, 27 * cell_size - 1, top + cell_size - 1),
                  lit)
            << "row " << 34 + i;
    }
    // Text printed afterwards, like the cursor readout, takes the console colour again.
    set_text_position(40, 1);
    print_text("X");
    const int top = 39 * cell_size;
    EXPECT_GT(count_colour(default_text_colour, 0, top, cell_size - 1, top + cell_size - 1), 0);
}
