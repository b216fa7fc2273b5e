// sdl_library.cpp - SDL2 and Xlib, opened when the window first needs them.
//
// `dsoview --version`, `--help`, `--list-ports` and a run with --fetch never open a window,
// yet a program linked with SDL2 maps it and the thirty libraries it brings (sound, Wayland,
// X extensions) before main runs: most of what such a run costs.  So the program is not
// linked with them.  The functions of SDL and Xlib that the window calls are defined here
// under their own names, each handing its call to the library, which the first of them
// opens.  The window's code calls SDL as it would with SDL linked; a call the list below
// lacks is an undefined reference when the program is linked, not a fault at run time.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/posix.h"

// DESIGN: The libraries a run may not need are opened when it first needs them
static host_library sdl_library = {"libSDL2-2.0.so.0", "libsdl2-2.0-0", nullptr, false, ""};
static host_library x_library = {"libX11.so.6", "libx11-6", nullptr, false, ""};

// The functions of each, as the library has them.
static struct {
    decltype(&::SDL_CreateWindow) SDL_CreateWindow;
    decltype(&::SDL_Delay) SDL_Delay;
    decltype(&::SDL_DestroyWindow) SDL_DestroyWindow;
    decltype(&::SDL_EventState) SDL_EventState;
    decltype(&::SDL_FillRect) SDL_FillRect;
    decltype(&::SDL_GetCurrentVideoDriver) SDL_GetCurrentVideoDriver;
    decltype(&::SDL_GetDisplayUsableBounds) SDL_GetDisplayUsableBounds;
    decltype(&::SDL_GetError) SDL_GetError;
    decltype(&::SDL_GetTicks) SDL_GetTicks;
    decltype(&::SDL_GetWindowSurface) SDL_GetWindowSurface;
    decltype(&::SDL_GetWindowWMInfo) SDL_GetWindowWMInfo;
    decltype(&::SDL_HasEvents) SDL_HasEvents;
    decltype(&::SDL_Init) SDL_Init;
    decltype(&::SDL_MapRGB) SDL_MapRGB;
    decltype(&::SDL_PeepEvents) SDL_PeepEvents;
    decltype(&::SDL_PumpEvents) SDL_PumpEvents;
    decltype(&::SDL_Quit) SDL_Quit;
    decltype(&::SDL_SetHint) SDL_SetHint;
    decltype(&::SDL_SetWindowMinimumSize) SDL_SetWindowMinimumSize;
    decltype(&::SDL_StartTextInput) SDL_StartTextInput;
    decltype(&::SDL_UpdateWindowSurface) SDL_UpdateWindowSurface;
    decltype(&::SDL_UpdateWindowSurfaceRects) SDL_UpdateWindowSurfaceRects;
    decltype(&::SDL_WaitEvent) SDL_WaitEvent;
    decltype(&::SDL_WaitEventTimeout) SDL_WaitEventTimeout;
    decltype(&::SDL_getenv) SDL_getenv;
} sdl;

static struct { decltype(&::XEventsQueued) XEventsQueued; } x;

#define FIND(table, name) host_function(library, #name, &table.name)

static int find_sdl_functions(host_library *library) {
    return FIND(sdl, SDL_CreateWindow) && FIND(sdl, SDL_Delay) && FIND(sdl, SDL_DestroyWindow) &&
           FIND(sdl, SDL_EventState) && FIND(sdl, SDL_FillRect) &&
           FIND(sdl, SDL_GetCurrentVideoDriver) && FIND(sdl, SDL_GetDisplayUsableBounds) &&
           FIND(sdl, SDL_GetError) && FIND(sdl, SDL_GetTicks) && FIND(sdl, SDL_GetWindowSurface) &&
           FIND(sdl, SDL_GetWindowWMInfo) && FIND(sdl, SDL_HasEvents) && FIND(sdl, SDL_Init) &&
           FIND(sdl, SDL_MapRGB) && FIND(sdl, SDL_PeepEvents) && FIND(sdl, SDL_PumpEvents) &&
           FIND(sdl, SDL_Quit) && FIND(sdl, SDL_SetHint) && FIND(sdl, SDL_SetWindowMinimumSize) &&
           FIND(sdl, SDL_StartTextInput) && FIND(sdl, SDL_UpdateWindowSurface) &&
           FIND(sdl, SDL_UpdateWindowSurfaceRects) && FIND(sdl, SDL_WaitEvent) &&
           FIND(sdl, SDL_WaitEventTimeout) && FIND(sdl, SDL_getenv);
}

static int find_x_functions(host_library *library) {
    return FIND(x, XEventsQueued);
}

#undef FIND

// Without SDL there is no window, and the window is all a run that asks for it does.
// DESIGN: No window, no dsoview
static inline void need_sdl(void) {
    if (sdl_library.handle == nullptr && !open_host_library(&sdl_library, find_sdl_functions)) {
        end_without_library(&sdl_library, "open the window");
    }
}

static inline void need_x(void) {
    if (x_library.handle == nullptr && !open_host_library(&x_library, find_x_functions)) {
        end_without_library(&x_library, "watch the window's connection");
    }
}

// ---------------------------------------------------------------- SDL's functions

SDL_Window *SDL_CreateWindow(const char *title, int x, int y, int w, int h, Uint32 flags) {
    need_sdl();
    return sdl.SDL_CreateWindow(title, x, y, w, h, flags);
}

void SDL_Delay(Uint32 ms) {
    need_sdl();
    sdl.SDL_Delay(ms);
}

void SDL_DestroyWindow(SDL_Window *window) {
    need_sdl();
    sdl.SDL_DestroyWindow(window);
}

Uint8 SDL_EventState(Uint32 type, int state) {
    need_sdl();
    return sdl.SDL_EventState(type, state);
}

int SDL_FillRect(SDL_Surface *dst, const SDL_Rect *rect, Uint32 color) {
    need_sdl();
    return sdl.SDL_FillRect(dst, rect, color);
}

const char *SDL_GetCurrentVideoDriver(void) {
    need_sdl();
    return sdl.SDL_GetCurrentVideoDriver();
}

int SDL_GetDisplayUsableBounds(int displayIndex, SDL_Rect *rect) {
    need_sdl();
    return sdl.SDL_GetDisplayUsableBounds(displayIndex, rect);
}

const char *SDL_GetError(void) {
    need_sdl();
    return sdl.SDL_GetError();
}

Uint32 SDL_GetTicks(void) {
    need_sdl();
    return sdl.SDL_GetTicks();
}

SDL_Surface *SDL_GetWindowSurface(SDL_Window *window) {
    need_sdl();
    return sdl.SDL_GetWindowSurface(window);
}

SDL_bool SDL_GetWindowWMInfo(SDL_Window *window, SDL_SysWMinfo *info) {
    need_sdl();
    return sdl.SDL_GetWindowWMInfo(window, info);
}

SDL_bool SDL_HasEvents(Uint32 minType, Uint32 maxType) {
    need_sdl();
    return sdl.SDL_HasEvents(minType, maxType);
}

int SDL_Init(Uint32 flags) {
    need_sdl();
    return sdl.SDL_Init(flags);
}

Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b) {
    need_sdl();
    return sdl.SDL_MapRGB(format, r, g, b);
}

int SDL_PeepEvents(SDL_Event *events, int numevents, SDL_eventaction action, Uint32 minType,
                   Uint32 maxType) {
    need_sdl();
    return sdl.SDL_PeepEvents(events, numevents, action, minType, maxType);
}

void SDL_PumpEvents(void) {
    need_sdl();
    sdl.SDL_PumpEvents();
}

void SDL_Quit(void) {
    need_sdl();
    sdl.SDL_Quit();
}

SDL_bool SDL_SetHint(const char *name, const char *value) {
    need_sdl();
    return sdl.SDL_SetHint(name, value);
}

void SDL_SetWindowMinimumSize(SDL_Window *window, int min_w, int min_h) {
    need_sdl();
    sdl.SDL_SetWindowMinimumSize(window, min_w, min_h);
}

void SDL_StartTextInput(void) {
    need_sdl();
    sdl.SDL_StartTextInput();
}

int SDL_UpdateWindowSurface(SDL_Window *window) {
    need_sdl();
    return sdl.SDL_UpdateWindowSurface(window);
}

int SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int numrects) {
    need_sdl();
    return sdl.SDL_UpdateWindowSurfaceRects(window, rects, numrects);
}

int SDL_WaitEvent(SDL_Event *event) {
    need_sdl();
    return sdl.SDL_WaitEvent(event);
}

int SDL_WaitEventTimeout(SDL_Event *event, int timeout) {
    need_sdl();
    return sdl.SDL_WaitEventTimeout(event, timeout);
}

char *SDL_getenv(const char *name) {
    need_sdl();
    return sdl.SDL_getenv(name);
}

// ---------------------------------------------------------------- Xlib's

int XEventsQueued(Display *display, int mode) {
    need_x();
    return x.XEventsQueued(display, mode);
}
