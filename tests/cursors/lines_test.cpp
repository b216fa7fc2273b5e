// Cursor lines: a white column over the graph that comes off without a trace.

#include <gtest/gtest.h>

#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/platform.h"
#include "test_support.h"

static unsigned char before[screen_height][screen_width];

// Fills the graph viewport with every colour, 0 and 15 included, so that a column put
// back in the wrong colour, place or order shows.
static void paint_graph(int seed) {
    for (int y = graph_top; y <= graph_bottom; y++) {
        for (int x = graph_left; x <= graph_right; x++) {
            framebuffer[y][x] = (unsigned char)((7 * x + 3 * y + seed) % 16);
        }
    }
}

static void keep_screen(void) {
    std::memcpy(before, framebuffer, sizeof before);
}

// Pixels that differ from the kept screen, outside screen column `except` rows 0..255.
static int changed_besides(int except) {
    int n = 0;
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            bool on_line = x == except && y <= 255;
            n += !on_line && framebuffer[y][x] != before[y][x];
        }
    }
    return n;
}

static bool column_is_line(int x) {
    for (int y = 0; y <= 255; y++) {
        if (framebuffer[y][x] != 15) {
            return false;
        }
    }
    return true;
}

// Rows 0..255 of screen column x as kept: below them the menu loop prints its text.
static bool column_as_kept(int x) {
    for (int y = 0; y <= 255; y++) {
        if (framebuffer[y][x] != before[y][x]) {
            return false;
        }
    }
    return true;
}

// Pixels of the graph, rows 0..255, that differ from the kept screen outside two columns.
static int graph_changes_besides(int line_1, int line_2) {
    int n = 0;
    for (int y = 0; y <= 255; y++) {
        for (int x = graph_left; x <= graph_right; x++) {
            n += x != line_1 && x != line_2 && framebuffer[y][x] != before[y][x];
        }
    }
    return n;
}

// One run of the cursor menu with these keys, ended by "D".
static void run_cursor_menu(std::initializer_list<unsigned char> keys) {
    type_keys(keys);
    type_keys({'D'});
    ASSERT_EQ(run_to_end(move_cursors), -1);
}

class cursor_lines : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        set_graph_viewport();
        paint_graph(0);
        keep_screen();
    }
};

struct line_case {
    cursors *record;
    short position;
    int screen_column;
};

// Names the case by its cursor and position, so its test name is the same in every build.
static void PrintTo(const line_case &c, std::ostream *os) {
    *os << (c.record == &cursor_1 ? "cursor_1" : "cursor_2") << "_at_" << c.position;
}

class cursor_line_at : public cursor_lines, public ::testing::WithParamInterface<line_case> {};

TEST_P(cursor_line_at, covers_rows_0_to_255_of_one_column_and_comes_off_without_a_trace) {
    const line_case &c = GetParam();
    c.record->position = c.position;
    cursor_up(c.record);
    EXPECT_TRUE(column_is_line(c.screen_column));
    EXPECT_EQ(changed_besides(c.screen_column), 0);  // row 256 included
    cursor_down(c.record);
    EXPECT_EQ(std::memcmp(framebuffer, before, sizeof before), 0);
}

INSTANTIATE_TEST_SUITE_P(positions, cursor_line_at,
                         ::testing::Values(line_case{&cursor_1, 0, 76},
                                           line_case{&cursor_1, 10, 86},
                                           line_case{&cursor_2, 250, 326},
                                           line_case{&cursor_2, 490, 566},
                                           line_case{&cursor_2, 500, 576}));

TEST_F(cursor_lines, entering_the_menu_draws_no_line) {
    run_cursor_menu({});
    EXPECT_EQ(graph_changes_besides(-1, -1), 0);
}

TEST_F(cursor_lines, first_move_after_start_up_leaves_the_old_column_unchanged) {
    run_cursor_menu({0, F5});  // the left cursor, 10 -> 11
    EXPECT_TRUE(column_is_line(87));
    EXPECT_EQ(graph_changes_besides(87, -1), 0);  // column 86 and the right cursor's 566 too
}

TEST_F(cursor_lines, a_line_left_standing_comes_off_in_the_next_run) {
    run_cursor_menu({0, F5});
    run_cursor_menu({0, F5});
    EXPECT_TRUE(column_is_line(88));
    EXPECT_EQ(graph_changes_besides(88, -1), 0);
}

TEST_F(cursor_lines, a_move_after_a_redraw_puts_back_no_column_of_the_old_graph) {
    run_cursor_menu({0, F5, 0, F2, 0, F4});  // lines at screen columns 87 and 565
    update_graph();                          // wipes both lines
    keep_screen();
    // Each cursor moves twice: the first move finds its column stale, the second puts
    // back the column saved after the redraw.
    run_cursor_menu({0, F1, 0, F5, 0, F5, 0, F2, 0, F4, 0, F4});
    for (int x : {87, 88, 564, 565}) {
        EXPECT_TRUE(column_as_kept(x)) << "screen column " << x;
    }
    EXPECT_TRUE(column_is_line(89));
    EXPECT_TRUE(column_is_line(563));
    // Nothing else in the graph changed: no strip of the old graph came back.
    EXPECT_EQ(graph_changes_besides(89, 563), 0);
}

// Both lines drawn where they are not on the graph, each once: a line already standing is
// not drawn over (its saved column would be the line), so both come off without a trace.
TEST_F(cursor_lines, shown_both_stand_once_and_come_off_without_a_trace) {
    show_cursor_lines();
    EXPECT_TRUE(column_is_line(86));
    EXPECT_TRUE(column_is_line(566));
    EXPECT_EQ(graph_changes_besides(86, 566), 0);
    show_cursor_lines();  // both stand: nothing drawn over them
    cursor_down(&cursor_1);
    cursor_down(&cursor_2);
    EXPECT_EQ(std::memcmp(framebuffer, before, sizeof before), 0);
    update_graph();  // both wiped: both drawn again
    keep_screen();
    show_cursor_lines();
    EXPECT_TRUE(column_is_line(86) && column_is_line(566));
    cursor_down(&cursor_1);
    cursor_down(&cursor_2);
    EXPECT_EQ(std::memcmp(framebuffer, before, sizeof before), 0);
}

// In a view not over time (the XY view: no time axis) no line is drawn or taken off, and a
// move there changes nothing on the graph; the time view shows the lines again at the new
// places.
TEST_F(cursor_lines, none_in_a_view_not_over_time) {
    show_cursor_lines();
    show_graph_view(view_xy);
    update_graph();
    keep_screen();
    show_cursor_lines();
    restore_cursor_lines();
    run_cursor_menu({0, F5});
    EXPECT_EQ(cursor_1.position, 11);
    show_graph_view(view_xy);  // the cursor menu brought the time view back: XY again
    update_graph();
    keep_screen();
    cursor_up(&cursor_1);
    cursor_down(&cursor_2);
    EXPECT_EQ(std::memcmp(framebuffer, before, sizeof before), 0);
    show_graph_view(view_time);
    update_graph();
    restore_cursor_lines();
    EXPECT_TRUE(column_is_line(87));
    EXPECT_TRUE(column_is_line(566));
}
