// sdl_window.h - what the SDL host's three files share: the window, whether it is due to
// be shown whole, and the presenter and event operations that use_sdl_host puts in the host
// table.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

// The monitor's picture shape, which the window keeps.
constexpr int aspect_x = 4;
constexpr int aspect_y = 3;

// The window, once use_sdl_host made it; null before and after.
extern SDL_Window *sdl_window;

// Set when the window was exposed, resized or restored: the next present shows all of it.
extern bool whole_window_due;

// With DSOVIEW_FRAME_LOG set in the environment, every presented frame writes one line on
// stderr with its CLOCK_MONOTONIC time (bench/window_bench.py reads the first one).
extern bool frame_log;

// The window's present: scales the screen rectangles written since the last one (all of
// the picture and the black bars when whole_window_due) into the window.
void sdl_present(void);

// The screen pixel that window point (x, y) shows, into at; false outside the picture
// (on the black bars) or before the first present.
bool screen_point_of(int x, int y, screen_point *at);

// The window's wait_events: handles SDL's events for up to timeout_ms (-1: until one
// comes), queueing key bytes while they fit.
void sdl_wait_events(int timeout_ms);

// The window's close_requested: takes SDL's events now without waiting, a close request
// kept (1) for the caller instead of ending the program; the next wait ends it.
int sdl_close_requested(void);

// From now on SIGHUP is a close request, taken at the next look at the events.
void sdl_catch_hang_up(void);

// Finds the window's connection to the X server, which the waits watch (none on other
// video drivers); once the window is made.
void sdl_find_connection(void);

// The window's event_descriptor: the X connection's descriptor, or -1 without one.
int sdl_event_descriptor(void);
