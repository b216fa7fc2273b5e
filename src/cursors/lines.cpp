#include "cursors/cursors.h"
cursors cursor_1, cursor_2;
cursors *cursor = nullptr;
void cursor_up(cursors *) {}
void cursor_down(cursors *) {}
