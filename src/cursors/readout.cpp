#include "cursors/cursors.h"
void update_cursors(void) {}
void do_cursor(waveform *) {}
void update_cursors_units(float) {}
