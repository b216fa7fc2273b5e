#include "cursors/cursors.h"
void move_cursors(void) {}
