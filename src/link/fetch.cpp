#include "link/link.h"
void talk_scope(void) {}
