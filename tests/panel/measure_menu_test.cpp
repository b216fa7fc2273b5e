// The Measure menu's keys, and a left click in the cursor menu.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cursors/cursors.h"
#include "display/display.h"
#include "files/files.h"
#include "panel/panel.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "test_support.h"

using keys = std::vector<unsigned char>;

static void type(const keys &bytes) {
    for (unsigned char b : bytes) {
        queue_key(&b, 1);
    }
}

static const char measure_labels[] =
    " Levels  Timing  Gate     Log    Stats   Sine    Pair   Spectrum  XY     RETURN";
static const char levels_heading[] = " Max V  Min V PkPk V Mean V  RMS V  Top V Base V ";
static const char timing_heading[] = "  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % ";
static const char sine_heading[] = "  f Hz Ampl V Offs V Phase\xF8  SINAD ENOB b  THD % ";
static const char pair_heading[] = " Dly s Phase\xF8   Gain     dB  Lag s   Corr        ";

class measure_keys : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

struct menu_case {
    const char *what;
    keys typed;
    signed char page, gate;
    bool log;
    int left;  // key bytes the menu leaves unread
};

static const keys f1 = {0, F1}, f2 = {0, F2}, f3 = {0, F3}, f4 = {0, F4}, f6 = {0, F6},
                  f7 = {0, F7}, f8 = {0, F8}, f9 = {0, F9}, f10 = {0, F10};

static keys cat(std::initializer_list<keys> parts) {
    keys all;
    for (const keys &k : parts) {
        all.insert(all.end(), k.begin(), k.end());
    }
    return all;
}

TEST_F(measure_keys, choose_the_page_the_gate_and_the_log_and_return) {
    const menu_case cases[] = {
        {"f10_returns", f10, page_levels, gate_whole_record, false, 0},
        {"f2_timing", cat({f2, f10}), page_timing, gate_whole_record, false, 0},
        {"f2_then_f1_levels", cat({f2, f1, f10}), page_levels, gate_whole_record, false, 0},
        {"f3_between_cursors", cat({f3, f10}), page_levels, gate_between_cursors, false, 0},
        {"f3_twice_whole_record", cat({f3, f3, f10}), page_levels, gate_whole_record, false, 0},
        {"f4_opens_the_log", cat({f4, f10}), page_levels, gate_whole_record, true, 0},
        {"f4_twice_closes_it", cat({f4, f4, f10}), page_levels, gate_whole_record, false, 0},
        {"f6_sine", cat({f6, f10}), page_sine, gate_whole_record, false, 0},
        {"f6_then_f2_timing", cat({f6, f2, f10}), page_timing, gate_whole_record, false, 0},
        {"f8_stays", cat({f8, f8, f8, f10}), page_levels, gate_whole_record, false, 0},
        {"f7_pair", cat({f7, f10}), page_pair, gate_whole_record, false, 0},
        {"f2_then_f7_pair", cat({f2, f7, f10}), page_pair, gate_whole_record, false, 0},
        {"f9_stays", cat({f9, f2, f9, f10}), page_timing, gate_whole_record, false, 0},
        // Plain keys and the separate cursor keys are passed over while the menu waits.
        {"plain_and_cursor_keys_pass",
         {'a', ';', 0x0D, 0xE0, 0x48, 0xE0, 0x3C, 0, F2, 0, F10},
         page_timing,
         gate_whole_record,
         false,
         0},
    };
    for (const menu_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_for_test();
        type(c.typed);
        measure_menu();
        EXPECT_EQ(measure_page_chosen(), c.page);
        EXPECT_EQ(measure_gate_chosen(), c.gate);
        EXPECT_EQ(log_open(), c.log);
        EXPECT_EQ(queued_key_bytes(), c.left);
        EXPECT_STREQ(screen_text(menu_label_row, 1, 79), measure_labels);
        // The table stays on the screen with the page and the words chosen.
        EXPECT_EQ(table_on_screen(), table_measure);
        EXPECT_STREQ(screen_text(readout_heading_row, 30, 78),
                     c.page == page_levels   ? levels_heading
                     : c.page == page_timing ? timing_heading
                     : c.page == page_sine   ? sine_heading
                                             : pair_heading);
        EXPECT_STREQ(screen_text(readout_heading_row, 1, 25), c.gate == gate_whole_record
                                                                  ? "Measured: whole record   "
                                                                  : "Measured: between cursors");
        close_log();
    }
}

// F8 steps the graph's view time, flat-top, Hann, time (flat-top from XY), F9 to XY from any
// other and back to time, each drawn at once; the view stays when the menu returns and while
// other menus are used, and the cursor menu (F7 of the main menu) brings the time view back,
// where its lines stand.
TEST_F(measure_keys, f8_and_f9_change_the_view_and_the_cursor_menu_brings_the_time_view_back) {
    struct step {
        unsigned char key;
        signed char view;  // shown after it
    };
    const step steps[] = {
        {F8, view_flat_top}, {F9, view_xy},   {F8, view_flat_top}, {F8, view_hann},
        {F9, view_xy},       {F9, view_time}, {F9, view_xy},       {F9, view_time},
        {F8, view_flat_top}, {F8, view_hann}, {F8, view_time},     {F8, view_flat_top},
    };
    for (const step &s : steps) {
        const unsigned long redraws = graph_redraws;
        type({0, s.key, 0, F10});
        measure_menu();
        EXPECT_EQ(graph_view_shown()->kind, s.view);
        EXPECT_EQ(graph_redraws, redraws + 1) << "drawn at the key";
    }
    EXPECT_EQ(std::string(screen_text(scale_line_row, 10, 26)), "Spectrum flat-top");
    type({0, F10});  // the Erase menu's RETURN
    erase_banks();
    EXPECT_EQ(graph_view_shown()->kind, view_flat_top) << "other menus keep the view";

    type({0, F4, 0, F10});  // a step of the left cursor, RETURN
    move_cursors();
    EXPECT_EQ(graph_view_shown()->kind, view_time);
    // No scale line; the left cursor's line crosses text column 11.
    EXPECT_EQ(std::string(screen_text(scale_line_row, 12, 72)), std::string(61, ' '));
    const int line_1 = graph_left + cursor_1.position + 6;
    EXPECT_EQ(count_colour(15, line_1, 0, line_1, 255), 256);
}

// Rows 0 to 255 of screen column x are a cursor line.
static bool is_line(int x) {
    for (int y = 0; y <= 255; y++) {
        if (framebuffer[y][x] != 15) {
            return false;
        }
    }
    return true;
}

// With the gate between the cursors, the table is read between the two lines, which then
// stand on the graph (the left one at 10 + 76, the right one at 490 + 76) however the
// table came to be printed; over the whole record none is drawn.
TEST_F(measure_keys, the_gate_between_the_cursors_shows_both_lines) {
    set_graph_viewport();
    type(cat({f2, f10}));
    measure_menu();
    EXPECT_FALSE(is_line(86) || is_line(566));
    type(cat({f3, f10}));
    measure_menu();
    EXPECT_TRUE(is_line(86) && is_line(566));
    update_graph();  // a redraw takes them; the table printed again brings them back
    EXPECT_FALSE(is_line(86) || is_line(566));
    print_measure_table();
    EXPECT_TRUE(is_line(86) && is_line(566));
    update_graph();
    show_gate_cursor_lines();
    EXPECT_TRUE(is_line(86) && is_line(566));
    update_graph();
    update_cursors();  // the readout in the table's place: no line for the table
    show_gate_cursor_lines();
    EXPECT_FALSE(is_line(86) || is_line(566));
}

TEST_F(measure_keys, the_menu_opens_on_the_page_and_gate_chosen_last) {
    type(cat({f2, f3, f10}));
    measure_menu();
    clear_tables();
    // Nothing typed but the return: the table is on the screen before it.
    type(f10);
    measure_menu();
    EXPECT_STREQ(screen_text(readout_heading_row, 30, 78), timing_heading);
    EXPECT_STREQ(screen_text(readout_heading_row, 1, 25), "Measured: between cursors");
}

// F5 cycles what the cells show, on the page and over the gate chosen, and the menu stays.
TEST_F(measure_keys, f5_shows_the_mean_sigma_min_max_and_the_values_again) {
    const keys f5 = {0, F5};
    struct {
        keys typed;
        signed char cells;
        const char *words;
    } cases[] = {
        {f10, cells_last_curve, "Measured: whole record      "},
        {cat({f5, f10}), statistic_mean, "Mean of 0: record           "},
        {cat({f5, f5, f10}), statistic_sigma, "Sigma of 0: record          "},
        {cat({f5, f5, f5, f10}), statistic_min, "Min of 0: record            "},
        {cat({f5, f5, f5, f5, f10}), statistic_max, "Max of 0: record            "},
        {cat({f5, f5, f5, f5, f5, f10}), cells_last_curve, "Measured: whole record      "},
        {cat({f6, f5, f5, f10}), statistic_sigma, "Sigma of 0: record          "},
        {cat({f5, f3, f2, f10}), statistic_mean, "Mean of 0: cursors          "},
    };
    for (const auto &c : cases) {
        reset_for_test();
        type(c.typed);
        measure_menu();
        EXPECT_EQ(queued_key_bytes(), 0);
        EXPECT_EQ(measure_cells_chosen(), c.cells);
        EXPECT_STREQ(screen_text(readout_heading_row, 1, 28), c.words);
    }
    // The page and the gate stay as chosen.
    EXPECT_EQ(measure_page_chosen(), page_timing);
    EXPECT_EQ(measure_gate_chosen(), gate_between_cursors);
}

// ---------------------------------------------------------------- a click in the cursor menu

class cursor_click : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        set_graph_viewport();
    }
};

struct click_case {
    const char *what;
    keys choose;
    short from_1, from_2;
    screen_point at;
    short to_1, to_2;
};

// Both chosen, and both lines drawn where they stand (one step right and back).
static const keys both_drawn = {0, F3, 0, F5, 0, F4};

// The line of a cursor at position p stands in screen column p + 76.
static const click_case click_cases[] = {
    {"left_to_the_column", {0, F1}, 10, 490, {276, 100}, 200, 490},
    {"right_to_the_column", {0, F2}, 10, 490, {276, 100}, 10, 200},
    {"left_first_without_a_choice", {}, 10, 490, {100, 5}, 24, 490},
    {"left_clamped_to_0", {0, F1}, 10, 490, {graph_left, 100}, 0, 490},
    {"left_clamped_below_the_right", {0, F1}, 10, 300, {500, 100}, 299, 300},
    {"right_clamped_above_the_left", {0, F2}, 200, 490, {100, 100}, 200, 201},
    {"right_clamped_to_500", {0, F2}, 10, 490, {graph_right, 100}, 10, 500},
    {"both_move_by_the_left_ones_move", both_drawn, 10, 490, {76, 100}, 0, 480},
    {"both_right_as_far_as_500", both_drawn, 10, 490, {300, 100}, 20, 500},
    {"both_left_as_far_as_0", both_drawn, 100, 200, {graph_left, 0}, 0, 100},
    {"both_right_onto_the_right_ones_column", both_drawn, 100, 200, {276, 256}, 200, 300},
    {"both_left_onto_the_left_ones_column", both_drawn, 100, 200, {76, 200}, 0, 100},
    {"left_of_the_graph_nothing", {0, F1}, 10, 490, {graph_left - 1, 100}, 10, 490},
    {"right_of_the_graph_nothing", {0, F2}, 10, 490, {graph_right + 1, 100}, 10, 490},
    {"below_the_graph_nothing", {0, F1}, 10, 490, {276, graph_bottom + 1}, 10, 490},
};

TEST_F(cursor_click, moves_the_chosen_cursor_to_the_column_clamped_as_the_steps_are) {
    for (const click_case &c : click_cases) {
        SCOPED_TRACE(c.what);
        reset_for_test();
        set_graph_viewport();
        cursor_1.position = c.from_1;
        cursor_2.position = c.from_2;
        type(c.choose);
        queue_click(c.at);
        type(f10);
        move_cursors();
        EXPECT_EQ(cursor_1.position, c.to_1);
        EXPECT_EQ(cursor_2.position, c.to_2);
        // Each line that moved stands whole at its place; the readout followed.
        for (const cursors *moved : {&cursor_1, &cursor_2}) {
            const short from = moved == &cursor_1 ? c.from_1 : c.from_2;
            if (moved->position != from) {
                const int x = graph_left + 6 + moved->position;
                EXPECT_EQ(count_colour(15, x, 0, x, 255), 256) << "line at " << x;
            }
        }
        // No line is left where a cursor was: neither move laid a line over the other's.
        for (short from : {c.from_1, c.from_2}) {
            const int x = graph_left + 6 + from;
            if (from != c.to_1 && from != c.to_2) {
                EXPECT_LT(count_colour(15, x, 0, x, 255), 256) << "no line left at " << x;
            }
        }
        EXPECT_EQ(table_on_screen(), table_readout);
        EXPECT_FALSE(clicks_taken()) << "the menu left: a click does nothing now";
    }
}

TEST_F(cursor_click, is_its_own_key) {
    // The click's second byte alone is no click, and a click with no place left does nothing.
    cursor_1.position = 10;
    type({0, F1, click_code, click_prefix, click_code, 0, F10});
    move_cursors();
    EXPECT_EQ(cursor_1.position, 10);
}
