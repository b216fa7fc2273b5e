// plot.cpp - the graph's views and its redraw: the view shown over a fresh graticule, with its
// scale line; the time view's traces, one polyline of up to 512 points per valid bank (the
// spectrum views are spectrum_view.cpp's).

#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

// Colour of each bank's trace in the default palette, in bank order.
const signed char trace_colour[bank_count] = {
    3,   // chanel_1  cyan
    4,   // chanel_2  red
    5,   // ref_1     magenta
    6,   // ref_2     brown
    9,   // ref_3     light blue
    10,  // ref_4     light green
};

unsigned long graph_redraws = 0;

void set_graph_viewport(void) {
    set_viewport(graph_left, graph_top, graph_right, graph_bottom);
}

// The time view stands on the graticule: code 128 on its centre row, a division of cursor
// positions as wide as one of its divisions.
static_assert(time_view.centre_row == graticule_centre_row &&
              time_view.positions_per_division == graticule_division_width);

// DESIGN: A trace ends at its last sample; the readout reads "   --- " past it
void draw_curve(waveform *destin) {
    // Only the samples the reply carried, one column each: after a short block, what an
    // earlier, longer curve left behind it in wave_data is not part of this one.  No
    // sample draws nothing, and a lone sample its one pixel.
    const int count = curve_samples(destin);
    double codes[trace_samples];
    sample_codes(destin, 0, count, codes);
    // A code's row: 128 on the centre row, 24 counts to a 30-row division, larger codes
    // higher up.
    // KEPT: The cursor readout reads 0.8 of the graticule, two samples left of the line
    short rows[trace_samples];
    for (int k = 0; k < count; k++) {
        rows[k] = short(row_of(&time_view, codes[k]));
    }
    draw_trace(short(column_of(&time_view, 0)), rows, count);
}

// The time view: every valid bank's trace in its colour, on the time axis.
static void draw_time_view(void) {
    // Later banks are drawn over earlier ones: ref_4 shows on top of all.
    for (int i = 0; i < bank_count; i++) {
        if (banks[i]->valid == 1) {
            wavebank = banks[i];
            set_colour(trace_colour[i]);
            draw_curve(wavebank);
        }
    }
}

// ---------------------------------------------------------------- the views

// Every view the graph can show, by its kind: how it draws over the graticule, the time
// axis it lays curves on (the cursor lines and the readout stand on it; none for a view not
// over time), and its scale line, none for the time view.
// clang-format off
static const graph_view views[graph_view_count] = {
    {view_time,     draw_time_view,     &time_view, nullptr},
    {view_xy,       draw_xy_view,       nullptr,    xy_scale_line},
    {view_flat_top, draw_flat_top_view, nullptr,    spectrum_scale_line},
    {view_hann,     draw_hann_view,     nullptr,    spectrum_scale_line},
};
// clang-format on

static signed char view_shown = view_time;

const graph_view *graph_view_shown(void) {
    return &views[view_shown];
}

void show_graph_view(signed char kind) {
    view_shown = kind >= 0 && kind < graph_view_count ? kind : view_time;
}

void show_scale_line(const char *text) {
    set_text_colour(default_text_colour);
    set_text_position(scale_line_row, scale_line_first_column);
    print_text("%-*.*s", scale_line_width, scale_line_width, text);
}

// KEPT: A graph redraw cuts the top pixel row off the readout heading
void update_graph(void) {
    put_grid_image();  // the cleared viewport with the graticule on it, row 1 blank
    const graph_view *view = graph_view_shown();
    view->draw();
    if (view->scale_line != nullptr) {
        char text[scale_line_width + 1] = "";
        view->scale_line(text);
        show_scale_line(text);
    }
    graph_redraws++;
}
