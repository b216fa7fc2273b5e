// xy_view.cpp - the XY view: CH 1 across against CH 2 up, sample by sample, and its scale
// line.
//
// Sample k of CH 1 gives the column and sample k of CH 2 the row, over the samples the gate
// picks of the shorter count of both; the points are joined in order by lines in CH 2's
// colour. Both axes stand at 30 codes a division, the scale of the volts the readout and the
// Measure table show (one division a V/div), with code 128 (0 V) at the graticule's centre:
//
//   column = 257 + (code of CH 1 - 128) x 50 / 30      row = 129 - (code of CH 2 - 128) x 30 / 30
//
// The time view draws 24 codes to a division (docs/KEPT.md), so a curve spans 1.25 times as
// many divisions here as there. What lies outside the graticule is cut at its edge: the
// lines are drawn in a viewport of the graticule's frame alone, so each is cut where it
// crosses the frame, pixel for pixel as it would be drawn whole.

#include <cstdio>

#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

static constexpr int x_bank = 0;  // chanel_1, across
static constexpr int y_bank = 1;  // chanel_2, up

// View pixels a code moves a point across and up: a division of the graticule for
// counts_per_division codes.
static constexpr double columns_per_code = graticule_division_width / double(counts_per_division);
static constexpr double rows_per_code = graticule_division_height / double(counts_per_division);

// Whether there is a figure to draw: both channels hold a curve, at one time base, so that
// sample k of one was taken at the time of sample k of the other.
static bool xy_shown(void) {
    return banks[x_bank]->valid == 1 && banks[y_bank]->valid == 1 &&
           banks[x_bank]->seconds_number == banks[y_bank]->seconds_number;
}

// DESIGN: The XY view draws 30 codes a division, as the readout reads, over the gate
void draw_xy_view(void) {
    if (!xy_shown()) {
        return;
    }
    const int x_count = curve_samples(banks[x_bank]), y_count = curve_samples(banks[y_bank]);
    int first = 0, last = 0;
    view_samples(x_count < y_count ? x_count : y_count, &first, &last);
    if (first < 0) {
        return;
    }
    const int n = last - first + 1;
    double x_codes[trace_samples], y_codes[trace_samples];
    sample_codes(banks[x_bank], first, n, x_codes);
    sample_codes(banks[y_bank], first, n, y_codes);

    // The graticule's frame as the viewport: its top-left corner is the origin.
    set_viewport(short(graph_left + graticule_left), short(graph_top + graticule_top),
                 short(graph_left + graticule_right), short(graph_top + graticule_bottom));
    set_colour(trace_colour[y_bank]);
    constexpr double centre_x = graticule_centre_column - graticule_left;
    constexpr double centre_y = graticule_centre_row - graticule_top;
    for (int k = 0; k < n; k++) {
        const double x = centre_x + (x_codes[k] - zero_line) * columns_per_code;
        const double y = centre_y - (y_codes[k] - zero_line) * rows_per_code;
        if (k == 0) {
            move_to(x, y);
        }
        if (n == 1) {
            set_pixel(x, y);  // a lone sample is its one point
        } else if (k > 0) {
            line_to(x, y);
        }
    }
    set_viewport(graph_left, graph_top, graph_right, graph_bottom);  // the graph's again
}

void xy_scale_line(char text[scale_line_width + 1]) {
    if (!xy_shown()) {
        std::snprintf(text, scale_line_width + 1, "XY needs CH 1 and CH 2 at one time base");
        return;
    }
    // The volts per division as the settings lines show them.
    std::snprintf(text, scale_line_width + 1, "XY  x CH 1 %6s/div  y CH 2 %6s/div",
                  banks[x_bank]->volts_verbose, banks[y_bank]->volts_verbose);
}
