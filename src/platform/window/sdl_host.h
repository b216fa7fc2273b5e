// sdl_host.h - host side with a window: the SDL2 presenter and keyboard.
#pragma once

// Opens the window, with title in its title bar ("dsoview"; the demo's says that its
// instrument is simulated), and puts the SDL presenter and keyboard into the host table.
void use_sdl_host(const char *title);

// ---------------------------------------------------------------- test seams
// SDL's offscreen and dummy video drivers show nothing and never give a key, so
// use_sdl_host refuses them unless SDL_VIDEODRIVER names one: the window's unit tests
// (tests/platform/sdl_host_test.cpp) name one to run without a display.
