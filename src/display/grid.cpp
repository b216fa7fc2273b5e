// grid.cpp - the graticule of the graph: 10 x 8 divisions, centre ticks, two dotted rows.

#include "display/display.h"
#include "platform/platform.h"

// Geometry in view coordinates of the graph viewport (screen = view + (70, 0)): the
// display's graticule constants, as reals for the line operations.
static constexpr double grid_left = graticule_left;
static constexpr double grid_top = graticule_top;
static constexpr double grid_right = graticule_right;
static constexpr double grid_bottom = graticule_bottom;
static constexpr double division_width = graticule_division_width;
static constexpr double division_height = graticule_division_height;
static constexpr double centre_column = graticule_centre_column;
static constexpr double centre_row = graticule_centre_row;
// The dotted rows lie 2.4 divisions above and below the centre row.  The upper one is
// placed by this real number, just under 57: the surface rounds every position to the
// nearest pixel, so its dots land on row 57, where a surface that cut the fraction off
// would put them on row 56.
// KEPT: The upper dotted row stands on row 57, placed by 56.99999999999999
static constexpr double upper_dotted_row = 56.99999999999999;
static constexpr double lower_dotted_row = 201;
static constexpr short grid_colour = 7;  // light grey

signed char full_grid = 1;

void display_grid(void) {
    set_colour(grid_colour);

    // Division lines: all of them for the full grid, only the frame otherwise.
    int step = full_grid ? 1 : 10;
    for (int i = 0; i < 11; i += step) {
        move_to(grid_left + division_width * i, grid_top);
        line_to(grid_left + division_width * i, grid_bottom);
    }
    step = full_grid ? 1 : 8;
    for (int j = 0; j < 9; j += step) {
        move_to(grid_left, grid_top + division_height * j);
        line_to(grid_right, grid_top + division_height * j);
    }

    // Ticks every fifth of a division along the centre row (5 pixels tall) ...
    for (int t = 1; t <= 49; t++) {
        move_to(grid_left + 10 * t, centre_row + 2);
        line_to(grid_left + 10 * t, centre_row - 2);
    }
    // ... and along the centre column (5 pixels wide).
    for (int t = 1; t <= 39; t++) {
        move_to(centre_column - 2, grid_top + 6 * t);
        line_to(centre_column + 2, grid_top + 6 * t);
    }

    // The two dotted rows, one dot every fifth of a division.
    for (int t = 1; t <= 49; t++) {
        set_pixel(grid_left + 10 * t, upper_dotted_row);
        set_pixel(grid_left + 10 * t, lower_dotted_row);
    }
}

// ---------------------------------------------------------------- the kept image
//
// A redraw starts from a cleared viewport with the graticule on it.  Each form is drawn
// once, by clear_viewport and display_grid themselves, and the viewport kept as an image;
// later redraws put that image back in one copy a row, which clears and draws at once.

static constexpr int graph_pixels = (graph_right - graph_left + 1) * (graph_bottom - graph_top + 1);

static unsigned char grid_image[2][graph_pixels];  // [0] the frame, [1] the full grid
static bool grid_image_kept[2] = {false, false};

void forget_grid_images(void) {
    grid_image_kept[0] = grid_image_kept[1] = false;
}

void put_grid_image(void) {
    const int form = full_grid != 0 ? 1 : 0;
    if (grid_image_kept[form] && restore_viewport(grid_image[form], graph_pixels)) {
        return;
    }
    clear_viewport();
    display_grid();
    grid_image_kept[form] = save_viewport(grid_image[form], graph_pixels) == graph_pixels;
}
