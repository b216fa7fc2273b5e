#include "display/display.h"
const signed char trace_colour[bank_count] = {3, 4, 5, 6, 9, 10};
unsigned long graph_redraws = 0;
void set_graph_viewport(void) {}
void update_graph(void) {}
void draw_curve(waveform *) {}
