// The traces: sample rows, clipping at the viewport's edges, bank order, and what a
// redraw leaves alone outside the graph viewport.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"
#include "test_support.h"

static const char hex[] = "0123456789ABCDEF";

// Sample k of bank set to value, as two hexadecimal characters, high digit first, and as
// the number the decoder reads from them.
static void set_sample(waveform &bank, int k, int value) {
    bank.wave_data[2 * k] = hex[value >> 4];
    bank.wave_data[2 * k + 1] = hex[value & 0x0F];
    bank.sample_value[k] = (unsigned char)value;
}

// A valid bank whose 512 samples all hold value, ended by ";".
static void flat_trace(waveform &bank, int value) {
    for (int k = 0; k < 512; k++) {
        set_sample(bank, k, value);
    }
    bank.wave_data[1024] = ';';
    bank.sample_count = 512;
    bank.valid = 1;
}

// Screen pixels of colour on screen row y between the screen columns left and right.
static int on_row(int colour, int y, int left = graph_left, int right = graph_right) {
    return count_colour(colour, left, y, right, y);
}

class trace : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

// ---------------------------------------------------------------- sample rows

struct row_case {
    int s;
    int y;  // view row: 129 - (5 * (s - 128)) / 4, truncated toward zero
};

// Names the case in test output instead of dumping its bytes.
static void PrintTo(const row_case &c, std::ostream *os) {
    *os << "s = " << c.s;
}

// The values around the centre pin down the truncation; 26 and 231 are the last
// values inside the viewport, 25 and 232 the first outside it.
// clang-format off
static const row_case row_cases[] = {
    {0, 289},   {25, 257},  {26, 256},  {32, 249},
    {125, 132}, {126, 131}, {127, 130}, {128, 129}, {129, 128}, {130, 127}, {131, 126}, {132, 124},
    {224, 9},   {231, 1},   {232, -1},  {255, -29},
};
// clang-format on

class sample_row : public ::testing::TestWithParam<row_case> {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_P(sample_row, flat_trace_lies_on_its_row_from_column_1_to_512) {
    const row_case c = GetParam();
    flat_trace(ref_2, c.s);
    update_graph();
    const int colour = trace_colour[3];
    if (c.y >= 0 && c.y <= 256) {
        EXPECT_EQ(on_row(colour, c.y, graph_left + 1, graph_right), 512);
        EXPECT_EQ(framebuffer[c.y][graph_left], 0) << "column 0 holds no sample";
        EXPECT_EQ(count_colour(colour, 0, 0, screen_width - 1, screen_height - 1), 512)
            << "nothing but the one row";
    } else {
        EXPECT_EQ(count_colour(colour, 0, 0, screen_width - 1, screen_height - 1), 0)
            << "a trace wholly outside the viewport sets nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(plot, sample_row, ::testing::ValuesIn(row_cases),
                         [](const ::testing::TestParamInfo<row_case> &info) {
                             return "s_" + std::to_string(info.param.s);
                         });

TEST_F(trace, neighbouring_samples_are_joined_by_a_line) {
    // 128, 132, 128 at samples 0 to 2: the points (1, 129), (2, 124), (3, 129), and a
    // pixel of the trace on every row between them.
    flat_trace(chanel_1, 128);
    set_sample(chanel_1, 1, 132);
    update_graph();
    const int colour = trace_colour[0];
    EXPECT_EQ(framebuffer[129][graph_left + 1], colour);
    EXPECT_EQ(framebuffer[124][graph_left + 2], colour);
    EXPECT_EQ(framebuffer[129][graph_left + 3], colour);
    for (int y = 124; y <= 129; y++) {
        EXPECT_GE(on_row(colour, y, graph_left + 1, graph_left + 3), 1) << "row " << y;
    }
    EXPECT_EQ(count_colour(colour, 0, 0, screen_width - 1, 123), 0);
}

// ---------------------------------------------------------------- clipping

struct clip_case {
    int s;       // value of sample 100 on a flat 128 trace
    int edge;    // screen row where its segments leave the viewport
    int beyond;  // screen row just outside the viewport on that side, or -1
};

static void PrintTo(const clip_case &c, std::ostream *os) {
    *os << "s = " << c.s;
}

class clipped : public ::testing::TestWithParam<clip_case> {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_P(clipped, segments_to_an_outside_sample_reach_the_edge_and_the_trace_goes_on) {
    const clip_case c = GetParam();
    flat_trace(ref_4, 128);
    set_sample(ref_4, 100, c.s);
    update_graph();
    const int colour = trace_colour[5];
    // The segments from x = 100 and to x = 102 both cross the edge near x = 101.
    EXPECT_GE(on_row(colour, c.edge, graph_left + 100, graph_left + 102), 1);
    EXPECT_EQ(on_row(colour, c.edge, graph_left, graph_left + 99), 0);
    EXPECT_EQ(on_row(colour, c.edge, graph_left + 103, graph_right), 0);
    if (c.beyond >= 0) {
        EXPECT_EQ(on_row(colour, c.beyond, 0, screen_width - 1), 0);
    }
    // Back on the centre row on both sides of the excursion.
    EXPECT_EQ(on_row(colour, 129, graph_left + 1, graph_left + 100), 100);
    EXPECT_EQ(on_row(colour, 129, graph_left + 102, graph_right), 411);
}

INSTANTIATE_TEST_SUITE_P(plot, clipped,
                         ::testing::Values(clip_case{0, graph_bottom, graph_bottom + 1},
                                           clip_case{255, graph_top, -1}),
                         [](const ::testing::TestParamInfo<clip_case> &info) {
                             return "s_" + std::to_string(info.param.s);
                         });

// ---------------------------------------------------------------- samples drawn

struct count_case {
    const char *name;
    short sample_count;  // whole samples the reply carried
    int drawn;           // samples the trace goes through
};

static void PrintTo(const count_case &c, std::ostream *os) {
    *os << c.name;
}

// The bank's wave_data holds bytes of every value beyond the block, as an earlier curve and
// whatever followed it may leave them; only the samples the reply carried are drawn.
static const count_case count_cases[] = {
    {"no_sample_draws_nothing", 0, 0},
    {"one_sample_is_one_pixel", 1, 1},
    {"two_samples_are_one_step", 2, 2},
    {"a_short_block_ends_at_its_last_sample", 300, 300},
    {"a_whole_curve", 512, 512},
    {"the_checksum_digits_are_not_drawn", 513, 512},
    {"the_longest_block_draws_512", 749, 512},
};

class samples_drawn : public ::testing::TestWithParam<count_case> {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

// The trace of the first samples, as move_to and line_to draw it over the graticule.
static void draw_by_lines(const waveform &bank, int drawn, int colour) {
    chanel_2.valid = 0;
    update_graph();
    set_colour(short(colour));
    for (int k = 0; k < drawn; k++) {
        const int y = 129 - (5 * (hex_to_int(&bank.wave_data[2 * k]) - 128)) / 4;
        if (k == 0) {
            move_to(1, y);
        }
        line_to(k + 1, y);
    }
}

TEST_P(samples_drawn, the_trace_runs_through_the_samples_the_reply_carried_and_no_further) {
    const count_case c = GetParam();
    unsigned state = 99;
    for (char &ch : chanel_2.wave_data) {
        state = state * 1103515245u + 12345u;
        ch = char(state >> 16);
    }
    for (int k = 0; k < 300; k++) {
        set_sample(chanel_2, k, 30 + (k * 7) % 200);  // a saw tooth, inside the viewport
    }
    chanel_2.sample_count = c.sample_count;
    set_sample_values(&chanel_2);
    chanel_2.valid = 1;
    const int colour = trace_colour[1];
    update_graph();
    static unsigned char by_trace[screen_height][screen_width];
    std::memcpy(by_trace, framebuffer, sizeof by_trace);
    EXPECT_EQ(count_colour(colour, graph_left + c.drawn + 1, graph_top, graph_right, graph_bottom),
              0)
        << "nothing right of the last sample's column";
    if (c.drawn <= 1) {
        EXPECT_EQ(count_colour(colour, 0, 0, screen_width - 1, screen_height - 1), c.drawn);
    }

    draw_by_lines(chanel_2, c.drawn, colour);
    EXPECT_EQ(std::memcmp(by_trace, framebuffer, sizeof by_trace), 0);
}

INSTANTIATE_TEST_SUITE_P(plot, samples_drawn, ::testing::ValuesIn(count_cases),
                         [](const ::testing::TestParamInfo<count_case> &info) {
                             return std::string(info.param.name);
                         });

// Six banks of curves that reach past the viewport's top and bottom, drawn by update_graph
// and by move_to and line_to: the same picture, bank over bank.
TEST_F(trace, six_traces_are_the_pixels_of_their_lines) {
    for (int i = 0; i < bank_count; i++) {
        for (int k = 0; k < 512; k++) {
            set_sample(*banks[i], k, (k * (3 + 4 * i) + 40 * i) % 256);
        }
        banks[i]->sample_count = 512;
        banks[i]->valid = 1;
    }
    update_graph();
    static unsigned char by_trace[screen_height][screen_width];
    std::memcpy(by_trace, framebuffer, sizeof by_trace);

    for (waveform *bank : banks) {
        bank->valid = 0;
    }
    update_graph();
    for (int i = 0; i < bank_count; i++) {
        set_colour(trace_colour[i]);
        for (int k = 0; k < 512; k++) {
            const int y = 129 - (5 * (hex_to_int(&banks[i]->wave_data[2 * k]) - 128)) / 4;
            if (k == 0) {
                move_to(1, y);
            }
            line_to(k + 1, y);
        }
    }
    EXPECT_EQ(std::memcmp(by_trace, framebuffer, sizeof by_trace), 0);
}

// ---------------------------------------------------------------- bank order

struct order_case {
    const char *name;
    int earlier;  // bank indices, both drawn with the same flat samples
    int later;
};

static void PrintTo(const order_case &c, std::ostream *os) {
    *os << c.name;
}

static const order_case order_cases[] = {
    {"chanel_2_over_chanel_1", 0, 1},
    {"ref_1_over_chanel_2", 1, 2},
    {"ref_3_over_ref_2", 3, 4},
    {"ref_4_over_chanel_1", 0, 5},
};

class bank_order : public ::testing::TestWithParam<order_case> {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_P(bank_order, the_later_bank_shows_where_traces_coincide) {
    const order_case c = GetParam();
    flat_trace(*banks[c.earlier], 150);
    flat_trace(*banks[c.later], 150);
    update_graph();
    EXPECT_EQ(on_row(trace_colour[c.later], 102), 512);
    EXPECT_EQ(count_colour(trace_colour[c.earlier], 0, 0, screen_width - 1, screen_height - 1), 0);
    EXPECT_EQ(wavebank, banks[c.later]);
}

INSTANTIATE_TEST_SUITE_P(plot, bank_order, ::testing::ValuesIn(order_cases),
                         [](const ::testing::TestParamInfo<order_case> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(trace, each_bank_has_its_colour) {
    const signed char colours[bank_count] = {3, 4, 5, 6, 9, 10};
    for (int i = 0; i < bank_count; i++) {
        flat_trace(*banks[i], 40 + 30 * i);  // six separate rows
    }
    update_graph();
    for (int i = 0; i < bank_count; i++) {
        EXPECT_EQ(trace_colour[i], colours[i]);
        EXPECT_EQ(on_row(colours[i], 129 - (5 * (40 + 30 * i - 128)) / 4), 512) << "bank " << i;
    }
}

// ---------------------------------------------------------------- the redraw as a whole

TEST_F(trace, no_valid_bank_leaves_the_graticule_alone_and_wavebank_unchanged) {
    static unsigned char grid_only[screen_height][screen_width];
    std::memcpy(grid_only, framebuffer, sizeof framebuffer);  // as start-up drew it
    flat_trace(chanel_1, 200);
    update_graph();
    chanel_1.valid = 0;
    wavebank = &ref_3;
    const unsigned long redraws = graph_redraws;

    update_graph();
    EXPECT_EQ(std::memcmp(grid_only, framebuffer, sizeof framebuffer), 0);
    EXPECT_EQ(wavebank, &ref_3);
    EXPECT_EQ(graph_redraws, redraws + 1);
}

TEST_F(trace, a_redraw_touches_only_the_graph_viewport_and_the_top_row_of_text_row_33) {
    // Everything outside the viewport in colour 1, and a row of full blocks on text row 33.
    std::memset(framebuffer, 1, sizeof framebuffer);
    set_text_position(33, 1);
    set_text_colour(14);
    for (int col = 1; col <= text_grid_columns; col++) {
        print_text("\xDB");
    }
    set_text_colour(default_text_colour);
    static unsigned char before[screen_height][screen_width];
    std::memcpy(before, framebuffer, sizeof framebuffer);
    flat_trace(chanel_2, 26);  // on row 256, the viewport's last row
    flat_trace(ref_1, 255);    // wholly above the viewport
    update_graph();

    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            bool inside =
                x >= graph_left && x <= graph_right && y >= graph_top && y <= graph_bottom;
            if (!inside) {
                ASSERT_EQ(framebuffer[y][x], before[y][x]) << "screen pixel " << x << ", " << y;
            }
        }
    }
    // Text row 33 lost its top pixel row under the viewport; the trace lies there now.
    EXPECT_EQ(on_row(14, 256, 0, screen_width - 1), 70 + 57);
    EXPECT_EQ(on_row(trace_colour[1], 256), 512);
    EXPECT_EQ(framebuffer[256][graph_left], 0);
    EXPECT_EQ(on_row(14, 257, 0, screen_width - 1), screen_width) << "the rest of the text stays";
}

// ---------------------------------------------------------------- the views

// The graph shows the time view from start-up: its traces on the time axis, no scale line.
// A view's scale line stands on text row 1 from column 10 to 72, inside the viewport above
// the top frame line, and the next redraw of the viewport takes it away with the graph.
TEST_F(trace, the_time_view_is_shown_and_a_scale_line_stays_within_its_columns) {
    const graph_view *view = graph_view_shown();
    EXPECT_EQ(view->kind, view_time);
    EXPECT_EQ(view->axis, &time_view);
    EXPECT_EQ(view->scale_line, nullptr);
    show_graph_view(graph_view_count);  // no such view: the time view
    EXPECT_EQ(graph_view_shown(), view);

    const std::string blank(80, ' ');
    set_text_position(scale_line_row, 1);
    print_text("%s", std::string(80, 'x').c_str());
    update_graph();
    // Columns 9 and 73 reach into the viewport by a few pixels; the scale line's do wholly.
    EXPECT_EQ(std::string(screen_text(scale_line_row, 1, 8)), std::string(8, 'x'));
    EXPECT_EQ(std::string(screen_text(scale_line_row, 10, 72)), std::string(63, ' '))
        << "the viewport's redraw clears the scale line's columns";
    EXPECT_EQ(std::string(screen_text(scale_line_row, 74, 80)), std::string(7, 'x'));

    show_scale_line("Spectrum flat-top  250 Hz/div  10 dB/div  top +10 dBV");
    EXPECT_EQ(std::string(screen_text(scale_line_row, 10, 72)),
              std::string("Spectrum flat-top  250 Hz/div  10 dB/div  top +10 dBV") +
                  std::string(10, ' '));
    show_scale_line(std::string(70, 's').c_str());
    EXPECT_EQ(std::string(screen_text(scale_line_row, 10, 72)), std::string(63, 's'));
    EXPECT_EQ(std::string(screen_text(scale_line_row, 74, 80)), std::string(7, 'x'));
    // The text stays above the top frame line (view row 9): row 8 is left black.
    EXPECT_EQ(count_colour(0, graph_left, 8, graph_right, 8), graph_right - graph_left + 1);
    update_graph();
    EXPECT_EQ(std::string(screen_text(scale_line_row, 10, 72)), std::string(63, ' '));
}
