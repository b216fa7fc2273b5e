#include "display/display.h"
void update_text(void) {}
