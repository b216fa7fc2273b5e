// The Measure table and the readout on the screen: both pages, row 33's words, the switch
// between the two tables, and keeping the table on the screen current after a bank changed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cursors/cursors.h"
#include "display/display.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"
#include "test_support.h"

static const char levels_heading[] = " Max V  Min V PkPk V Mean V  RMS V  Top V Base V ";
static const char timing_heading[] = "  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % ";
static const char sine_heading[] = "  f Hz Ampl V Offs V Phase\xF8  SINAD ENOB b  THD % ";

// 98 x9, 128, 158 x9, 128, five times, at 1 V/div and 1 ms/div: a square wave of 400 us
// (20 samples of 20 us), its edges 32 us, half of it high.
static const char square_levels[] = " 1.00  -1.00   2.00   0.00    949m  1.00  -1.00  ";
static const char square_timing[] = " 2.50k   400u  32.0u  32.0u   200u   200u  50.0  ";

static void put_square(waveform *bank, float volts) {
    std::memset(bank, 0, sizeof *bank);
    int k = 0;
    for (int period = 0; period < 5; period++) {
        for (int i = 0; i < 20; i++, k++) {
            const char *hex = i < 9 ? "62" : i == 9 || i == 19 ? "80" : "9E";
            std::memcpy(&bank->wave_data[2 * k], hex, 2);
        }
    }
    bank->wave_data[2 * k] = ';';
    bank->sample_count = short(k);
    set_sample_values(bank);
    bank->volts_number = volts;
    bank->seconds_number = 0.001f;
    std::snprintf(bank->volts_verbose, sizeof bank->volts_verbose, " 1.0 V");
    std::snprintf(bank->seconds_verbose, sizeof bank->seconds_verbose, "1.0 mS");
    bank->valid = 1;
}

class tables : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        set_graph_viewport();
    }
    // The text of rows 33 to 39 from column 28: every table character.
    static std::string table_area() {
        std::string text = screen_text(readout_heading_row, 1, 80);
        for (int row = first_settings_row; row < comment_row; row++) {
            text += std::string("|") + screen_text(row, 28, 80);
        }
        return text;
    }
};

TEST_F(tables, both_pages_for_six_banks_and_for_one) {
    for (int i = 0; i < bank_count; i++) {
        put_square(banks[i], 1.0f);
    }
    banks[3]->volts_number = 0.2f;  // REF2 at 0.2 V/div
    update_graph();
    update_text();
    print_measure_table();
    EXPECT_EQ(std::string(screen_text(readout_heading_row, 1, 28)), "Measured: whole record      ");
    EXPECT_EQ(std::string(screen_text(readout_heading_row, 30, 78)), levels_heading);
    for (int i = 0; i < bank_count; i++) {
        std::string want =
            i == 3 ? "  200m  -200m   400m  0.00    190m   200m  -200m " : square_levels;
        EXPECT_EQ(std::string(screen_text(first_settings_row + i, 30, 78)), want) << i;
        EXPECT_EQ(std::string(screen_text(first_settings_row + i, 28, 29)), "  ") << i;
    }
    EXPECT_EQ(table_on_screen(), table_measure);

    choose_measure_page(page_timing);
    choose_measure_gate(gate_between_cursors);
    print_measure_table();
    EXPECT_EQ(std::string(screen_text(readout_heading_row, 1, 28)), "Measured: between cursors   ");
    EXPECT_EQ(std::string(screen_text(readout_heading_row, 30, 78)), timing_heading);
    // Samples 13 to 99 of each (the cursors at 10 and 490, cut to 100 samples).
    for (int i = 0; i < bank_count; i++) {
        EXPECT_EQ(std::string(screen_text(first_settings_row + i, 30, 78)), square_timing) << i;
    }

    // One bank: its row beside its settings line on row 34, nothing on the rows below.
    for (int i = 0; i < bank_count; i++) {
        banks[i]->valid = i == 4;
    }
    choose_measure_page(page_levels);
    choose_measure_gate(gate_whole_record);
    print_measure_table();
    EXPECT_EQ(std::string(screen_text(first_settings_row, 30, 78)), square_levels);
    for (int row = first_settings_row + 1; row < comment_row; row++) {
        EXPECT_EQ(std::string(screen_text(row, 28, 80)), std::string(53, ' ')) << row;
    }
}

// A bank of 512 samples 128 + offset + amplitude cos(2 pi cycles k / 512 + phase), rounded, at
// 0.5 V/div (60 codes a volt) and 1 ms/div (20 us a sample).
static void put_cosine(waveform *bank, double amplitude, double offset, double cycles,
                       double phase_deg) {
    put_square(bank, 0.5f);
    static const char hex[] = "0123456789ABCDEF";
    for (int k = 0; k < 512; k++) {
        const long c =
            std::lround(128 + offset +
                        amplitude * std::cos(2 * M_PI * cycles * k / 512 + phase_deg * M_PI / 180));
        bank->wave_data[2 * k] = hex[(c >> 4) & 15];
        bank->wave_data[2 * k + 1] = hex[c & 15];
    }
    bank->wave_data[1024] = ';';
    bank->sample_count = 512;
    set_sample_values(bank);
}

// The Sine page: 7.3 cycles of 1 V peak on 0.25 V, 30 degrees at the first sample: f = 7.3 /
// (512 x 20 us) = 713 Hz; a quantised sine, nothing else, reads about 8 bits and no
// distortion; a clipped curve and one of too few cycles read "---" in every cell.
TEST_F(tables, the_sine_page_shows_the_fit_of_each_bank) {
    put_cosine(&chanel_1, 60, 15, 7.3, 30);
    put_cosine(&chanel_2, 140, 0, 7.3, 30);  // beyond both rails
    put_cosine(&ref_1, 60, 0, 0.6, 0);       // 0.6 cycles
    update_graph();
    update_text();
    choose_measure_page(page_sine);
    print_measure_table();
    EXPECT_EQ(std::string(screen_text(readout_heading_row, 30, 78)), sine_heading);
    const std::string row = screen_text(first_settings_row, 30, 78);
    EXPECT_EQ(row.substr(0, 28), "  713   1.00    250m  30.0  ") << row;
    EXPECT_NEAR(std::stod(row.substr(35, 7)), 8.0, 0.2) << "ENOB: " << row;
    EXPECT_LT(std::stod(row.substr(42, 5)), 0.1) << "THD: " << row;
    std::string unknown;
    for (int i = 0; i < sine_item_count; i++) {
        unknown += "   --- ";
    }
    EXPECT_EQ(std::string(screen_text(first_settings_row + 1, 30, 78)), unknown) << "clipped";
    EXPECT_EQ(std::string(screen_text(first_settings_row + 2, 30, 78)), unknown) << "0.6 cycles";
    // Between the cursors, the phase is still that at the record's first sample.
    choose_measure_gate(gate_between_cursors);
    print_measure_table();
    EXPECT_EQ(std::string(screen_text(first_settings_row, 51, 57)), " 30.0  ");
}

// An average of two curves, one with a sample on the rail: the mean there (about 221) lies
// off the rails, but the curve's sine figures are as unknown as a clipped curve's, on the
// Sine page and, as the reference, on the Pair page; without the rail, the average's are known.
TEST_F(tables, an_average_that_held_a_clipped_curve_has_no_sine_figures) {
    std::string unknown;
    for (int i = 0; i < sine_item_count; i++) {
        unknown += "   --- ";
    }
    for (const bool rail : {false, true}) {
        SCOPED_TRACE(rail ? "a curve on the rail" : "no rail");
        reset_for_test();
        put_cosine(&chanel_1, 60, 15, 7.3, 30);
        fold_into_average(&chanel_1, 0);
        if (rail) {
            chanel_1.sample_value[200] = 255;
        }
        fold_into_average(&chanel_1, 1);
        put_cosine(&chanel_2, 60, 15, 7.3, 30);
        update_graph();
        update_text();
        choose_measure_page(page_sine);
        print_measure_table();
        const std::string row = screen_text(first_settings_row, 30, 78);
        if (rail) {
            EXPECT_EQ(row, unknown);
        } else {
            EXPECT_EQ(row.substr(0, 28), "  713   1.00    250m  30.0  ") << row;
        }
        choose_measure_page(page_pair);
        print_measure_table();
        // CH2 against CH1: Phase, Gain and dB, columns 37 to 57.
        const std::string figures = screen_text(first_settings_row + 1, 37, 57);
        EXPECT_EQ(figures, rail ? "   ---    ---    --- " : " 0.00   1.00   0.00  ") << figures;
    }
}

TEST_F(tables, the_switch_to_the_readout_and_back_leaves_no_stray_digit) {
    put_square(&chanel_1, 1.0f);
    put_square(&ref_4, 1.0f);
    update_graph();
    update_text();
    const std::string empty = table_area();

    update_cursors();
    const std::string readout = table_area();
    print_measure_table();
    const std::string measure = table_area();
    EXPECT_NE(readout, measure);

    // Each table alone, as on a screen that never held the other.
    clear_tables();
    EXPECT_EQ(table_area(), empty);
    update_cursors();
    EXPECT_EQ(table_area(), readout) << "the readout over the Measure table";
    print_measure_table();
    EXPECT_EQ(table_area(), measure) << "the Measure table over the readout";
    // Drawn from nothing, the Measure table reads the same.
    clear_tables();
    print_measure_table();
    EXPECT_EQ(table_area(), measure);
}

TEST_F(tables, a_bank_change_prints_the_table_again_with_the_cursor_lines) {
    put_square(&chanel_1, 1.0f);
    update_graph();
    update_text();

    // No table shown yet: a change prints none.
    refresh_tables();
    EXPECT_EQ(table_on_screen(), table_none);
    EXPECT_EQ(std::string(screen_text(readout_heading_row, 1, 80)), std::string(80, ' '));

    // The readout with both cursor lines on the graph.
    cursor_up(&cursor_1);
    cursor_up(&cursor_2);
    update_cursors();
    const int line_1 = graph_left + cursor_1.position + 6, line_2 = graph_left + 490 + 6;
    ASSERT_EQ(count_colour(15, line_1, 0, line_1, 255), 256);

    // A curve that replaces channel 1's and a bank added: the redraw takes the lines away,
    // and the readout and the lines come back with the new figures.
    put_square(&chanel_1, 2.0f);
    put_square(&ref_1, 1.0f);
    std::memcpy(&chanel_1.wave_data[2 * 13], "FF", 2);  // the sample cursor_1 reads
    set_sample_values(&chanel_1);
    update_graph();
    update_text();
    refresh_tables();
    EXPECT_EQ(count_colour(15, line_1, 0, line_1, 255), 256);
    EXPECT_EQ(count_colour(15, line_2, 0, line_2, 255), 256);
    EXPECT_EQ(std::string(screen_text(first_settings_row, 40, 46)), "  8.47 ");  // 127 x 2 / 30
    EXPECT_NE(std::string(screen_text(first_settings_row + 1, 30, 36)), "       ");

    // The Measure table, kept current the same way.
    print_measure_table();
    ref_1.valid = 0;
    update_graph();
    update_text();
    refresh_tables();
    EXPECT_EQ(std::string(screen_text(first_settings_row + 1, 28, 80)), std::string(53, ' '));
    EXPECT_EQ(count_colour(15, line_1, 0, line_1, 255), 256);

    // No bank left: the table goes, heading and all.
    chanel_1.valid = 0;
    update_graph();
    refresh_tables();
    EXPECT_EQ(std::string(screen_text(readout_heading_row, 1, 80)), std::string(80, ' '));
    EXPECT_EQ(std::string(screen_text(first_settings_row, 28, 80)), std::string(53, ' '));
}

// The two mark cells of settings row (34 ...): column 28 and 29.
static std::string marks_of(short row) {
    return screen_text(row, 28, 29);
}

TEST_F(tables, the_marks_follow_the_average_the_gate_and_every_clear_of_the_tables) {
    put_square(&chanel_1, 1.0f);
    put_square(&ref_2, 1.0f);
    ref_2.sample_value[90] = 255;  // one sample on the rail, near the end of REF2
    banks_changed(all_banks_mask, change_loaded);
    EXPECT_EQ(marks_of(34), "  ");
    EXPECT_EQ(marks_of(35), " !") << "beside no table";
    EXPECT_GT(count_colour(trace_colour[3], 28 * 8, 34 * 8, 29 * 8 - 1, 35 * 8 - 1), 0)
        << "in REF2's colour";
    // CH1 an average of two curves: the mark in column 28, in its colour.
    fold_into_average(&chanel_1, 0);
    fold_into_average(&chanel_1, 1);
    banks_changed(bank_bit(0), change_mean);
    EXPECT_EQ(marks_of(34), "\xF7 ");
    EXPECT_GT(count_colour(trace_colour[0], 27 * 8, 33 * 8, 28 * 8 - 1, 34 * 8 - 1), 0);
    // Beside either table, and after the clear of the switch between them.
    print_measure_table();
    EXPECT_EQ(marks_of(34), "\xF7 ");
    EXPECT_EQ(marks_of(35), " !");
    update_cursors();
    EXPECT_EQ(marks_of(34), "\xF7 ");
    EXPECT_EQ(marks_of(35), " !");
    clear_tables();
    EXPECT_EQ(marks_of(35), " !") << "drawn again after a clear";
    // The gate between the cursors leaves the rail sample out: no clip mark.
    cursor_1.position = 0;
    cursor_2.position = 50;
    choose_measure_gate(gate_between_cursors);
    print_measure_table();
    EXPECT_EQ(marks_of(35), "  ");
    choose_measure_gate(gate_whole_record);
    print_measure_table();
    EXPECT_EQ(marks_of(35), " !");
    // A plain curve takes the average's mark away; an erase closes the rows up, marks too.
    set_sample_values(&chanel_1);
    banks_changed(bank_bit(0), change_new_curve);
    EXPECT_EQ(marks_of(34), "  ");
    chanel_1.valid = 0;
    banks_changed(bank_bit(0), change_erased);
    EXPECT_EQ(marks_of(34), " !") << "REF2's row is now 34";
    EXPECT_EQ(marks_of(35), "  ");
}
