// host_sdl.cpp - the window: shows the framebuffer, turns keys into PC key bytes.
//
// The 640 x 350 screen is made for a 4:3 monitor, its pixels taller than wide.
// The window shows it the same way, 1280 x 960 at start, and keeps 4:3
// when resized (black bars fill the rest); pixels are scaled nearest-neighbour
// so that they stay crisp.  Nothing here runs on its own: the framebuffer is
// shown whenever the program waits for a key, and events are only handled
// while the program waits.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/keymap.h"
#include "platform/platform.h"
#include "platform/sdl_host.h"

// ---------------------------------------------------------------- window

static constexpr int start_width = 1280;  // 640 pixels, each shown 2 wide
static constexpr int start_height = 960;  // 350 pixels stretched to 4:3
static constexpr int aspect_x = 4;        // the monitor's picture shape
static constexpr int aspect_y = 3;

static SDL_Window *window = nullptr;
static SDL_Renderer *renderer = nullptr;
static SDL_Texture *texture = nullptr;

// The framebuffer's colour indices turned into texture pixels, ARGB8888.
static Uint32 texture_pixels[screen_height][screen_width];
static Uint32 palette_argb[16];

// ---------------------------------------------------------------- presenting

static void sdl_present(void) {
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            texture_pixels[y][x] = palette_argb[framebuffer[y][x] & 0x0F];
        }
    }
    SDL_UpdateTexture(texture, nullptr, texture_pixels, int(sizeof texture_pixels[0]));

    // The largest 4:3 picture that fits the window, centred.
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_Rect picture = {0, 0, width, height};
    if (width * aspect_y > height * aspect_x) {
        picture.w = height * aspect_x / aspect_y;
    } else {
        picture.h = width * aspect_y / aspect_x;
    }
    picture.x = (width - picture.w) / 2;
    picture.y = (height - picture.h) / 2;

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &picture);
    SDL_RenderPresent(renderer);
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

// The key bytes that event gives, into bytes; returns how many (0 for most events).
static int key_bytes_of(const SDL_Event &event, unsigned char bytes[event_bytes_max]) {
    int count = 0;
    if (event.type == SDL_KEYDOWN) {
        key_bytes key = keydown_bytes(event.key.keysym.sym, event.key.keysym.mod);
        for (int i = 0; i < key.count; i++) {
            bytes[count++] = key.bytes[i];
        }
    } else if (event.type == SDL_TEXTINPUT && !typed_with_alt) {
        // One text event may carry several characters; each is one key.
        const char *text = event.text.text;
        Uint32 code_point = 0;
        for (int used = next_code_point(text, &code_point); used > 0 && count < event_bytes_max;
             used = next_code_point(text, &code_point)) {
            key_bytes key = text_bytes(code_point);
            for (int i = 0; i < key.count && count < event_bytes_max; i++) {
                bytes[count++] = key.bytes[i];
            }
            text += used;
        }
    }
    return count;
}

static void handle_window_event(const SDL_WindowEvent &event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            host.end_program(0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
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
    SDL_Event event;
    // The window was closed (or the process asked to stop): leave at once, from any mode,
    // however many keys are waiting.
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0) {
        host.end_program(0);
    }
    // A window event only shows the picture again or ends the program: its place among
    // the keys does not matter.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0) {
        handle_window_event(event.window);
        taken.count++;
    }
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        unsigned char bytes[event_bytes_max];
        int count = key_bytes_of(event, bytes);
        if (count > key_queue_room()) {
            taken.blocked = true;
            break;
        }
        SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        taken.count++;
        if (count > 0) {
            queue_key(bytes, count);
        }
        if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
            host.present();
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

// The window goes first, so it vanishes at once.  SDL_Quit is left out on purpose: it
// unloads the X libraries SDL opened, and their allocations then read as lost memory to
// a leak checker; the process ends here and the X server frees what it held.
static void sdl_end_program(int status) {
    if (texture) {
        SDL_DestroyTexture(texture);
    }
    if (renderer) {
        SDL_DestroyRenderer(renderer);
    }
    if (window) {
        SDL_DestroyWindow(window);
    }
    texture = nullptr;
    renderer = nullptr;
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
    // Nearest-neighbour scaling; must be set before the texture is made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");

    // 1280 x 960 unless the desktop is smaller; then the largest 4:3 window that fits.
    int width = start_width, height = start_height;
    SDL_Rect usable;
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
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        give_up("cannot draw into the window");
    }
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                screen_width, screen_height);
    if (!texture) {
        give_up("cannot make the screen texture");
    }
    for (int i = 0; i < 16; i++) {
        palette_argb[i] = 0xFF000000u | Uint32(palette_rgb[i][0]) << 16 |
                          Uint32(palette_rgb[i][1]) << 8 | Uint32(palette_rgb[i][2]);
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

    host.present = sdl_present;
    host.wait_events = sdl_wait_events;
    host.end_program = sdl_end_program;
    sdl_present();
}
