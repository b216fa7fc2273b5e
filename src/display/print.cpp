#include "display/display.h"
void print_screen(void) {}
