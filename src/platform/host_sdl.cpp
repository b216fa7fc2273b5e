// host_sdl.cpp - the window: shows the framebuffer, turns keys into PC key bytes.
//
// The 640 x 350 screen is made for a 4:3 monitor, its pixels taller than wide.
// The window shows it the same way, 1280 x 960 at start, and keeps 4:3
// when resized (black bars fill the rest); pixels are scaled nearest-neighbour
// so that they stay crisp.  Nothing here runs on its own: the framebuffer is
// shown whenever the program waits for a key, and events are only handled
// while the program waits.
//
// The picture is scaled here, straight into the window's own surface (on X11 an image
// in memory shared with the server), and only the screen rectangles written since the
// last present are scaled and handed to the server again: a cursor step touches two
// columns and a few text rows, not the whole window.  No OpenGL is involved, so the
// viewer loads no graphics driver, starts no threads and stays small.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/keymap.h"
#include "platform/platform.h"
#include "platform/sdl_host.h"

// ---------------------------------------------------------------- window

static constexpr int aspect_x = 4;  // the monitor's picture shape
static constexpr int aspect_y = 3;

// The widest and tallest picture the scaling tables cover; an X11 window ends at 32767.
static constexpr int shown_side_max = 32768;

static SDL_Window *window = nullptr;

// Where the picture lies in the window surface it was last laid out for.
struct picture_layout {
    SDL_Surface *surface;      // the window surface laid out for
    void *pixels;              // its pixels: SDL makes new ones for a resized window
    int surface_w, surface_h;  // its size
    Uint32 format;             // its pixel format
    int left, top;             // the picture's top-left corner in it
    int width, height;         // the picture's size, the largest 4:3 that fits, centred
};
static picture_layout layout = {};

// The screen column each picture column shows, and the screen row each picture row shows.
static short column_shown[shown_side_max];
static short row_shown[shown_side_max];
// The first picture column that shows screen column x (the picture's width when none
// does: a small window leaves some out), for x = 0 .. 640; rows likewise.
static int first_column_of[screen_width + 1];
static int first_row_of[screen_height + 1];
// The 16 colours in the window surface's own pixel format.
static Uint32 palette_pixel[16];

// Set when the window was exposed, resized or restored: the next present shows all of it.
static bool whole_window_due = true;

// With DSOVIEW_FRAME_LOG set in the environment, every presented frame writes one line on
// stderr with its CLOCK_MONOTONIC time (bench/window_bench.py reads the first one).
static bool frame_log = false;
static long frames_presented = 0;

// ---------------------------------------------------------------- presenting

static void lay_out_picture(SDL_Surface *surface) {
    int width = surface->w, height = surface->h;
    layout.surface = surface;
    layout.pixels = surface->pixels;
    layout.surface_w = width;
    layout.surface_h = height;
    layout.format = surface->format->format;
    layout.width = width;
    layout.height = height;
    if (width * aspect_y > height * aspect_x) {
        layout.width = height * aspect_x / aspect_y;
    } else {
        layout.height = width * aspect_y / aspect_x;
    }
    layout.left = (width - layout.width) / 2;
    layout.top = (height - layout.height) / 2;
    layout.width = layout.width < shown_side_max ? layout.width : shown_side_max;
    layout.height = layout.height < shown_side_max ? layout.height : shown_side_max;

    // shown_screen_pixel is the mapping a saved picture uses too, so the two agree.
    for (int p = 0; p < layout.width; p++) {
        column_shown[p] = short(shown_screen_pixel(p, layout.width, screen_width));
    }
    for (int p = 0; p < layout.height; p++) {
        row_shown[p] = short(shown_screen_pixel(p, layout.height, screen_height));
    }
    for (int x = 0, p = 0; x <= screen_width; x++) {
        while (p < layout.width && column_shown[p] < x) {
            p++;
        }
        first_column_of[x] = p;
    }
    for (int y = 0, p = 0; y <= screen_height; y++) {
        while (p < layout.height && row_shown[p] < y) {
            p++;
        }
        first_row_of[y] = p;
    }
    for (int i = 0; i < 16; i++) {
        palette_pixel[i] =
            SDL_MapRGB(surface->format, palette_rgb[i][0], palette_rgb[i][1], palette_rgb[i][2]);
    }
}

static bool laid_out_for(const SDL_Surface *surface) {
    return surface == layout.surface && surface->pixels == layout.pixels &&
           surface->w == layout.surface_w && surface->h == layout.surface_h &&
           surface->format->format == layout.format;
}

// Scales picture columns x0..x1 of picture rows y0..y1 (both inclusive) from the
// framebuffer into the window surface.
static void draw_picture(SDL_Surface *surface, int x0, int y0, int x1, int y1) {
    int bytes_per_pixel = surface->format->BytesPerPixel;
    Uint8 *origin =
        (Uint8 *)surface->pixels + layout.top * surface->pitch + layout.left * bytes_per_pixel;
    size_t span = size_t(x1 - x0 + 1) * size_t(bytes_per_pixel);
    // A pixel value's bytes as SDL stores them for 1, 2 and 3 bytes a pixel: the low ones.
    int value_offset = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 4 - bytes_per_pixel : 0;
    const Uint8 *shown_line = nullptr;  // the last window row drawn, and its screen row
    int shown_row = -1;
    for (int y = y0; y <= y1; y++) {
        Uint8 *line = origin + y * surface->pitch + x0 * bytes_per_pixel;
        int row = row_shown[y];
        if (row == shown_row) {
            // A screen row stretched over several window rows: the row above says it all.
            std::memcpy(line, shown_line, span);
            continue;
        }
        const unsigned char *from = framebuffer[row];
        if (bytes_per_pixel == 4) {
            Uint32 *to = (Uint32 *)line;
            for (int x = x0; x <= x1; x++) {
                *to++ = palette_pixel[from[column_shown[x]] & 0x0F];
            }
        } else {
            Uint8 *to = line;
            for (int x = x0; x <= x1; x++) {
                const Uint32 &pixel = palette_pixel[from[column_shown[x]] & 0x0F];
                std::memcpy(to, (const Uint8 *)&pixel + value_offset, size_t(bytes_per_pixel));
                to += bytes_per_pixel;
            }
        }
        shown_line = line;
        shown_row = row;
    }
}

// Black bars around the picture, and the whole picture.
static void present_whole(SDL_Surface *surface) {
    lay_out_picture(surface);
    int right = layout.left + layout.width, bottom = layout.top + layout.height;
    SDL_Rect bars[4] = {
        {0, 0, surface->w, layout.top},                          // above
        {0, bottom, surface->w, surface->h - bottom},            // below
        {0, layout.top, layout.left, layout.height},             // left
        {right, layout.top, surface->w - right, layout.height},  // right
    };
    for (const SDL_Rect &bar : bars) {
        if (bar.w > 0 && bar.h > 0) {
            SDL_FillRect(surface, &bar, SDL_MapRGB(surface->format, 0, 0, 0));
        }
    }
    if (layout.width > 0 && layout.height > 0) {
        draw_picture(surface, 0, 0, layout.width - 1, layout.height - 1);
    }
    SDL_UpdateWindowSurface(window);
}

// The window areas that show the changed screen rectangles; returns how many were shown.
static int present_changes(SDL_Surface *surface, const screen_rect *changed, int count) {
    SDL_Rect areas[dirty_rect_max];
    int shown = 0;
    for (int i = 0; i < count; i++) {
        const screen_rect &r = changed[i];
        int x0 = first_column_of[r.left], x1 = first_column_of[r.right + 1] - 1;
        int y0 = first_row_of[r.top], y1 = first_row_of[r.bottom + 1] - 1;
        if (x0 > x1 || y0 > y1) {
            continue;  // pixels a window this small leaves out
        }
        draw_picture(surface, x0, y0, x1, y1);
        areas[shown++] = {layout.left + x0, layout.top + y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    if (shown > 0) {
        SDL_UpdateWindowSurfaceRects(window, areas, shown);
    }
    return shown;
}

static void note_frame(void) {
    frames_presented++;
    if (frame_log) {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "dsoview: frame %ld presented at %lld.%06ld s\n", frames_presented,
                     (long long)now.tv_sec, now.tv_nsec / 1000);
    }
}

static void sdl_present(void) {
    screen_rect changed[dirty_rect_max];
    int count = take_dirty_rects(changed);
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (!surface) {
        whole_window_due = true;  // nothing to draw into (yet): all of it next time
        return;
    }
    if (whole_window_due || !laid_out_for(surface)) {
        present_whole(surface);
        whole_window_due = false;
    } else if (count == 0 || present_changes(surface, changed, count) == 0) {
        return;  // nothing changed that the window shows
    }
    note_frame();
}

// ---------------------------------------------------------------- events

// Keys are taken from SDL's queue of events only as far as the queue of keys typed ahead
// has room for them; the rest stay in SDL's queue, in order, until the key loops have
// read enough.  So however many keys come during a long fetch, none is dropped and none
// is split.  A close request does not wait behind them: it is looked for first, out of
// turn, and ends the program at once.

// The most key bytes one event gives: a text event of 31 characters, one byte each.
static constexpr int event_bytes_max = SDL_TEXTINPUTEVENT_TEXT_SIZE;

// True when the key that the next text belongs to was pressed with the left Alt key.
static bool typed_with_alt = false;

// The key bytes that event gives, into bytes, and beside each the character a refused
// character's key stands for (0 for every other byte); returns how many (0 for most events).
static int key_bytes_of(const SDL_Event &event, unsigned char bytes[event_bytes_max],
                        unsigned characters[event_bytes_max]) {
    int count = 0;
    if (event.type == SDL_KEYDOWN) {
        key_bytes key = keydown_bytes(event.key.keysym.sym, event.key.keysym.mod);
        for (int i = 0; i < key.count; i++) {
            characters[count] = 0;
            bytes[count++] = key.bytes[i];
        }
    } else if (event.type == SDL_TEXTINPUT && !typed_with_alt) {
        // One text event may carry several characters; each is one key.
        const char *text = event.text.text;
        Uint32 code_point = 0;
        for (int used = next_code_point(text, &code_point); used > 0;
             used = next_code_point(text, &code_point)) {
            key_bytes key = text_bytes(code_point);
            if (count + key.count > event_bytes_max) {
                break;  // a key is never split
            }
            for (int i = 0; i < key.count; i++) {
                bool refused = key.count == 2 && i == 1 && key.bytes[1] == refused_character_key;
                characters[count] = refused ? code_point : 0;
                bytes[count++] = key.bytes[i];
            }
            text += used;
        }
    }
    return count;
}

// A close request while a save is under way: kept for the save, which ends the program
// itself once it has undone its files.
static bool holding_close = false;  // a save is looking at the events between its steps
static bool close_pending = false;  // a close request came while one was

// Ends the program for a close request, or keeps the request for the save that asked.
static void close_window(void) {
    if (holding_close) {
        close_pending = true;
    } else {
        host.end_program(0);
    }
}

static void handle_window_event(const SDL_WindowEvent &event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            close_window();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            // The server lost what the window showed, or the surface is a new one.
            whole_window_due = true;
            host.present();
            break;
        default:
            break;
    }
}

// What one look at SDL's queue found.
struct events_taken {
    int count;     // events handled
    bool blocked;  // a key is left in SDL's queue for want of room
};

// Takes the events SDL holds: a close request first, window events out of turn, then
// key events in order for as long as their bytes fit the queue of keys typed ahead.
static events_taken take_events(void) {
    events_taken taken = {0, false};
    SDL_PumpEvents();
    SDL_Event event = {};
    // The window was closed (or the process asked to stop): leave at once, from any mode,
    // however many keys are waiting.
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0) {
        close_window();
    }
    // A window event only shows the picture again or ends the program: its place among
    // the keys does not matter.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0) {
        handle_window_event(event.window);
        taken.count++;
    }
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        unsigned char bytes[event_bytes_max];
        unsigned characters[event_bytes_max];
        int count = key_bytes_of(event, bytes, characters);
        if (count > key_queue_room()) {
            taken.blocked = true;
            break;
        }
        SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        taken.count++;
        if (count > 0) {
            queue_key(bytes, count, characters);
        }
        if (event.type == SDL_KEYDOWN) {
            // X sends the text of a letter typed with Alt all the same. Alt with a letter
            // is a chord that no menu has a command for, not the letter, so that text is
            // not typed and Alt+Q does not end the program.
            // (AltGr, the right Alt, still types the characters it makes.)
            typed_with_alt = (event.key.keysym.mod & KMOD_LALT) != 0;
        }
    }
    return taken;
}

// How often a wait whose next key finds no room looks for a close request.
static constexpr int blocked_slice_ms = 10;

// Waits in SDL_WaitEvent, so an idle program takes no CPU, without taking the event out
// of SDL's queue; then takes whatever is pending as take_events allows.
static void sdl_wait_events(int timeout_ms) {
    if (close_pending) {
        close_pending = false;
        host.end_program(0);  // a request kept for a save that finished meanwhile
    }
    events_taken taken = take_events();
    if (taken.count > 0 || timeout_ms == 0) {
        return;
    }
    if (!taken.blocked) {
        int got =
            timeout_ms < 0 ? SDL_WaitEvent(nullptr) : SDL_WaitEventTimeout(nullptr, timeout_ms);
        if (got) {
            take_events();
        }
        return;
    }
    // SDL would report the waiting key at once, so a wait in SDL would spin. Only the
    // key loops can make room; until the time is up, look for a close request in slices.
    if (timeout_ms < 0) {
        return;
    }
    for (int left_ms = timeout_ms; left_ms > 0; left_ms -= blocked_slice_ms) {
        SDL_Delay(Uint32(left_ms < blocked_slice_ms ? left_ms : blocked_slice_ms));
        taken = take_events();
        if (taken.count > 0) {
            return;
        }
    }
}

// Looks at the events without waiting, a close request kept rather than acted on.
static int sdl_close_requested(void) {
    holding_close = true;
    take_events();
    holding_close = false;
    return close_pending ? 1 : 0;
}

// The window goes first, so it vanishes at once.  SDL_Quit is left out on purpose: it
// unloads the X libraries SDL opened, and their allocations then read as lost memory to
// a leak checker; the process ends here and the X server frees what it held.
static void sdl_end_program(int status) {
    if (window) {
        SDL_DestroyWindow(window);
    }
    window = nullptr;
    std::exit(status);
}

// ---------------------------------------------------------------- set-up

// Without a window the viewer cannot show or read anything: say why and leave.
static void give_up(const char *what) {
    std::fprintf(stderr, "dsoview: %s: %s\n", what, SDL_GetError());
    SDL_Quit();
    std::exit(1);
}

// SDL's offscreen and dummy video drivers show nothing and never give a key.  SDL falls
// back to one of them without a word when no display answers (DISPLAY unset, or naming
// a display with no server), and a viewer on it would wait for ever for keys nobody can
// type.  Only a run that names one in SDL_VIDEODRIVER gets it: the window tests do.
static bool shows_nothing(const char *driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Video drivers that give a window an image of its own to draw into.
static bool has_own_image(const char *driver) {
    static const char *const drivers[] = {"x11", "offscreen", "dummy"};
    for (const char *name : drivers) {
        if (driver && std::strcmp(driver, name) == 0) {
            return true;
        }
    }
    return false;
}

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

void use_sdl_host(void) {
    bool nothing_shown_asked = shows_nothing(SDL_getenv("SDL_VIDEODRIVER"));
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        give_up_without_display(SDL_GetError());
    }
    if (shows_nothing(SDL_GetCurrentVideoDriver()) && !nothing_shown_asked) {
        give_up_without_display(nullptr);
    }
    // On X11 the window's surface must be the display's own image (shared memory with the
    // server), not an OpenGL texture that SDL would otherwise put behind it, through a
    // software OpenGL on desktops without a GPU driver and in Xvfb: 90 MB, 15 threads and
    // 13 ms a frame.  The drivers named here have such an image; on the others (Wayland)
    // SDL's texture is the only way to a surface.  Set before the window is made.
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
    window = SDL_CreateWindow("dsoview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_RESIZABLE);
    if (!window) {
        give_up("cannot open the window");
    }
    SDL_SetWindowMinimumSize(window, screen_width / 2, screen_height / 2);
    if (!SDL_GetWindowSurface(window)) {
        give_up("cannot draw into the window");
    }
    SDL_StartTextInput();
    // Events the viewer has no use for are not queued, so they never wake a wait for a key.
    static const Uint32 unused_events[] = {
        SDL_KEYUP,         SDL_TEXTEDITING,   SDL_MOUSEMOTION,     SDL_MOUSEBUTTONDOWN,
        SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,    SDL_FINGERDOWN,      SDL_FINGERUP,
        SDL_FINGERMOTION,  SDL_KEYMAPCHANGED, SDL_DROPBEGIN,       SDL_DROPFILE,
        SDL_DROPTEXT,      SDL_DROPCOMPLETE,  SDL_CLIPBOARDUPDATE, SDL_POLLSENTINEL,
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
}
