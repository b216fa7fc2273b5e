// sdl_events.cpp - the window's events: keys into PC key bytes, a close, an exposed window.
//
// Nothing here runs on its own: events are only handled while the program waits.
// Keys are taken from SDL's queue of events only as far as the queue of keys typed ahead
// has room for them; the rest stay in SDL's queue, in order, until the key loops have
// read enough.  So however many keys come during a long fetch, none is dropped and none
// is split.  A close request does not wait behind them: it is looked for first, out of
// turn, and ends the program at once.

#include <SDL.h>

#include "platform/keymap.h"
#include "platform/platform.h"
#include "platform/sdl_window.h"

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

void sdl_wait_events(int timeout_ms) {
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
