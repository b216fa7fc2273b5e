// The spectrum views: where a sine's bin stands, the levels below the graticule on its bottom
// line, the banks of another time base left out, the scale line, the gate, and no cursor
// line outside the time view.

#include <gtest/gtest.h>

#include <cmath>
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

// A valid bank of n samples, code(k) each (rounded, held within 1 .. 254), at volts and
// seconds a division.
static void put_curve(waveform *bank, int n, float volts, float seconds,
                      const std::function<double(int)> &code) {
    put_codes(bank, n, [&code](int k) {
        const double c = code(k);
        return c < 1 ? 1 : c > 254 ? 254 : c;
    });
    bank->volts_number = volts;
    bank->seconds_number = seconds;
    bank->valid = 1;
}

// A sine of amplitude codes peak, cycles in 512 samples.
static std::function<double(int)> sine(double amplitude, double cycles) {
    return [=](int k) { return 128 + amplitude * std::sin(2 * M_PI * cycles * k / 512); };
}

static std::string scale_line(void) {
    return std::string(
        screen_text(scale_line_row, scale_line_first_column, scale_line_last_column));
}

// The highest screen row of colour in screen column x of the graph, or -1.
static int top_row_of(int colour, int x) {
    for (int y = graph_top; y <= graph_bottom; y++) {
        if (count_colour(colour, x, y, x, y) == 1) {
            return y;
        }
    }
    return -1;
}

// The last screen column of the graticule's width holding colour, or -1.
static int last_column_of(int colour) {
    for (int x = graph_left + graticule_right; x >= graph_left + graticule_left; x--) {
        if (count_colour(colour, x, graph_top, x, graph_bottom) > 0) {
            return x;
        }
    }
    return -1;
}

class spectrum_view : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

// 1 V peak (60 codes at 0.5 V/div) on bin 20: -3.01 dBV under a top of +0, so 9.03 rows below
// the top frame line, in column 7 + 1000 x 20 / 512 = 46 of the view.
TEST_F(spectrum_view, a_sine_stands_at_its_bin_and_its_level) {
    put_curve(&chanel_1, 512, 0.5f, 0.01f, sine(60, 20));
    for (signed char kind : {view_flat_top, view_hann}) {
        SCOPED_TRACE(int(kind));
        show_graph_view(kind);
        update_graph();
        EXPECT_EQ(graph_view_shown()->axis, nullptr) << "no time axis, no cursor line";
        const int peak_x = graph_left + graticule_left + 39;  // 1000 x 20 / 512 = 39.06
        EXPECT_EQ(top_row_of(trace_colour[0], peak_x), graph_top + graticule_top + 9);
        for (int x = graph_left + graticule_left; x <= graph_left + graticule_right; x++) {
            const int top = top_row_of(trace_colour[0], x);
            EXPECT_TRUE(top >= graph_top + graticule_top + 9 || top < 0) << "x " << x;
        }
        // 512 samples: the last bin at half the sample rate, on the right frame line.
        EXPECT_EQ(last_column_of(trace_colour[0]), graph_left + graticule_right);
    }
}

// Beside a sine of 0 dBV top, a flat line's 0 V (every bin -400 dBV) lies on the bottom line
// all along; alone, it sets the top itself.
TEST_F(spectrum_view, levels_below_the_graticule_lie_on_its_bottom_line) {
    put_curve(&chanel_1, 512, 0.5f, 0.01f, sine(60, 20));
    put_curve(&chanel_2, 512, 0.5f, 0.01f, [](int) { return 128.0; });
    show_graph_view(view_flat_top);
    update_graph();
    const int bottom = graph_top + graticule_bottom;
    EXPECT_EQ(count_colour(trace_colour[1], graph_left + graticule_left, bottom,
                           graph_left + graticule_right, bottom),
              graticule_right - graticule_left + 1);
    EXPECT_EQ(count_colour(trace_colour[1], graph_left, graph_top, graph_right, bottom - 1), 0);
    chanel_1.valid = 0;
    update_graph();
    EXPECT_EQ(scale_line(), std::string("Spectrum flat-top  250 Hz/div  10 dB/div  top -400 dBV") +
                                std::string(9, ' '));
}

struct scale_case {
    const char *what;
    signed char view;
    float ch1_volts, ch1_seconds;  // 0 volts: no CH1 curve
    float ref2_seconds;            // 0: no REF2 curve
    bool ref2_drawn;
    const char *line;        // columns 10 to 72, trailing spaces taken off
    float ref1_seconds = 0;  // 0: no REF1 curve
};

// A peak of 60 codes: -3.01 dBV at 0.5 V/div, +9.03 dBV at 2 V/div.
// clang-format off
static const scale_case scale_cases[] = {
    {"flat_top_10_ms", view_flat_top, 0.5f, 0.01f, 0, false,
     "Spectrum flat-top  250 Hz/div  10 dB/div  top +0 dBV"},
    {"hann_1_ms", view_hann, 0.5f, 0.001f, 0, false,
     "Spectrum Hann  2.50 kHz/div  10 dB/div  top +0 dBV"},
    {"top_plus_10", view_flat_top, 2.0f, 0.02f, 0, false,
     "Spectrum flat-top  125 Hz/div  10 dB/div  top +10 dBV"},
    {"two_us", view_hann, 2.0f, 2e-6f, 0, false,
     "Spectrum Hann  1.25 MHz/div  10 dB/div  top +10 dBV"},
    {"same_time_base_shown", view_flat_top, 0.5f, 0.01f, 0.01f, true,
     "Spectrum flat-top  250 Hz/div  10 dB/div  top +0 dBV"},
    // REF2 of another time base: "  not shown:" and the names do not fit after the scale,
    // so its fields go one space apart, and as many whole names follow as fit: here none.
    {"another_time_base", view_hann, 0.5f, 0.001f, 0.005f, false,
     "Spectrum Hann 2.50 kHz/div 10 dB/div top +0 dBV  not shown:"},
    {"another_time_base_flat_top", view_flat_top, 0.5f, 0.01f, 0.005f, false,
     "Spectrum flat-top 250 Hz/div 10 dB/div top +0 dBV  not shown:"},
    // CH1's time base not known: REF2 is the first bank shown, CH1 left out, and named.
    {"unknown_time_base", view_hann, 0.5f, 0, 0.005f, true,
     "Spectrum Hann 500 Hz/div 10 dB/div top +0 dBV  not shown: CH1"},
    // REF1 and REF2 of another time base than CH1's: room for the first name only.
    {"two_left_out", view_hann, 0.5f, 0.01f, 0.005f, false,
     "Spectrum Hann 250 Hz/div 10 dB/div top +0 dBV  not shown: REF1", 0.005f},
    // No bank shown: no scale, the names after two spaces.
    {"none_shown", view_flat_top, 0.5f, 0, 0, false, "Spectrum flat-top  not shown: CH1"},
    {"no_curve", view_flat_top, 0, 0, 0, false, "Spectrum flat-top"},
};
// clang-format on

TEST_F(spectrum_view, the_scale_line_reads_the_scales_and_the_banks_left_out) {
    for (const scale_case &c : scale_cases) {
        SCOPED_TRACE(c.what);
        reset_for_test();
        if (c.ch1_volts > 0) {
            put_curve(&chanel_1, 512, c.ch1_volts, c.ch1_seconds, sine(60, 20));
        }
        if (c.ref2_seconds > 0) {
            put_curve(&ref_2, 512, 0.5f, c.ref2_seconds, sine(60, 7.3));
        }
        if (c.ref1_seconds > 0) {
            put_curve(&ref_1, 512, 0.5f, c.ref1_seconds, sine(60, 3.1));
        }
        show_graph_view(c.view);
        update_graph();
        std::string line = scale_line();
        line.erase(line.find_last_not_of(' ') + 1);
        EXPECT_EQ(line, c.line);
        const bool ref2_drawn =
            count_colour(trace_colour[3], graph_left, graph_top, graph_right, graph_bottom) > 0;
        EXPECT_EQ(ref2_drawn, c.ref2_drawn);
    }
    // Back in the time view, the redraw takes the scale line away.
    show_graph_view(view_time);
    update_graph();
    EXPECT_EQ(scale_line(), std::string(scale_line_width, ' '));
}

// Between the cursors (10 and 490: samples 13 to 493), 481 samples: bins up to 240, the last
// at 240 / 481 of the sample rate, column 7 + 1000 x 240 / 481 = 506 of the view.
TEST_F(spectrum_view, a_spectrum_is_of_the_samples_the_gate_picks) {
    put_curve(&chanel_1, 512, 0.5f, 0.01f, sine(60, 20));
    show_graph_view(view_flat_top);
    update_graph();
    EXPECT_EQ(last_column_of(trace_colour[0]), graph_left + graticule_right);
    choose_measure_gate(gate_between_cursors);
    update_graph();
    EXPECT_EQ(last_column_of(trace_colour[0]), graph_left + graticule_left + 499);
    // A curve that ends at the left cursor's sample leaves the gate one sample, which has no
    // spectrum: the bank draws nothing.
    put_curve(&chanel_1, 14, 0.5f, 0.01f, sine(60, 20));
    update_graph();
    EXPECT_EQ(last_column_of(trace_colour[0]), -1);
}

// The cursor lines go with a change to a spectrum view, stay away while it follows the
// banks, and come back with the time view.
TEST_F(spectrum_view, no_cursor_line_outside_the_time_view) {
    put_curve(&chanel_1, 512, 0.5f, 0.01f, sine(60, 20));
    update_graph();
    cursor_up(&cursor_1);
    cursor_up(&cursor_2);
    update_cursors();
    const int line_1 = graph_left + cursor_1.position + 6, line_2 = graph_left + 490 + 6;
    const auto lines_drawn = [&] {
        return count_colour(15, line_1, 0, line_1, 255) == 256 &&
               count_colour(15, line_2, 0, line_2, 255) == 256;
    };
    ASSERT_TRUE(lines_drawn());
    change_view_by_key(F8);  // the Measure menu's F8: flat-top
    EXPECT_EQ(graph_view_shown()->kind, view_flat_top);
    EXPECT_FALSE(lines_drawn());
    EXPECT_EQ(table_on_screen(), table_readout) << "the readout stays";
    banks_changed(bank_bit(0), change_new_curve);
    EXPECT_FALSE(lines_drawn()) << "a new curve in the spectrum view";
    // The Measure table read between the cursors shows their lines only over time.
    choose_measure_gate(gate_between_cursors);
    print_measure_table();
    EXPECT_FALSE(lines_drawn()) << "the table between the cursors in the spectrum view";
    change_view_by_key(F8);  // Hann
    EXPECT_FALSE(lines_drawn());
    change_view_by_key(F8);  // time
    print_measure_table();
    EXPECT_TRUE(lines_drawn());
}
