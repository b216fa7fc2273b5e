// host_sdl.cpp - the window: opened, put in the host table, closed at the end.
//
// It shows the framebuffer (sdl_present.cpp) and turns keys into PC key bytes
// (sdl_events.cpp).  No OpenGL is involved, so the viewer loads no graphics driver,
// starts no threads and stays small.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/window/sdl_host.h"
#include "platform/window/sdl_window.h"

SDL_Window *sdl_window = nullptr;

// The window goes first, so it vanishes at once.  SDL_Quit is left out on purpose: it
// unloads the X libraries SDL opened, and their allocations then read as lost memory to
// a leak checker; the process ends here and the X server frees what it held.
static void sdl_end_program(int status) {
    if (sdl_window) {
        SDL_DestroyWindow(sdl_window);
    }
    sdl_window = nullptr;
    std::exit(status);
}

// ---------------------------------------------------------------- set-up

// Without a window the viewer cannot show or read anything: say why and leave.
// DESIGN: No window, no dsoview
static void give_up(const char *what) {
    std::fprintf(stderr, "dsoview: %s: %s\n", what, SDL_GetError());
    SDL_Quit();
    std::exit(1);
}

// SDL's offscreen and dummy video drivers show nothing and never give a key.  SDL falls
// back to one of them without a word when no display answers (DISPLAY unset, or naming
// a display with no server), and a viewer on it would wait for ever for keys nobody can
// type.  Only a run that names one in SDL_VIDEODRIVER gets it: the window tests do (the
// test seam in sdl_host.h).
// DESIGN: No window, no dsoview
static bool shows_nothing(const char *driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Video drivers that give a window an image of its own to draw into.
// DESIGN: The window is drawn without OpenGL, and only what changed is presented
static bool has_own_image(const char *driver) {
    static const char *const drivers[] = {"x11", "offscreen", "dummy"};
    for (const char *name : drivers) {
        if (driver && std::strcmp(driver, name) == 0) {
            return true;
        }
    }
    return false;
}

// DESIGN: No window, no dsoview
static void give_up_without_display(const char *reason) {
    const char *display = SDL_getenv("DISPLAY");
    if (display && display[0]) {
        std::fprintf(stderr, "dsoview: found no display to open the window on (DISPLAY=%s)",
                     display);
    } else {
        std::fprintf(stderr,
                     "dsoview: found no display to open the window on (DISPLAY is not set)");
    }
    std::fprintf(stderr, reason && reason[0] ? ": %s\n" : "\n", reason);
    SDL_Quit();
    std::exit(1);
}

// The whole of what row 41 may show cut, on standard error.
static void sdl_say(const char *text) {
    static char shown[sizeof(long_notice::text)];
    std::snprintf(shown, sizeof shown, "%s", text);
    make_printable(shown);
    std::fprintf(stderr, "dsoview: %s\n", shown);
}

void use_sdl_host(const char *title) {
    bool nothing_shown_asked = shows_nothing(SDL_getenv("SDL_VIDEODRIVER"));
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        give_up_without_display(SDL_GetError());
    }
    if (shows_nothing(SDL_GetCurrentVideoDriver()) && !nothing_shown_asked) {
        give_up_without_display(nullptr);
    }
    // On X11 the window's surface must be the display's own image (shared memory with the
    // server), not an OpenGL texture that SDL would otherwise put behind it, through a
    // software OpenGL on desktops without a GPU driver and in Xvfb, which costs far more
    // memory, threads and time a frame (docs/DESIGN.md gives the figures).  The drivers named
    // here have such an image; on the others (Wayland) SDL's texture is the only way to a
    // surface.  Set before the window is made.
    if (has_own_image(SDL_GetCurrentVideoDriver())) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    frame_log = SDL_getenv("DSOVIEW_FRAME_LOG") != nullptr;

    // 1280 x 960 unless the desktop is smaller; then the largest 4:3 window that fits.
    int width = window_start_width, height = window_start_height;
    SDL_Rect usable = {};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (usable.w < width || usable.h < height)) {
        height =
            usable.h < usable.w * aspect_y / aspect_x ? usable.h : usable.w * aspect_y / aspect_x;
        width = height * aspect_x / aspect_y;
    }
    sdl_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, SDL_WINDOW_RESIZABLE);
    if (!sdl_window) {
        give_up("cannot open the window");
    }
    SDL_SetWindowMinimumSize(sdl_window, screen_width / 2, screen_height / 2);
    if (!SDL_GetWindowSurface(sdl_window)) {
        give_up("cannot draw into the window");
    }
    SDL_StartTextInput();
    // Events the viewer has no use for are not queued, so they never wake a wait for a key.
    // A button press is kept: a left click moves a cursor in the cursor menu.
    static const Uint32 unused_events[] = {
        SDL_KEYUP,      SDL_TEXTEDITING, SDL_MOUSEMOTION,  SDL_MOUSEBUTTONUP,   SDL_MOUSEWHEEL,
        SDL_FINGERDOWN, SDL_FINGERUP,    SDL_FINGERMOTION, SDL_KEYMAPCHANGED,   SDL_DROPBEGIN,
        SDL_DROPFILE,   SDL_DROPTEXT,    SDL_DROPCOMPLETE, SDL_CLIPBOARDUPDATE, SDL_POLLSENTINEL,
    };
    for (Uint32 type : unused_events) {
        SDL_EventState(type, SDL_IGNORE);
    }

    // The first wait for a key presents the start-up screen, whole.
    whole_window_due = true;
    host.present = sdl_present;
    host.wait_events = sdl_wait_events;
    host.end_program = sdl_end_program;
    host.close_requested = sdl_close_requested;
    sdl_catch_hang_up();
    sdl_find_connection();
    host.event_descriptor = sdl_event_descriptor;
    host.say = sdl_say;
}
