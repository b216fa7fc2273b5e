#include "platform/sdl_host.h"
#include "platform/platform.h"
#include <SDL.h>
void use_sdl_host(void) {}
