// The XY view: CH 1 across against CH 2 up at 30 codes a division, the ellipse of two sines
// 90 degrees apart, the cut at the graticule's edge, the shorter count, and the scale line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"
#include "test_support.h"

static constexpr int red = 4;  // CH 2's colour

// bank holds count samples, sample k the code of f(k) rounded as a reply carries it, at
// 1 V/div and the time base given.
template <typename F>
static void put_curve(waveform *bank, int count, F f, float seconds = 0.001f,
                      const char *volts = " 1.0 V") {
    put_codes(bank, count, f);
    bank->volts_number = 1.0f;
    bank->seconds_number = seconds;
    std::snprintf(bank->volts_verbose, sizeof bank->volts_verbose, "%s", volts);
    std::snprintf(bank->seconds_verbose, sizeof bank->seconds_verbose, "1.0 mS");
    bank->valid = 1;
}

// Every pixel of colour in the graph viewport, in view coordinates.
struct pixel {
    int x, y;
};
static std::vector<pixel> pixels_of(int colour) {
    std::vector<pixel> found;
    for (int y = 0; y <= graph_bottom - graph_top; y++) {
        for (int x = 0; x <= graph_right - graph_left; x++) {
            if (get_pixel(short(x), short(y)) == colour) {
                found.push_back({x, y});
            }
        }
    }
    return found;
}

class xy_view : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        show_graph_view(view_xy);
    }
};

// The distance from (x, y) to the segment from (x0, y0) to (x1, y1).
static double to_segment(double x, double y, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / length2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

// Two sines 90 degrees apart, a divisions of amplitude at one V/div: the ellipse
// (x / 50a)^2 + (y / 30a)^2 = 1 about the graticule's centre. A reply carries whole codes, so
// a sample's own place (column 257 + 50 (code - 128) / 30, row 129 - (code - 128)) lies up
// to half a code off the ideal sine: within a pixel of the ellipse (5/6 of a pixel across,
// 1/2 up, at most 0.97 along its normal). Every drawn pixel lies within a pixel of the lines
// joining those places in order, and each place's nearest pixel is drawn.
TEST_F(xy_view, two_sines_90_degrees_apart_draw_the_ellipse) {
    for (double a : {1.0, 2.5, 3.0, 3.9}) {
        SCOPED_TRACE(a);
        reset_for_test();
        show_graph_view(view_xy);
        const double codes = 30 * a, cycles = 3;
        put_curve(banks[0], 512,
                  [&](int k) { return 128 + codes * std::cos(2 * M_PI * cycles * k / 512); });
        put_curve(banks[1], 512,
                  [&](int k) { return 128 + codes * std::sin(2 * M_PI * cycles * k / 512); });
        update_graph();

        // Each sample's place, in pixels from the graticule's centre (y up), and its distance
        // to the ellipse, through the ellipse's points taken finely.
        std::vector<double> px, py;
        for (int k = 0; k < 512; k++) {
            px.push_back((sample_code(banks[0], k) - 128) * 50 / 30);
            py.push_back(sample_code(banks[1], k) - 128);
        }
        for (int k = 0; k < 512; k++) {
            double nearest = 1e9;
            for (int i = 0; i < 20000; i++) {
                const double t = 2 * M_PI * i / 20000;
                nearest = std::fmin(nearest, std::hypot(px[k] - 50 * a * std::cos(t),
                                                        py[k] - 30 * a * std::sin(t)));
            }
            ASSERT_LT(nearest, 1.0) << "sample " << k;
            ASSERT_EQ(get_pixel(short(std::lround(257 + px[k])), short(129 - py[k])), red)
                << "sample " << k;
        }
        const std::vector<pixel> drawn = pixels_of(red);
        for (const pixel &p : drawn) {
            const double x = p.x - graticule_centre_column, y = graticule_centre_row - p.y;
            double nearest = 1e9;
            for (int k = 1; k < 512; k++) {
                nearest = std::fmin(nearest, to_segment(x, y, px[k - 1], py[k - 1], px[k], py[k]));
            }
            ASSERT_LE(nearest, 1.0) << "pixel " << p.x << ", " << p.y;
        }
    }
}

// Sample k of CH 1 across, of CH 2 up, 30 codes a division each way, 0 V at the centre: a
// few points joined in order, by hand.
TEST_F(xy_view, places_each_pair_of_samples_at_30_codes_a_division) {
    // (128, 128) the centre; (158, 128) one division right: 50 columns; (158, 188) two
    // divisions up: 60 rows; (98, 68) one left and two down.
    const int x_codes[] = {128, 158, 158, 98};
    const int y_codes[] = {128, 128, 188, 68};
    put_curve(banks[0], 4, [&](int k) { return x_codes[k]; });
    put_curve(banks[1], 4, [&](int k) { return y_codes[k]; });
    update_graph();
    EXPECT_EQ(get_pixel(257, 129), red);
    EXPECT_EQ(get_pixel(307, 129), red);
    EXPECT_EQ(get_pixel(282, 129), red) << "joined by a line";
    EXPECT_EQ(get_pixel(307, 69), red);
    EXPECT_EQ(get_pixel(307, 99), red);
    EXPECT_EQ(get_pixel(207, 189), red);
    // Nothing of CH 1's colour: the figure is CH 2's.
    EXPECT_EQ(pixels_of(3).size(), 0u);
}

// What lies outside the graticule is cut at its edge: nothing above row 9 or below 249,
// and the lines reach both.
TEST_F(xy_view, is_cut_at_the_graticules_edge) {
    put_curve(banks[0], 512, [](int k) { return 128 + 100 * std::cos(2 * M_PI * k / 128); });
    put_curve(banks[1], 512, [](int k) { return 128 + 128 * std::sin(2 * M_PI * k / 128); });
    update_graph();
    int top = 1000, bottom = -1;
    for (const pixel &p : pixels_of(red)) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
        EXPECT_GE(p.x, graticule_left);
        EXPECT_LE(p.x, graticule_right);
    }
    EXPECT_EQ(top, graticule_top);
    EXPECT_EQ(bottom, graticule_bottom);
}

// Over the shorter count of both: CH 2's short block ends the figure there, whatever CH 1
// holds after it.
TEST_F(xy_view, draws_the_shorter_count_of_both) {
    put_curve(banks[0], 512, [](int k) { return k < 100 ? 128 : 30; });
    put_curve(banks[1], 100, [](int k) { return 128 + k % 2; });
    update_graph();
    const std::vector<pixel> drawn = pixels_of(red);
    ASSERT_FALSE(drawn.empty());
    for (const pixel &p : drawn) {
        EXPECT_EQ(p.x, graticule_centre_column);
    }
    // One sample each: its one point.
    put_curve(banks[1], 1, [](int) { return 158; });
    update_graph();
    ASSERT_EQ(pixels_of(red).size(), 1u);
    EXPECT_EQ(get_pixel(257, 99), red);
}

TEST_F(xy_view, scale_line_or_the_graticule_alone) {
    struct scale_case {
        const char *what;
        bool ch1, ch2;
        float ch2_seconds;
        const char *line;
    };
    const scale_case cases[] = {
        {"both", true, true, 0.001f, "XY  x CH 1  1.0 V/div  y CH 2  2.0 V/div"},
        {"no_ch1", false, true, 0.001f, "XY needs CH 1 and CH 2 at one time base"},
        {"no_ch2", true, false, 0.001f, "XY needs CH 1 and CH 2 at one time base"},
        {"two_time_bases", true, true, 0.002f, "XY needs CH 1 and CH 2 at one time base"},
    };
    for (const scale_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_for_test();
        show_graph_view(view_xy);
        put_curve(banks[2], 512, [](int k) { return 100 + k % 50; });  // REF1: never drawn here
        if (c.ch1) {
            put_curve(banks[0], 512, [](int k) { return 128 + 40 * std::sin(k / 10.0); });
        }
        if (c.ch2) {
            put_curve(
                banks[1], 512, [](int k) { return 128 + 40 * std::cos(k / 10.0); }, c.ch2_seconds,
                " 2.0 V");
        }
        update_graph();
        EXPECT_EQ(std::string(
                      screen_text(scale_line_row, scale_line_first_column, scale_line_last_column)),
                  std::string(c.line) + std::string(63 - std::strlen(c.line), ' '));
        const bool drawn = c.ch1 && c.ch2 && c.ch2_seconds == 0.001f;
        EXPECT_EQ(pixels_of(red).empty(), !drawn);
        EXPECT_TRUE(pixels_of(5).empty()) << "no trace of REF1";
        EXPECT_TRUE(pixels_of(3).empty()) << "no trace of CH 1";
    }
    // The time view has no scale line, and clears the XY view's.
    show_graph_view(view_time);
    update_graph();
    EXPECT_EQ(
        std::string(screen_text(scale_line_row, scale_line_first_column, scale_line_last_column)),
        std::string(63, ' '));
}
