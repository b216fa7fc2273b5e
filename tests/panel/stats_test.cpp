// The statistics gathered from the curves each bank is given: what adds a curve, what starts a
// bank's or every bank's statistics again, and the Measure table's cells and row 33 showing
// them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "cursors/cursors.h"
#include "display/display.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"
#include "test_support.h"

// A square wave of 400 us at 1 V/div and 1 ms/div, a counts either side of the zero line
// (a / 30 V), five periods of 20 samples: 9 low, 1 at zero, 9 high, 1 at zero.
static void put_square(waveform *bank, int a) {
    std::memset(bank, 0, sizeof *bank);
    int k = 0;
    for (int period = 0; period < 5; period++) {
        for (int i = 0; i < 20; i++, k++) {
            const int code = i < 9 ? 128 - a : i == 9 || i == 19 ? 128 : 128 + a;
            std::snprintf(&bank->wave_data[2 * k], 3, "%02X", code);
        }
    }
    bank->wave_data[2 * k] = ';';
    bank->sample_count = short(k);
    set_sample_values(bank);
    bank->volts_number = 1.0f;
    bank->seconds_number = 0.001f;
    std::snprintf(bank->volts_verbose, sizeof bank->volts_verbose, " 1.0 V");
    std::snprintf(bank->seconds_verbose, sizeof bank->seconds_verbose, "1.0 mS");
    std::snprintf(bank->cplg, sizeof bank->cplg, " DC");
    bank->valid = 1;
}

// A fetch's good curve in bank: the square of a counts, through the change event.
static void new_curve(int bank, int a) {
    put_square(banks[bank], a);
    banks_changed(bank_bit(bank), change_new_curve);
}

static int curves_of(int bank) {
    return bank_statistics(bank, measure_gate_chosen())->curves;
}

class statistics_gathered : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        set_graph_viewport();
    }
    void TearDown() override {
        close_log();
    }
};

struct restart_case {
    const char *what;
    std::function<void()> between;  // done after two curves of CH1 and one of CH2
    int ch1, ch2;                   // curves gathered after it and one more curve of CH1
};

TEST_F(statistics_gathered, every_new_curve_adds_and_each_rule_starts_them_again) {
    const restart_case cases[] = {
        {"nothing: a repeat stopped and started goes on", [] {}, 3, 1},
        {"an_average_s_mean_so_far_adds_nothing",
         [] {
             put_square(&chanel_1, 20);
             banks_changed(bank_bit(0), change_mean);
         },
         3, 1},
        {"a_curve_at_another_volts_row_is_the_first",
         [] {
             put_square(&chanel_1, 30);
             chanel_1.volts_number = 2.0f;
             banks_changed(bank_bit(0), change_new_curve);  // and back to 1 V: the first again
         },
         1, 1},
        {"a_status_flag_is_no_change_of_settings",
         [] {
             put_square(&chanel_1, 30);
             chanel_1.time_out = 8;
             chanel_1.recalled = 2;
             banks_changed(bank_bit(0), change_new_curve);
         },
         4, 1},
        {"another_trigger_slope_is",
         [] {
             put_square(&chanel_1, 30);
             chanel_1.slope = 2;
             banks_changed(bank_bit(0), change_new_curve);
         },
         1, 1},
        {"an_erase", [] { banks_changed(bank_bit(0), change_erased); }, 1, 1},
        {"a_load_of_the_other_bank", [] { banks_changed(bank_bit(1), change_loaded); }, 3, 0},
        {"the_gate_switched",
         [] {
             choose_measure_gate(gate_between_cursors);
             choose_measure_gate(gate_whole_record);
         },
         1, 0},
        {"a_cursor_move_over_the_whole_record", [] { cursor_1.position = 20; }, 3, 1},
        {"a_log_opened",
         [] {
             toggle_log();
             ASSERT_TRUE(log_open());
         },
         1, 0},
        {"a_log_closed_is_no_restart",
         [] {
             toggle_log();
             toggle_log();
             new_curve(0, 34);
         },
         1 + 1, 0},
    };
    for (const restart_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_for_test();
        set_graph_viewport();
        new_curve(0, 30);
        new_curve(1, 30);
        new_curve(0, 33);
        c.between();
        put_square(&chanel_1, 36);
        banks_changed(bank_bit(0), change_new_curve);
        EXPECT_EQ(curves_of(0), c.ch1);
        EXPECT_EQ(curves_of(1), c.ch2);
        close_log();
    }
}

// With the gate between the cursors, a cursor moved (a step, and a step back, count) starts
// every bank's statistics again; over the whole record it does not.
TEST_F(statistics_gathered, a_cursor_move_restarts_them_only_with_the_gate_between_the_cursors) {
    const unsigned char step_right_and_back[] = {0, F1, 0, F5, 0, F4, 0, F10};
    for (signed char gate : {gate_whole_record, gate_between_cursors}) {
        SCOPED_TRACE(int(gate));
        reset_for_test();
        set_graph_viewport();
        choose_measure_gate(gate);
        new_curve(0, 30);
        new_curve(2, 30);
        for (unsigned char b : step_right_and_back) {
            queue_key(&b, 1);
        }
        move_cursors();
        EXPECT_EQ(cursor_1.position, 10);
        new_curve(0, 33);
        EXPECT_EQ(curves_of(0), gate == gate_whole_record ? 2 : 1);
        EXPECT_EQ(curves_of(2), gate == gate_whole_record ? 1 : 0);
    }
}

// Three curves of 1.0, 1.1 and 1.2 V either side of zero, one of them with an undetermined
// timing (a flat line of two codes has none): the table's cells and row 33 for each
// statistic, worked by hand.
TEST_F(statistics_gathered, the_table_shows_each_statistic_of_the_curves_gathered) {
    new_curve(0, 30);
    new_curve(0, 33);
    new_curve(0, 36);
    new_curve(3, 30);
    struct {
        signed char cells;
        const char *words;
        const char *levels;
        const char *timing;
    } cases[] = {
        {cells_last_curve, "Measured: whole record      ",
         " 1.20  -1.20   2.40   0.00   1.14   1.20  -1.20  ",
         " 2.50k   400u  32.0u  32.0u   200u   200u  50.0  "},
        {statistic_mean, "Mean of 3: record           ",
         " 1.10  -1.10   2.20   0.00   1.04   1.10  -1.10  ",
         " 2.50k   400u  32.0u  32.0u   200u   200u  50.0  "},
        {statistic_sigma, "Sigma of 3: record          ",
         "  100m   100m   200m  0.00   94.9m   100m   100m ",
         " 0.00   0.00   0.00   0.00   0.00   0.00   0.00  "},
        {statistic_min, "Min of 3: record            ",
         " 1.00  -1.20   2.00   0.00    949m  1.00  -1.20  ",
         " 2.50k   400u  32.0u  32.0u   200u   200u  50.0  "},
        {statistic_max, "Max of 3: record            ",
         " 1.20  -1.00   2.40   0.00   1.14   1.20  -1.00  ",
         " 2.50k   400u  32.0u  32.0u   200u   200u  50.0  "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words);
        choose_measure_cells(c.cells);
        choose_measure_page(page_levels);
        print_measure_table();
        EXPECT_STREQ(screen_text(readout_heading_row, 1, 28), c.words);
        EXPECT_EQ(std::string(screen_text(first_settings_row, 30, 78)), c.levels);
        choose_measure_page(page_timing);
        print_measure_table();
        EXPECT_EQ(std::string(screen_text(first_settings_row, 30, 78)), c.timing);
    }
    // REF2's row: its one curve; no sigma of one.
    choose_measure_cells(statistic_sigma);
    choose_measure_page(page_levels);
    print_measure_table();
    EXPECT_EQ(std::string(screen_text(first_settings_row + 1, 30, 78)),
              "   ---    ---    ---    ---    ---    ---    --- ");
    // A bank that holds a curve but gathered none (loaded) shows none of them.
    banks_changed(bank_bit(0), change_loaded);
    choose_measure_cells(statistic_mean);
    print_measure_table();
    EXPECT_STREQ(screen_text(readout_heading_row, 1, 28), "Mean of 0: record           ");
    EXPECT_EQ(std::string(screen_text(first_settings_row, 30, 78)),
              "   ---    ---    ---    ---    ---    ---    --- ");
}

// A value undetermined in a curve adds nothing to that value: the count of the first row's
// bank is its curves, each value keeps its own.
TEST_F(statistics_gathered, an_undetermined_value_is_no_zero) {
    new_curve(0, 30);
    new_curve(0, 1);  // 127 and 129: levels, but no timing
    const curve_statistics *s = bank_statistics(0, gate_whole_record);
    EXPECT_EQ(s->curves, 2);
    EXPECT_EQ(s->values[measure_max].count, 2);
    EXPECT_EQ(s->values[measure_frequency].count, 1);
    EXPECT_DOUBLE_EQ(s->values[measure_frequency].mean, 2500);
    EXPECT_DOUBLE_EQ(s->values[measure_duty].max, 50);
}
