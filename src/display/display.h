// display.h - the waveform display: graticule, traces, settings lines, screen print.
#pragma once

#include "store/store.h"

// The graph viewport, screen pixels, both corners included.
constexpr short graph_left = 70;
constexpr short graph_top = 0;
constexpr short graph_right = 582;
constexpr short graph_bottom = 256;

// Trace colour of each bank, in bank order.
extern const signed char trace_colour[bank_count];

// Counts the graph redraws; a cursor line saved before the latest one is gone from the screen.
extern unsigned long graph_redraws;

// Sets the graph viewport as start-up does.
void set_graph_viewport(void);

// Draws the graticule in the form full_grid selects into the graph viewport.
void display_grid(void);

// Clears the graph viewport, draws the graticule and the trace of every valid bank.
void update_graph(void);

// Draws destin's 512 samples as a polyline in the current drawing colour.
void draw_curve(waveform *destin);

// Prints the settings line of every valid bank from text row 34.
void update_text(void);

// Prints the whole screen on the printer as ESC/P bit-image bands and a form feed;
// a printer that does not take the stream gets "Printer not ready" on the notice row.
void print_screen(void);

// Bytes of one screen print: 47 bands of header, 640 column bytes and trailer, then a form feed.
constexpr int print_stream_size = 47 * (4 + 640 + 4) + 1;

// The stream of the latest screen print, as build_print_stream leaves it.
extern unsigned char print_stream[print_stream_size];

// Reads the whole screen into print_stream, then sets the graph viewport again.
void build_print_stream(void);
