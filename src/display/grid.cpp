#include "display/display.h"
void display_grid(void) {}
