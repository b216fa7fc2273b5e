// sdl_events.cpp - the window's events: keys into PC key bytes, left clicks for the cursor
// menu, a close, an exposed window.
//
// Nothing here runs on its own: events are only handled while the program waits.
// On X11 the wait watches the window's connection to the X server itself, and SDL is
// asked to take events in (a pump) only when something came, or when pump_slice_ms has
// passed; a look that finds nothing costs one poll().
// Keys are taken from SDL's queue of events only as far as the queue of keys typed ahead
// has room for them; the rest stay in SDL's queue, in order, until the key loops have
// read enough.  So however many keys come during a long fetch, none is dropped and none
// is split.  A close request does not wait behind them: it is looked for first, out of
// turn, and ends the program at once, unless a save is looking at the events between its
// steps (sdl_close_requested): then it is kept for the save, which undoes itself first.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <csignal>

#include "platform/platform.h"
#include "platform/window/keymap.h"
#include "platform/window/sdl_window.h"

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

// A left click on the picture while the key loops take clicks: its screen pixel into at.
static bool click_of(const SDL_Event &event, screen_point *at) {
    return event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT &&
           clicks_taken() && screen_point_of(event.button.x, event.button.y, at);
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

// SIGHUP: the terminal dsoview was started from closed.  It asks the window to close, as
// SIGINT and SIGTERM do through SDL's quit event; the handler only notes it (its signal
// also cuts short the wait on the X connection), and the next look at the events acts.
static volatile std::sig_atomic_t hang_up_caught = 0;

static void note_hang_up(int) {
    hang_up_caught = 1;
}

// DESIGN: Closing the window ends dsoview with status 0, from anywhere
void sdl_catch_hang_up(void) {
    struct sigaction action = {};
    action.sa_handler = note_hang_up;  // no SA_RESTART: the wait in progress returns
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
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
// DESIGN: Closing the window ends dsoview with status 0, from anywhere
// DESIGN: Left Alt with a letter types nothing; modified function keys have codes of their own
// DESIGN: Keys typed ahead wait in SDL's queue when the key queue is full
static events_taken take_events(void) {
    events_taken taken = {0, false};
    SDL_PumpEvents();
    SDL_Event event = {};
    // The window was closed (or the process asked to stop): leave at once, from any mode,
    // however many keys are waiting.
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0 || hang_up_caught) {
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
        screen_point place = {};
        const bool click = click_of(event, &place);
        if (click) {
            count = 2;  // click_prefix, click_code
        }
        if (count > key_queue_room()) {
            taken.blocked = true;
            break;
        }
        SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        taken.count++;
        if (click) {
            queue_click(place);
        } else if (count > 0) {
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

// The window's connection to the X server; null on other video drivers, where every look
// pumps SDL's events as it must.
static Display *x_display = nullptr;

// Longest stretch between two pumps while the program only looks (a receive's wait looks
// every 50 ms or sooner): SDL turns a SIGTERM into a quit event only when it pumps.  Keys
// and the window's close come through the connection and are pumped at once.
static constexpr Uint32 pump_slice_ms = 250;
static Uint32 pumped_ms = 0;  // SDL_GetTicks of the last pump

void sdl_find_connection(void) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    x_display = nullptr;
    if (sdl_window && SDL_GetWindowWMInfo(sdl_window, &info) && info.subsystem == SDL_SYSWM_X11) {
        x_display = info.info.x11.display;
    }
}

int sdl_event_descriptor(void) {
    return x_display ? ConnectionNumber(x_display) : -1;
}

// Waits up to timeout_ms (-1: as long as it takes, 0: not at all) for the X connection to
// have something; true when it has, or may have.  Events Xlib already read off the
// connection (while SDL drew, say) count as something, though the connection shows none.
static bool connection_has_events(int timeout_ms) {
    if (XEventsQueued(x_display, QueuedAlready) > 0) {
        return true;
    }
    pollfd watched = {ConnectionNumber(x_display), POLLIN, 0};
    const int ready = poll(&watched, 1, timeout_ms);
    return ready != 0;  // readable, or a signal came (SDL may have a quit event for it)
}

// True when a pump may find something: always without an X connection; with one, when
// SDL holds events, a pump slice has passed, or (when look_at_connection: a wait that
// follows watches the connection itself) the connection has some.
static bool worth_pumping(bool look_at_connection) {
    return x_display == nullptr || hang_up_caught || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ||
           SDL_GetTicks() - pumped_ms >= pump_slice_ms ||
           (look_at_connection && connection_has_events(0));
}

// take_events, noting the time of its pump.
static events_taken pump_and_take(void) {
    pumped_ms = SDL_GetTicks();
    return take_events();
}

// DESIGN: Keys typed ahead wait in SDL's queue when the key queue is full
void sdl_wait_events(int timeout_ms) {
    if (close_pending) {
        close_pending = false;
        host.end_program(0);  // a request kept for a save that finished meanwhile
    }
    events_taken taken = {0, false};
    if (worth_pumping(timeout_ms == 0)) {
        taken = pump_and_take();
    }
    if (taken.count > 0 || timeout_ms == 0) {
        return;
    }
    if (!taken.blocked) {
        if (x_display != nullptr) {
            // Events come through the connection; the wait ends when it has something.
            if (connection_has_events(timeout_ms)) {
                pump_and_take();
            }
            return;
        }
        int got =
            timeout_ms < 0 ? SDL_WaitEvent(nullptr) : SDL_WaitEventTimeout(nullptr, timeout_ms);
        if (got) {
            pump_and_take();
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
        taken = pump_and_take();
        if (taken.count > 0) {
            return;
        }
    }
}

// DESIGN: Closing the window ends dsoview with status 0, from anywhere
int sdl_close_requested(void) {
    holding_close = true;
    pump_and_take();
    holding_close = false;
    return close_pending ? 1 : 0;
}
