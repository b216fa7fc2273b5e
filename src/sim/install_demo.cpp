#include "platform/platform.h"
void install_host(void) {}
