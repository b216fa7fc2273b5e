// plot.cpp - the traces: one polyline of 512 points per valid bank, over a fresh graticule.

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

constexpr int trace_points = 512;  // samples drawn, one pixel column each

void set_graph_viewport(void) {
    set_viewport(graph_left, graph_top, graph_right, graph_bottom);
}

// Row of a sample value: 128 on the centre row 129, 24 steps to a 30-row division,
// larger values higher up. The division truncates toward zero, as the real product
// trunc(-1.25 * (s - 128)) does, so 127 and 129 both lie one row from the centre.
static int sample_row(int s) {
    return 129 - (5 * (s - 128)) / 4;
}

void draw_curve(waveform *destin) {
    // Samples 0 to 511 whatever the reply carried; the ";" is never looked for, and
    // whatever stands after it reads as samples too.
    move_to(1, sample_row(hex_to_int(&destin->wave_data[0])));
    for (int k = 1; k < trace_points; k++) {
        line_to(k + 1, sample_row(hex_to_int(&destin->wave_data[2 * k])));
    }
}

void update_graph(void) {
    clear_viewport();
    display_grid();
    // Later banks are drawn over earlier ones: ref_4 shows on top of all.
    for (int i = 0; i < bank_count; i++) {
        if (banks[i]->valid == 1) {
            wavebank = banks[i];
            set_colour(trace_colour[i]);
            draw_curve(wavebank);
        }
    }
    graph_redraws++;
}
