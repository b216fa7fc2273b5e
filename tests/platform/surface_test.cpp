// The graphics surface: clipping, lines that leave and re-enter, images, text cells, rounding.

#include <gtest/gtest.h>

#include <cstring>

#include "test_support.h"

namespace {

// A 100 x 100 viewport in the middle of the screen: view (0, 0) is screen (100, 50).
constexpr short vl = 100, vt = 50, vr = 199, vb = 149;

struct surface : ::testing::Test {
    void SetUp() override {
        reset_for_test();
        set_mode(mode_graphics);
        set_viewport(vl, vt, vr, vb);
        set_colour(12);
    }
};

// The next number of a seeded sequence, 0 .. range - 1: the same cases on every machine.
int next_below(unsigned *state, int range) {
    *state = *state * 1103515245u + 12345u;
    return int((*state >> 8) % unsigned(range));
}

// Lit pixels (any colour but 0) of the whole screen outside the viewport.
int lit_outside_view() {
    int n = 0;
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            bool inside = x >= vl && x <= vr && y >= vt && y <= vb;
            n += !inside && framebuffer[y][x] != 0;
        }
    }
    return n;
}

int lit_inside_view() {
    return screen_width * screen_height -
           count_colour(0, 0, 0, screen_width - 1, screen_height - 1) - lit_outside_view();
}

// ---------------------------------------------------------------- clipping

struct clip_case {
    const char *what;
    double x0, y0, x1, y1;   // the line, view coordinates
    int lit;                 // pixels it sets inside the viewport
    short first_x, first_y;  // two of them, view coordinates
    short last_x, last_y;
};

const clip_case clip_cases[] = {
    {"across the left edge", -20, 30, 40, 30, 41, 0, 30, 40, 30},
    {"across the right edge", 60, 30, 130, 30, 40, 60, 30, 99, 30},
    {"across the top edge", 30, -20, 30, 40, 41, 30, 0, 30, 40},
    {"across the bottom edge", 30, 60, 30, 170, 40, 30, 60, 30, 99},
    {"through both side edges", -50, 10, 150, 10, 100, 0, 10, 99, 10},
    {"through the top-left corner", -10, -10, 10, 10, 11, 0, 0, 10, 10},
    {"through the bottom-right corner", 90, 90, 120, 120, 10, 90, 90, 99, 99},
    {"on the last column", 99, -5, 99, 200, 100, 99, 0, 99, 99},
    {"just beside the left edge", -1, 0, -1, 99, 0, 0, 0, 0, 0},
    {"just below the bottom edge", 0, 100, 99, 100, 0, 0, 0, 0, 0},
    {"far outside on both ends", -1e9, 50, 1e9, 50, 100, 0, 50, 99, 50},
    {"with a far end, keeping its slope", 0, 0, 3e9, 1e9, 100, 30, 10, 99, 33},
    {"from a far end, keeping its slope", -3e9, -1e9, 99, 33, 100, 30, 10, 0, 0},
};

TEST_F(surface, lines_are_clipped_at_every_edge) {
    for (const clip_case &c : clip_cases) {
        SCOPED_TRACE(c.what);
        clear_viewport();
        move_to(c.x0, c.y0);
        line_to(c.x1, c.y1);
        EXPECT_EQ(lit_outside_view(), 0);
        EXPECT_EQ(lit_inside_view(), c.lit);
        if (c.lit > 0) {
            EXPECT_EQ(get_pixel(c.first_x, c.first_y), 12);
            EXPECT_EQ(get_pixel(c.last_x, c.last_y), 12);
        }
    }
}

TEST_F(surface, pixels_are_clipped_at_every_edge) {
    struct {
        double x, y;
        bool drawn;
    } const cases[] = {
        {0, 0, true},   {99, 0, true},   {0, 99, true},   {99, 99, true},       {-1, 0, false},
        {0, -1, false}, {100, 0, false}, {0, 100, false}, {-1e12, 1e12, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        clear_viewport();
        set_pixel(c.x, c.y);
        EXPECT_EQ(lit_outside_view(), 0);
        EXPECT_EQ(lit_inside_view(), c.drawn ? 1 : 0);
    }
    EXPECT_EQ(get_pixel(-1, 0), -1);
    EXPECT_EQ(get_pixel(0, 100), -1);
}

TEST_F(surface, clear_viewport_leaves_the_rest_of_the_screen) {
    std::memset(framebuffer, 9, sizeof framebuffer);
    clear_viewport();
    EXPECT_EQ(count_colour(0, 0, 0, screen_width - 1, screen_height - 1), 100 * 100);
    EXPECT_EQ(count_colour(0, vl, vt, vr, vb), 100 * 100);
}

// A line that leaves the viewport and comes back: each segment starts from where the
// last one really ended, not from the point where it was cut off at the edge.
TEST_F(surface, a_line_leaving_and_reentering_starts_each_segment_from_the_true_point) {
    move_to(50, 20);
    line_to(150, 20);  // leaves through the right edge
    line_to(150, 60);  // wholly outside: draws nothing, not a line down the edge
    line_to(50, 60);   // comes back in
    EXPECT_EQ(lit_outside_view(), 0);
    EXPECT_EQ(count_colour(12, vl + 50, vt + 20, vr, vt + 20), 50);
    EXPECT_EQ(count_colour(12, vl + 50, vt + 60, vr, vt + 60), 50);
    EXPECT_EQ(count_colour(12, vr, vt + 21, vr, vt + 59), 0);

    // A sloped segment from the outside point (200, 20) to (50, 60) enters the
    // viewport at x = 99 near y = 20 + 40 * 101 / 150 = 46.9, not at y = 20.
    clear_viewport();
    move_to(50, 20);
    line_to(200, 20);
    line_to(50, 60);
    EXPECT_EQ(count_colour(12, vr, vt + 21, vr, vt + 45), 0);
    EXPECT_EQ(count_colour(12, vr, vt + 46, vr, vt + 48), 1);
}

TEST_F(surface, lines_include_both_ends) {
    move_to(10, 10);
    line_to(20, 15);
    EXPECT_EQ(get_pixel(10, 10), 12);
    EXPECT_EQ(get_pixel(20, 15), 12);
    EXPECT_EQ(lit_inside_view(), 11);
    move_to(40, 40);
    line_to(40, 40);  // a line of one point is that point
    EXPECT_EQ(get_pixel(40, 40), 12);
}

// ---------------------------------------------------------------- traces

// The view row of a trace sample value 0..255: 129 - 5 (s - 128) / 4, truncated toward zero.
int trace_row(int s) {
    return 129 - (5 * (s - 128)) / 4;
}

// Every step a trace can take, from any sample value to any other, drawn by draw_trace and
// by move_to and line_to: the same pixels.  The steps start in the graph viewport's column
// left of it (-1), at the trace's first column (1), in the middle (256), at the last step
// (511) and in the last column (512), so that the second point lies right of the viewport.
// Samples below 26 and above 231 lie below and above the viewport.
TEST(trace_step, draws_the_pixels_of_line_to_for_every_pair_of_sample_values) {
    reset_for_test();
    set_mode(mode_graphics);
    set_viewport(70, 0, 582, 256);
    constexpr int height = 257, width = 513;
    auto cut_column = [](int x, unsigned char *into) {
        for (int y = 0; y < height; y++) {
            into[y] = framebuffer[y][70 + x];
            framebuffer[y][70 + x] = 0;
        }
    };
    unsigned char by_lines[2][height], by_trace[2][height];
    long differing = 0;
    for (short x : {-1, 1, 256, 511, 512}) {
        for (int a = 0; a < 256; a++) {
            for (int b = 0; b < 256; b++) {
                const short rows[2] = {short(trace_row(a)), short(trace_row(b))};
                set_colour(12);
                move_to(x, rows[0]);
                line_to(x + 1, rows[1]);
                for (int i = 0; i < 2; i++) {
                    if (x + i >= 0 && x + i < width) {
                        cut_column(x + i, by_lines[i]);
                    }
                }
                draw_trace(x, rows, 2);
                for (int i = 0; i < 2; i++) {
                    if (x + i >= 0 && x + i < width) {
                        cut_column(x + i, by_trace[i]);
                        differing += std::memcmp(by_lines[i], by_trace[i], height) != 0;
                    }
                }
                if (differing != 0) {
                    FAIL() << "step from " << x << ", sample " << a << " to sample " << b;
                }
            }
        }
    }
    // Neither drew anything outside the two columns of its step.
    EXPECT_EQ(count_colour(0, 0, 0, screen_width - 1, screen_height - 1),
              screen_width * screen_height);
}

// A whole trace is the polyline of its points, wherever it lies and however long it is, and
// leaves the current position at its last point as line_to does.
TEST_F(surface, a_trace_draws_what_move_to_and_line_to_draw_through_its_points) {
    unsigned state = 777;
    auto next = [&state](int range) { return next_below(&state, range); };
    static unsigned char by_lines[screen_height][screen_width];
    static short rows[700];
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        short l = short(next(640)), t = short(next(350));
        set_viewport(l, t, short(l + next(640)), short(t + next(350)));
        const short first_x = short(next(800) - 100);
        const int count = round < 3 ? round : next(700);  // 0, 1 and 2 points among them
        const int spread = 1 + next(3) * 300;             // flat, steep and very steep
        for (int k = 0; k < count; k++) {
            rows[k] = short(next(spread + 400) - 200);
        }
        const short start_x = short(next(900) - 100), start_y = short(next(600) - 100);
        const short end_x = short(next(900) - 100), end_y = short(next(600) - 100);

        pattern_screen(unsigned(round));
        set_colour(short(1 + next(15)));
        move_to(start_x, start_y);
        if (count > 0) {
            move_to(first_x, rows[0]);
            for (int k = 0; k < count; k++) {
                line_to(first_x + k, rows[k]);
            }
        }
        line_to(end_x, end_y);
        std::memcpy(by_lines, framebuffer, sizeof by_lines);

        pattern_screen(unsigned(round));
        move_to(start_x, start_y);
        draw_trace(first_x, rows, count);  // no points: the position stays where it was
        line_to(end_x, end_y);
        ASSERT_EQ(std::memcmp(by_lines, framebuffer, sizeof by_lines), 0) << count << " points";
    }
}

// ---------------------------------------------------------------- rounding

TEST_F(surface, real_positions_round_to_the_nearest_pixel) {
    struct {
        double v;
        short pixel;
    } const cases[] = {
        {56.99999999999999, 57},
        {57.0, 57},
        {57.4, 57},
        {56.6, 57},
        {0.49, 0},
        {-0.4, 0},
        {98.7, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        clear_viewport();
        set_pixel(10, c.v);
        EXPECT_EQ(get_pixel(10, c.pixel), 12);
        clear_viewport();
        set_pixel(c.v, 10);
        EXPECT_EQ(get_pixel(c.pixel, 10), 12);
        clear_viewport();
        move_to(c.v, 30);
        line_to(c.v, 30);
        EXPECT_EQ(get_pixel(c.pixel, 30), 12);
        EXPECT_EQ(lit_inside_view(), 1);
    }
}

// ---------------------------------------------------------------- modes

TEST_F(surface, entering_mode_16_clears_the_screen_and_takes_the_whole_screen_as_viewport) {
    std::memset(framebuffer, 5, sizeof framebuffer);
    set_mode(mode_graphics);
    EXPECT_EQ(count_colour(0, 0, 0, screen_width - 1, screen_height - 1),
              screen_width * screen_height);
    set_colour(15);
    set_pixel(639, 349);
    EXPECT_EQ(framebuffer[349][639], 15);
}

// ---------------------------------------------------------------- images

// The graph viewport's column of 256 rows, as a cursor line saves and restores it.
TEST_F(surface, a_1_x_256_column_goes_round_trip_within_2024_bytes) {
    set_viewport(70, 0, 582, 256);
    for (short y = 0; y < 256; y++) {
        set_colour(y % 16);
        set_pixel(300, y);
    }
    unsigned char saved[image_buffer_size + 16];
    std::memset(saved, 0xA5, sizeof saved);
    get_image(300, 0, 300, 255, saved);
    for (int i = image_buffer_size; i < int(sizeof saved); i++) {
        ASSERT_EQ(saved[i], 0xA5) << "get_image wrote past " << image_buffer_size << " bytes";
    }

    clear_viewport();
    put_image(300, 0, saved, put_replace);
    put_image(10, 0, saved, put_replace);
    for (short y = 0; y < 256; y++) {
        EXPECT_EQ(get_pixel(300, y), y % 16) << y;
        EXPECT_EQ(get_pixel(10, y), y % 16) << y;
    }
    EXPECT_EQ(count_colour(0, 70, 0, 582, 256), 513 * 257 - 2 * (256 - 16));
    EXPECT_EQ(get_pixel(300, 256), 0);  // row 256 was not in the image
}

TEST_F(surface, an_image_overwrites_what_it_covers) {
    set_colour(3);
    for (short y = 0; y < 10; y++) {
        set_pixel(20, y);
    }
    unsigned char saved[image_buffer_size];
    get_image(20, 0, 20, 9, saved);
    set_colour(14);
    move_to(20, 0);
    line_to(20, 9);
    put_image(20, 0, saved, put_replace);
    EXPECT_EQ(count_colour(3, vl + 20, vt, vl + 20, vt + 9), 10);
    EXPECT_EQ(count_colour(14, 0, 0, screen_width - 1, screen_height - 1), 0);
}

TEST_F(surface, an_all_zero_image_puts_nothing) {
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            framebuffer[y][x] = (unsigned char)((x + y) % 16);
        }
    }
    static unsigned char before[screen_height][screen_width];
    std::memcpy(before, framebuffer, sizeof before);
    const unsigned char zeros[image_buffer_size] = {};
    for (short x : {0, 50, 99}) {
        put_image(x, 0, zeros, put_replace);
    }
    EXPECT_EQ(std::memcmp(before, framebuffer, sizeof before), 0);
}

// The whole graph viewport, as the graticule is kept and put back.
TEST_F(surface, a_viewport_saved_and_restored_comes_back_and_a_wrong_size_changes_nothing) {
    static unsigned char saved[513 * 257 + 1];
    set_viewport(70, 0, 582, 256);
    EXPECT_EQ(viewport_pixels(), 513 * 257);
    pattern_screen(7);
    static unsigned char before[screen_height][screen_width];
    std::memcpy(before, framebuffer, sizeof before);
    EXPECT_EQ(save_viewport(saved, 513 * 257 - 1), 0) << "no room";
    ASSERT_EQ(save_viewport(saved, int(sizeof saved)), 513 * 257);
    EXPECT_EQ(std::memcmp(before, framebuffer, sizeof before), 0) << "saving changes nothing";

    pattern_screen(8);
    static unsigned char other[screen_height][screen_width];
    std::memcpy(other, framebuffer, sizeof other);
    EXPECT_EQ(restore_viewport(saved, 513 * 257 + 1), 0);
    EXPECT_EQ(std::memcmp(other, framebuffer, sizeof other), 0);
    ASSERT_EQ(restore_viewport(saved, 513 * 257), 1);
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            bool inside = x >= 70 && x <= 582 && y <= 256;
            ASSERT_EQ(framebuffer[y][x], inside ? before[y][x] : other[y][x]) << x << ", " << y;
        }
    }
}

// ---------------------------------------------------------------- text

TEST_F(surface, text_replaces_whole_cells_and_leaves_the_rest_of_older_text) {
    struct {
        const char *first, *second, *shown;
    } const cases[] = {
        {"Printer not ready", "No", "Nointer not ready"},  // shorter leaves the rest standing
        {"ab", "Bad reply", "Bad reply        "},          // longer covers shorter
        {"CH 1", "    ", "                 "},             // spaces blank their cells
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        set_mode(mode_graphics);
        set_text_position(12, 5);
        print_text("%s", c.first);
        set_text_position(12, 5);
        print_text("%s", c.second);
        EXPECT_STREQ(screen_text(12, 5, 21), c.shown);
    }
}

TEST_F(surface, a_character_cell_is_opaque) {
    // Row 3, column 4 covers pixels x 24..31, y 16..23.
    std::memset(framebuffer, 13, sizeof framebuffer);
    set_text_position(3, 4);
    print_text("A");
    int glyph = count_colour(default_text_colour, 24, 16, 31, 23);
    EXPECT_GT(glyph, 0);
    EXPECT_EQ(count_colour(0, 24, 16, 31, 23), 64 - glyph);
    EXPECT_EQ(count_colour(13, 24, 16, 31, 23), 0);
    EXPECT_EQ(count_colour(13, 0, 0, screen_width - 1, screen_height - 1),
              screen_width * screen_height - 64);
    EXPECT_EQ(text_column, 5);
}

// Each glyph row goes out as one word; every pixel of every glyph in every colour is the
// one its font bit gives: the text colour where the bit is set, 0 where it is clear.
// (Code 10 is the newline, which prints no glyph; its cell gets glyph 0 and goes unread.)
TEST_F(surface, every_glyph_in_every_colour_has_the_pixels_of_its_font_rows) {
    for (short colour = 0; colour < 16; colour++) {
        std::memset(framebuffer, 0xEE, sizeof framebuffer);
        set_text_colour(colour);
        for (int code = 0; code < 256; code++) {
            set_text_position(short(1 + code / 80), short(1 + code % 80));
            print_text("%c", code == '\n' ? 0 : code);
        }
        for (int code = 0; code < 256; code++) {
            if (code == '\n') {
                continue;
            }
            const int top = code / 80 * 8, left = code % 80 * 8;
            for (int row = 0; row < 8; row++) {
                for (int col = 0; col < 8; col++) {
                    const bool ink = font_8x8[code][row] & (0x80 >> col);
                    ASSERT_EQ(framebuffer[top + row][left + col], ink ? colour : 0)
                        << "glyph " << code << " row " << row << " column " << col << " colour "
                        << colour;
                }
            }
        }
        EXPECT_EQ(framebuffer[4 * 8][0], 0xEE) << "the row after the glyphs is untouched";
    }
}

// Plain text, "%s" and a formatted text all print at most 511 characters of one call.
TEST_F(surface, a_text_of_one_call_is_cut_after_511_characters_however_it_is_given) {
    static char long_text[601];
    std::memset(long_text, 'x', 600);
    long_text[600] = 0;
    for (int form = 0; form < 3; form++) {
        SCOPED_TRACE(form);
        set_mode(mode_graphics);
        set_text_position(1, 1);
        if (form == 0) {
            print_text(long_text);  // no conversion in it
        } else if (form == 1) {
            print_text("%s", long_text);
        } else {
            print_text("%.600s", long_text);
        }
        // 511 characters: rows 1 to 6 whole, and 31 on row 7.
        EXPECT_EQ(text_row, 7);
        EXPECT_EQ(text_column, 32);
        EXPECT_STREQ(screen_text(7, 30, 33), "xx  ");
    }
}

TEST_F(surface, text_ignores_the_viewport_and_sits_on_the_grid) {
    struct {
        short row, column;
        int left, top;  // screen pixel of the cell's top-left corner
    } const cases[] = {
        {1, 1, 0, 0}, {1, 0, 0, 0}, {43, 80, 632, 336}, {42, 1, 0, 328}, {34, 30, 232, 264},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << ", " << c.column);
        set_mode(mode_graphics);
        set_viewport(vl, vt, vr, vb);
        set_text_position(c.row, c.column);
        print_text("%c", 0xDB);  // the full block lights the whole cell
        EXPECT_EQ(count_colour(default_text_colour, c.left, c.top, c.left + 7, c.top + 7), 64);
        EXPECT_EQ(count_colour(0, 0, 0, screen_width - 1, screen_height - 1),
                  screen_width * screen_height - 64);
    }
}

TEST_F(surface, a_newline_goes_to_column_1_of_the_next_row) {
    set_text_position(20, 10);
    print_text("ab\ncd");
    EXPECT_STREQ(screen_text(20, 10, 11), "ab");
    EXPECT_STREQ(screen_text(21, 1, 2), "cd");
    EXPECT_EQ(text_row, 21);
    EXPECT_EQ(text_column, 3);
}

TEST_F(surface, text_past_the_grid_is_not_drawn) {
    struct {
        short row, column;
    } const cases[] = {{44, 1}, {1, 32767}, {32767, 80}, {32767, 32767}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << ", " << c.column);
        set_mode(mode_graphics);
        set_text_position(c.row, c.column);
        print_text("%c%c%c", 0xDB, 0xDB, 0xDB);  // runs off the end of the position's range
        EXPECT_EQ(count_colour(0, 0, 0, screen_width - 1, screen_height - 1),
                  screen_width * screen_height);
    }
}

}  // namespace

// ---------------------------------------------------------------- what changed

namespace {

// True when (x, y) lies in one of the n rectangles.
bool covered(const screen_rect *rects, int n, int x, int y) {
    for (int i = 0; i < n; i++) {
        if (x >= rects[i].left && x <= rects[i].right && y >= rects[i].top &&
            y <= rects[i].bottom) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The host shows only the rectangles the surface says it wrote: a pixel changed outside
// them would stay stale in the window.  Every kind of write, in every viewport, far lines,
// clipped images, traces and whole viewports included, over a screen that holds something
// everywhere.
TEST_F(surface, every_pixel_written_lies_in_a_dirty_rectangle) {
    unsigned state = 12345;
    auto next = [&state](int range) { return next_below(&state, range); };
    static unsigned char before[screen_height][screen_width];
    static unsigned char image[image_buffer_size];
    static unsigned char view_image[screen_width * screen_height];
    static short rows[600];
    int view_image_size = 0;
    screen_rect rects[dirty_rect_max];
    for (int round = 0; round < 3000; round++) {
        if (round % 50 == 0) {
            pattern_screen(unsigned(round));
            short l = short(next(640)), t = short(next(350));
            set_viewport(l, t, short(l + next(640)), short(t + next(350)));
        }
        take_dirty_rects(rects);
        std::memcpy(before, framebuffer, sizeof before);
        set_colour(short(next(16)));
        switch (next(8)) {
            case 0:
                move_to(next(2000) - 700, next(1200) - 400);
                line_to(next(2000) - 700, next(1200) - 400);
                break;
            case 1:
                set_pixel(next(700) - 30, next(400) - 30);
                break;
            case 2:
                clear_viewport();
                break;
            case 3:
                get_image(0, 0, short(next(3)), short(next(300)), image);
                put_image(short(next(700) - 30), short(next(400) - 30), image, put_replace);
                break;
            case 4:
                set_text_position(short(next(45)), short(next(82)));
                set_text_colour(short(next(16)));
                if (next(3) == 0) {
                    print_text("%.*s\n%s", next(100),
                               "the quick brown fox jumps over the lazy dog "
                               "the quick brown fox jumps over the lazy dog ",
                               "x");
                } else if (next(2) == 0) {  // printed as it stands, and through "%s"
                    print_text("over the lazy dog\nx");
                } else {
                    print_text("%s", &"the quick brown fox jumps over the lazy dog"[next(40)]);
                }
                break;
            case 5: {
                const int count = next(600), spread = 1 + next(3) * 400;
                for (int k = 0; k < count; k++) {
                    rows[k] = short(next(spread + 400) - 200);
                }
                draw_trace(short(next(800) - 100), rows, count);
                break;
            }
            case 6:
                if (next(2) == 0) {
                    view_image_size = save_viewport(view_image, int(sizeof view_image));
                } else {
                    restore_viewport(view_image, view_image_size);
                }
                break;
            default:
                set_mode(mode_graphics);
                set_viewport(100, 50, 199, 149);
                break;
        }
        int n = take_dirty_rects(rects);
        ASSERT_LE(n, dirty_rect_max);
        for (int y = 0; y < screen_height; y++) {
            for (int x = 0; x < screen_width; x++) {
                if (framebuffer[y][x] != before[y][x]) {
                    ASSERT_TRUE(covered(rects, n, x, y))
                        << "pixel (" << x << ", " << y
                        << ") changed outside every rectangle, round " << round;
                }
            }
        }
    }
}

// A cursor step writes two columns and the readout rows: they stay apart, so the host
// presents a few hundred pixels, not the screen.
TEST_F(surface, separate_writes_stay_separate_rectangles_until_there_are_too_many) {
    screen_rect rects[dirty_rect_max];
    set_viewport(70, 0, 582, 256);
    take_dirty_rects(rects);
    for (int i = 0; i < dirty_rect_max; i++) {
        move_to(10 + 20 * i, 0);
        line_to(10 + 20 * i, 255);
    }
    ASSERT_EQ(take_dirty_rects(rects), dirty_rect_max);
    EXPECT_EQ(rects[0].left, 80);
    EXPECT_EQ(rects[0].right, 80);
    EXPECT_EQ(rects[0].bottom, 255);
    EXPECT_EQ(take_dirty_rects(rects), 0) << "taken rectangles start afresh";

    // Neighbouring columns merge into one rectangle.
    move_to(10, 0);
    line_to(10, 255);
    move_to(11, 0);
    line_to(11, 255);
    ASSERT_EQ(take_dirty_rects(rects), 1);
    EXPECT_EQ(rects[0].left, 80);
    EXPECT_EQ(rects[0].right, 81);

    // One more than the rectangles kept: the whole screen.
    for (int i = 0; i <= dirty_rect_max; i++) {
        set_pixel(20 * i, 100);
    }
    ASSERT_EQ(take_dirty_rects(rects), 1);
    EXPECT_EQ(rects[0].left, 0);
    EXPECT_EQ(rects[0].top, 0);
    EXPECT_EQ(rects[0].right, screen_width - 1);
    EXPECT_EQ(rects[0].bottom, screen_height - 1);
}

// A readout reprinted on every cursor key: only cells whose pixels change are written
// and marked, so the host presents the digits that changed.  Pixels decide, not the text:
// a cell written over (and noted) is written again, and a space is a space in any colour.
TEST_F(surface, reprinted_text_marks_only_the_cells_whose_pixels_change) {
    screen_rect rects[dirty_rect_max];
    auto print_at_34_30 = [](short colour, const char *text) {
        set_text_position(34, 30);
        set_text_colour(colour);
        print_text("%s", text);
    };
    auto only_rect_is_columns = [&rects](int first, int last) {
        ASSERT_EQ(take_dirty_rects(rects), 1);
        EXPECT_EQ(rects[0].left, (first - 1) * cell_size);
        EXPECT_EQ(rects[0].right, last * cell_size - 1);
        EXPECT_EQ(rects[0].top, 33 * cell_size);
        EXPECT_EQ(rects[0].bottom, 34 * cell_size - 1);
    };
    static unsigned char printed[screen_height][screen_width];
    print_at_34_30(7, "  1.25mS  ");
    std::memcpy(printed, framebuffer, sizeof printed);
    take_dirty_rects(rects);

    print_at_34_30(7, "  1.25mS  ");
    EXPECT_EQ(take_dirty_rects(rects), 0) << "the same text again writes nothing";
    EXPECT_EQ(std::memcmp(printed, framebuffer, sizeof printed), 0);

    print_at_34_30(7, "  1.26mS  ");
    only_rect_is_columns(35, 35);

    // A write over a cell (noted, as every write of the screen is) makes it drawn again.
    framebuffer[33 * cell_size][31 * cell_size + 3] = 5;  // the top pixel row of the "1"
    mark_dirty(31 * cell_size + 3, 33 * cell_size, 31 * cell_size + 3, 33 * cell_size);
    print_at_34_30(7, "  1.26mS  ");
    only_rect_is_columns(32, 32);
    EXPECT_EQ(framebuffer[33 * cell_size][31 * cell_size + 3], (font_8x8['1'][0] & 0x10) ? 7 : 0);

    print_at_34_30(3, "  1.26mS  ");  // the spaces stay as they are, in any colour
    only_rect_is_columns(32, 37);
}

// The text grid knows what it put in each cell and does not look at the pixels of a cell
// it knows; every other write of the screen makes it forget the cells it touches, so the
// same text printed again after any of them draws those cells again, on both sides of
// column 64 (a row's cells are known in two words).
TEST_F(surface, text_printed_again_after_any_other_write_over_it_is_whole_again) {
    static unsigned char image[image_buffer_size];
    struct writer {
        const char *name;
        void (*write)(void);
    };
    // Row 34 is screen rows 264 to 271; columns 58 to 72 are screen columns 456 to 583.
    const writer writers[] = {
        {"line", [] { move_to(460, 266), line_to(580, 268); }},
        {"pixel_right_of_64", [] { set_pixel(530, 270); }},
        {"pixel_left_of_64", [] { set_pixel(457, 264); }},
        {"trace",
         [] {
             const short rows[] = {260, 265, 270, 275};
             draw_trace(500, rows, 4);
         }},
        {"image",
         [] {
             get_image(0, 0, 0, 20, image);
             put_image(540, 262, image, put_replace);
         }},
        {"cleared_viewport",
         [] {
             set_viewport(470, 266, 520, 268);
             clear_viewport();
             set_viewport(0, 0, screen_width - 1, screen_height - 1);
         }},
        {"graphics_mode", [] { set_mode(mode_graphics); }},
    };
    const char text[] = "0123456789abcde";  // columns 58 to 72
    auto print_it = [&text] {
        set_text_position(34, 58);
        set_text_colour(11);
        print_text("%s", text);
    };
    static unsigned char printed[screen_height][screen_width];
    for (const writer &w : writers) {
        set_mode(mode_graphics);
        set_viewport(0, 0, screen_width - 1, screen_height - 1);
        set_colour(0);
        for (short y = 0; y <= 20; y++) {
            set_pixel(0, y);  // the image put is black
        }
        print_it();
        std::memcpy(printed, framebuffer, sizeof printed);
        set_colour(14);
        w.write();
        print_it();
        for (int y = 33 * cell_size; y < 34 * cell_size; y++) {
            for (int x = 57 * cell_size; x < 72 * cell_size; x++) {
                ASSERT_EQ(framebuffer[y][x], printed[y][x]) << w.name << ": " << x << ", " << y;
            }
        }
    }
}

// The window at its start size shows every screen column twice and every row 2 or 3
// times, each window pixel showing the screen pixel under its centre.
TEST(shown_screen_pixel, samples_each_window_pixel_at_its_centre) {
    EXPECT_EQ(shown_screen_pixel(0, window_start_width, screen_width), 0);
    EXPECT_EQ(shown_screen_pixel(1, window_start_width, screen_width), 0);
    EXPECT_EQ(shown_screen_pixel(2, window_start_width, screen_width), 1);
    EXPECT_EQ(shown_screen_pixel(1279, window_start_width, screen_width), 639);
    int shown[screen_height] = {};
    for (int y = 0; y < window_start_height; y++) {
        int row = shown_screen_pixel(y, window_start_height, screen_height);
        ASSERT_EQ(row, int((y + 0.5) * screen_height / window_start_height)) << y;
        shown[row]++;
    }
    for (int row = 0; row < screen_height; row++) {
        EXPECT_TRUE(shown[row] == 2 || shown[row] == 3) << row;
    }
}
