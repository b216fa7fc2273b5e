// The Pair page: every bank against the reference bank (CH 1, else the first that holds a
// curve), the checks of synthetic curves, its rows on the screen and its log columns; and
// the XY view as the Measure menu and the cursor menu switch it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cursors/cursors.h"
#include "display/display.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "store/store.h"
#include "test_support.h"

static const char pair_heading[] = " Dly s Phase\xF8   Gain     dB  Lag s   Corr        ";
static const char reference_row[] = "   ref                                           ";

// At 1 ms/div a sample is 20 us.
static constexpr double sample_s = 0.001 / 50;

// bank holds count samples, sample k the code of f(k) rounded as a reply carries it, at
// the volts and seconds per division given.
template <typename F>
static void put_curve(waveform *bank, int count, F f, float volts = 1.0f, float seconds = 0.001f) {
    put_codes(bank, count, f);
    bank->volts_number = volts;
    bank->seconds_number = seconds;
    std::snprintf(bank->volts_verbose, sizeof bank->volts_verbose, "%4.1f V", double(volts));
    std::snprintf(bank->seconds_verbose, sizeof bank->seconds_verbose, "%4.1f mS",
                  double(seconds) * 1000);
    bank->valid = 1;
}

// A sine of 61.7 samples a period (not a whole number, so that the codes' rounding is not
// the same in every period), amplitude codes, phase degrees at sample 0.
static constexpr double sine_period = 61.7;
static double sine(int k, double codes, double degrees) {
    return 128 + codes * std::cos(2 * M_PI * k / sine_period + degrees * M_PI / 180);
}

// A square of period 32 samples between codes 128 - h and 128 + h, its edges 4 samples of
// straight slope, shifted later by d samples.
static double sloped_square(double k, double h, double d) {
    double t = std::fmod(k - d + 3200, 32);
    double level = t < 4 ? t / 4 : t < 16 ? 1 : t < 20 ? 1 - (t - 16) / 4 : 0;
    return 128 - h + 2 * h * level;
}

class pair_page : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        set_graph_viewport();
    }
    static bank_pair ch2_against_ch1(signed char gate = gate_whole_record) {
        bank_pair figures;
        measure_bank_pair(banks[0], banks[1], gate, cursor_1.position, cursor_2.position, &figures);
        return figures;
    }
};

TEST_F(pair_page, checks_of_synthetic_curves) {
    // Two sines, CH 2 37.3 degrees behind at 0.8 times the volts (40 codes at 2 V/div
    // against 100 at 1 V/div).
    put_curve(banks[0], 512, [](int k) { return sine(k, 100, 0); });
    put_curve(
        banks[1], 512, [](int k) { return sine(k, 40, -37.3); }, 2.0f);
    bank_pair p = ch2_against_ch1();
    ASSERT_TRUE(p.values[pair_figure_phase].known && p.values[pair_figure_gain].known);
    EXPECT_NEAR(p.values[pair_figure_phase].value, -37.3, 0.1);
    EXPECT_NEAR(p.values[pair_figure_gain].value, 0.8, 0.8e-3);
    EXPECT_NEAR(p.values[pair_figure_db].value, 20 * std::log10(0.8), 0.01);
    // Behind by 37.3 / 360 of a period: both the delay and the lag.
    EXPECT_NEAR(p.values[pair_figure_delay].value / sample_s, sine_period * 37.3 / 360, 0.1);
    EXPECT_NEAR(p.values[pair_figure_lag].value / sample_s, sine_period * 37.3 / 360, 0.1);

    // Squares with sloped edges, CH 2 7.4 samples later.
    put_curve(banks[0], 512, [](int k) { return sloped_square(k, 60, 0); });
    put_curve(banks[1], 512, [](int k) { return sloped_square(k, 60, 7.4); });
    p = ch2_against_ch1();
    ASSERT_TRUE(p.values[pair_figure_delay].known && p.values[pair_figure_lag].known);
    EXPECT_NEAR(p.values[pair_figure_delay].value / sample_s, 7.4, 0.1);
    EXPECT_NEAR(p.values[pair_figure_lag].value / sample_s, 7.4, 0.1);
    const double delay_1 = p.values[pair_figure_delay].value;

    // CH 2 at 0.3 times the amplitude: the same delay, -10.46 dB (the sine fit of the
    // squares' fundamentals).
    put_curve(banks[1], 512, [](int k) { return sloped_square(k, 18, 7.4); });
    p = ch2_against_ch1();
    EXPECT_NEAR(p.values[pair_figure_delay].value, delay_1, 0.1 * sample_s);
    ASSERT_TRUE(p.values[pair_figure_db].known);
    EXPECT_NEAR(p.values[pair_figure_db].value, -10.46, 0.05);

    // CH 2 inverted.
    put_curve(banks[0], 512, [](int k) { return sine(k, 100, 20); });
    put_curve(banks[1], 512, [](int k) { return 256 - sine(k, 100, 20); });
    p = ch2_against_ch1();
    ASSERT_TRUE(p.values[pair_figure_phase].known);
    EXPECT_NEAR(std::fabs(p.values[pair_figure_phase].value), 180, 0.1);
    EXPECT_NEAR(p.values[pair_figure_correlation].value, -1, 0.005);

    // CH 2 at another time base: nothing.
    put_curve(
        banks[1], 512, [](int k) { return sine(k, 40, -37.3); }, 1.0f, 0.002f);
    p = ch2_against_ch1();
    for (int i = 0; i < pair_figure_count; i++) {
        EXPECT_FALSE(p.values[i].known) << i;
    }
}

// The phase is at the record's first sample whatever the gate, and the gate takes the same
// samples of both, of the shorter count: CH 2's 300 samples between the cursors at 10 and
// 490 are its samples 13 to 299.
TEST_F(pair_page, over_the_gate_of_the_shorter_count) {
    put_curve(banks[0], 512, [](int k) { return sine(k, 100, 0); });
    put_curve(banks[1], 300, [](int k) { return sine(k, 70, 50); });
    const bank_pair whole = ch2_against_ch1(), between = ch2_against_ch1(gate_between_cursors);
    EXPECT_NEAR(whole.values[pair_figure_phase].value, 50, 0.1);
    EXPECT_NEAR(between.values[pair_figure_phase].value, 50, 0.1);

    double reference[trace_samples], codes[trace_samples];
    sample_codes(banks[0], 13, 287, reference);
    sample_codes(banks[1], 13, 287, codes);
    pair_measurement cut;
    measure_pair(reference, 287, codes, 287, 0.001, &cut);
    EXPECT_EQ(between.values[pair_figure_lag].value, cut.values[pair_lag].value);
    EXPECT_EQ(between.values[pair_figure_correlation].value, cut.values[pair_correlation].value);
}

TEST_F(pair_page, rows_against_the_reference_bank) {
    put_curve(banks[0], 512, [](int k) { return sine(k, 100, 0); });
    put_curve(
        banks[1], 512, [](int k) { return sine(k, 40, -37.3); }, 2.0f);
    put_curve(
        banks[2], 512, [](int k) { return sine(k, 50, 0); }, 1.0f, 0.002f);  // REF1
    put_curve(banks[4], 512, [](int k) { return 256 - sine(k, 100, 0); });   // REF3
    update_text();
    choose_measure_page(page_pair);
    print_measure_table();
    EXPECT_STREQ(screen_text(readout_heading_row, 30, 78), pair_heading);
    EXPECT_STREQ(screen_text(first_settings_row, 30, 78), reference_row);
    // 37.3 degrees of 61.7 samples of 20 us: 128 us (127 by the crossings of whole codes);
    // 0.8; 20 log10 0.8. REF1 at another time base. REF3 inverted: its crossings of the
    // same direction lie half a period away, no nearer (no delay), its lag half a period.
    EXPECT_STREQ(screen_text(first_settings_row + 1, 30, 78),
                 "  127u -37.3   0.80  -1.94    128u  0.80         ");
    EXPECT_STREQ(screen_text(first_settings_row + 2, 30, 78),
                 "   ---    ---    ---    ---    ---    ---        ");
    EXPECT_STREQ(screen_text(first_settings_row + 3, 30, 78),
                 "   ---   180   1.00   0.00   -617u -1.00         ");

    // Without CH 1 the first bank in bank order that holds a curve is the reference: CH 2
    // here; REF1 is at another time base; REF3 (CH 1 inverted) stands 180 + 37.3 degrees
    // from it, -142.7 wrapped, at 100 codes of 1 V against 40 of 2 V.
    banks[0]->valid = 0;
    banks_changed(bank_bit(0), change_erased);
    EXPECT_STREQ(screen_text(readout_heading_row, 30, 78), pair_heading);
    EXPECT_STREQ(screen_text(first_settings_row, 30, 78), reference_row);
    EXPECT_STREQ(screen_text(first_settings_row + 1, 30, 78),
                 "   ---    ---    ---    ---    ---    ---        ");
    EXPECT_STREQ(screen_text(first_settings_row + 2, 30, 78),
                 "  491u  -143   1.25   1.94    489u -0.80         ");
}

// The log's pair columns: the reference's name in every row, the figures in every other
// bank's; the reference's own row has none.
TEST_F(pair_page, log_rows_name_the_reference_and_carry_the_figures) {
    put_curve(banks[0], 512, [](int k) { return sine(k, 100, 0); });
    put_curve(
        banks[1], 512, [](int k) { return sine(k, 40, -37.3); }, 2.0f);
    log_row row;
    make_log_row(0, gate_whole_record, &row);
    EXPECT_STREQ(row.reference, "CH1");
    for (log_column c :
         {column_delay, column_pair_phase, column_gain, column_lag, column_correlation}) {
        EXPECT_FALSE(row.cells[c].known) << c;
    }
    make_log_row(1, gate_whole_record, &row);
    EXPECT_STREQ(row.reference, "CH1");
    const bank_pair p = ch2_against_ch1();
    EXPECT_EQ(row.cells[column_delay].value, p.values[pair_figure_delay].value);
    EXPECT_EQ(row.cells[column_pair_phase].value, p.values[pair_figure_phase].value);
    EXPECT_EQ(row.cells[column_gain].value, p.values[pair_figure_gain].value);
    EXPECT_EQ(row.cells[column_lag].value, p.values[pair_figure_lag].value);
    EXPECT_EQ(row.cells[column_correlation].value, p.values[pair_figure_correlation].value);
    // The row's last seven cells: reference, delay_s, pair_phase_deg, gain, lag_s,
    // correlation and clipped (empty).
    char text[log_row_size];
    log_row_text(&row, log_version_newest, text);
    std::string line(text, std::strcspn(text, "\n"));
    std::vector<std::string> cells;
    for (size_t at = 0, comma = 0; comma != std::string::npos; at = comma + 1) {
        comma = line.find(',', at);
        cells.push_back(line.substr(at, comma == std::string::npos ? comma : comma - at));
    }
    ASSERT_EQ(cells.size(), size_t(log_column_count));
    EXPECT_EQ(cells[column_reference], "CH1");
    for (log_column c :
         {column_delay, column_pair_phase, column_gain, column_lag, column_correlation}) {
        EXPECT_NEAR(std::stod(cells[c]), row.cells[c].value, 1e-8 * std::fabs(row.cells[c].value))
            << c;
    }
    EXPECT_EQ(cells[column_clipped], "0");
}

// ---------------------------------------------------------------- the views the keys switch

TEST_F(pair_page, f9_switches_to_xy_and_back_and_the_cursor_menu_brings_time_back) {
    put_curve(banks[0], 512, [](int k) { return sine(k, 60, 0); });
    put_curve(banks[1], 512, [](int k) { return sine(k, 60, 90); });
    banks_changed(bank_bit(0) | bank_bit(1), change_loaded);
    // The lines drawn once in the time view.
    type_keys({0, F3, 0, F5, 0, F4, 0, F10});
    move_cursors();
    ASSERT_EQ(get_pixel(16, 100), 15);
    ASSERT_EQ(get_pixel(496, 100), 15);

    type_keys({0, F9, 0, F10});
    measure_menu();
    EXPECT_EQ(graph_view_shown()->kind, view_xy);
    EXPECT_STREQ(screen_text(scale_line_row, 10, 49), "XY  x CH 1  1.0 V/div  y CH 2  1.0 V/div");
    EXPECT_NE(get_pixel(16, 100), 15) << "no cursor line in the XY view";
    EXPECT_NE(get_pixel(496, 100), 15);
    // A change of banks draws the XY view again, without the lines.
    banks_changed(bank_bit(1), change_new_curve);
    EXPECT_EQ(graph_view_shown()->kind, view_xy);
    EXPECT_NE(get_pixel(16, 100), 15);
    EXPECT_EQ(count_colour(4, graph_left, 0, graph_right, graph_bottom) > 100, true);

    // F9 again: the time view with its lines.
    type_keys({0, F9, 0, F10});
    measure_menu();
    EXPECT_EQ(graph_view_shown()->kind, view_time);
    EXPECT_EQ(get_pixel(16, 100), 15);
    EXPECT_EQ(get_pixel(496, 100), 15);
    // (The left cursor's line crosses text row 1 in its column 11.)
    EXPECT_STREQ(screen_text(scale_line_row, 12, 51), std::string(40, ' ').c_str());

    // From XY, the cursor menu opens on the time view, its lines back.
    type_keys({0, F9, 0, F10});
    measure_menu();
    type_keys({0, F10});
    move_cursors();
    EXPECT_EQ(graph_view_shown()->kind, view_time);
    EXPECT_EQ(get_pixel(16, 100), 15);
    EXPECT_EQ(get_pixel(496, 100), 15);

    // A start-up shows the time view.
    show_graph_view(view_xy);
    reset_for_test();
    EXPECT_EQ(graph_view_shown()->kind, view_time);
}

// The XY view draws the samples the Measure gate picks, and follows F3 at once.
TEST_F(pair_page, xy_view_draws_over_the_gate_and_follows_f3) {
    // CH 1 a ramp from code 28 to 228 across the record, CH 2 flat at 128: a line along the
    // centre row; between the cursors (samples 13 to 493) it is shorter at both ends.
    put_curve(banks[0], 512, [](int k) { return 28 + 200.0 * k / 511; });
    put_curve(banks[1], 512, [](int) { return 128; });
    show_graph_view(view_xy);
    banks_changed(bank_bit(0) | bank_bit(1), change_loaded);
    const int whole = count_colour(4, graph_left, 129, graph_right, 129);
    type_keys({0, F3, 0, F10});
    measure_menu();
    const int between = count_colour(4, graph_left, 129, graph_right, 129);
    EXPECT_GT(whole, 300);
    // 13 samples at the start and 18 at the end, of 200 / 511 codes of 5 / 3 pixels each.
    EXPECT_NEAR(whole - between, 31 * 200.0 / 511 * 5 / 3, 2);
}
