// The graticule in both forms, pixel for pixel.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "display/display.h"
#include "platform/platform.h"
#include "test_support.h"

using pixel = std::pair<int, int>;  // view (x, y) of the graph viewport

// The graticule as its elements are listed: division lines, centre ticks, dotted rows.
static std::set<pixel> expected_grid(bool full) {
    std::set<pixel> lit;
    for (int i = 0; i <= 10; i++) {
        if (full || i == 0 || i == 10) {
            for (int y = 9; y <= 249; y++)
                lit.insert({7 + 50 * i, y});
        }
    }
    for (int j = 0; j <= 8; j++) {
        if (full || j == 0 || j == 8) {
            for (int x = 7; x <= 507; x++)
                lit.insert({x, 9 + 30 * j});
        }
    }
    for (int t = 1; t <= 49; t++) {
        for (int y = 127; y <= 131; y++)
            lit.insert({7 + 10 * t, y});
        lit.insert({7 + 10 * t, 57});
        lit.insert({7 + 10 * t, 201});
    }
    for (int t = 1; t <= 39; t++) {
        for (int x = 255; x <= 259; x++)
            lit.insert({x, 9 + 6 * t});
    }
    return lit;
}

static std::set<pixel> lit_in_graph(int colour) {
    std::set<pixel> lit;
    for (int y = graph_top; y <= graph_bottom; y++) {
        for (int x = graph_left; x <= graph_right; x++) {
            if (framebuffer[y][x] == colour)
                lit.insert({x - graph_left, y - graph_top});
        }
    }
    return lit;
}

class graticule : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_F(graticule, start_up_draws_the_full_grid_in_colour_7_and_nothing_else) {
    EXPECT_EQ(full_grid, 1);
    EXPECT_EQ(lit_in_graph(7), expected_grid(true));
    // Outside the graph viewport only the menu bar may be lit, and it is not drawn yet.
    EXPECT_EQ(count_colour(7, 0, 0, screen_width - 1, screen_height - 1),
              int(expected_grid(true).size()));
}

TEST_F(graticule, both_forms_have_their_exact_pixels) {
    for (signed char form : {0, 1, 2}) {
        full_grid = form;
        set_colour(0);
        clear_viewport();
        display_grid();
        std::set<pixel> lit = lit_in_graph(7);
        EXPECT_EQ(lit, expected_grid(form != 0)) << "full_grid " << int(form);
        // Corners and the centre are drawn in every form.
        for (pixel p :
             {pixel{7, 9}, pixel{507, 9}, pixel{7, 249}, pixel{507, 249}, pixel{257, 129}}) {
            EXPECT_TRUE(lit.count(p)) << p.first << "," << p.second;
        }
        // The upper dotted row lands on row 57, not 56.
        EXPECT_TRUE(lit.count({17, 57}));
        EXPECT_FALSE(lit.count({17, 56}));
        // The outer margin is never touched.
        for (pixel p : lit) {
            EXPECT_TRUE(p.first >= 7 && p.first <= 507 && p.second >= 9 && p.second <= 249);
        }
    }
}

TEST_F(graticule, frame_form_shows_the_centre_lines_only_as_ticks) {
    full_grid = 0;
    clear_viewport();
    display_grid();
    std::set<pixel> lit = lit_in_graph(7);
    // Along the centre row only every tenth column is lit (49 ticks and the two frame lines).
    int on_centre_row = 0, on_centre_column = 0;
    for (pixel p : lit) {
        on_centre_row += p.second == 129;
        on_centre_column += p.first == 257;
    }
    // Centre row: 49 ticks, the two frame lines, and the 4 other pixels of the centre
    // column's tick that lies on it.
    EXPECT_EQ(on_centre_row, 49 + 2 + 4);
    // Centre column: 39 ticks, the top and bottom frame lines, and the centre row's tick.
    EXPECT_EQ(on_centre_column, 39 + 2 + 4);
    EXPECT_FALSE(lit.count({262, 129}));
    EXPECT_FALSE(lit.count({257, 100}));
}

TEST_F(graticule, drawing_twice_changes_nothing) {
    static unsigned char before[screen_height][screen_width];
    std::memcpy(before, framebuffer, sizeof before);
    display_grid();
    EXPECT_EQ(std::memcmp(before, framebuffer, sizeof before), 0);
}

// A redraw puts back an image of the graticule, drawn once for each form: it must be the
// picture that clearing the viewport and drawing the graticule give, every time, in both
// forms and whatever stood in the viewport before, and leave the rest of the screen alone.
TEST_F(graticule, a_redraw_puts_the_graticule_exactly_as_clearing_and_drawing_it_give) {
    static unsigned char drawn[screen_height][screen_width];
    for (signed char form : {1, 0, 1, 0, 2, 0}) {
        SCOPED_TRACE(testing::Message() << "full_grid " << int(form));
        full_grid = form;
        pattern_screen(unsigned(form) + 3);
        clear_viewport();
        display_grid();
        std::memcpy(drawn, framebuffer, sizeof drawn);

        pattern_screen(unsigned(form) + 3);
        update_graph();  // no bank holds a curve: the graticule alone
        EXPECT_EQ(std::memcmp(drawn, framebuffer, sizeof drawn), 0);
    }
}
