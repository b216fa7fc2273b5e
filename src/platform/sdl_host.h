// sdl_host.h - host side with a window: the SDL2 presenter and keyboard.
#pragma once

// Opens the window and puts the SDL presenter and keyboard into the host table.
void use_sdl_host(void);
