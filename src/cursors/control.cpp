// control.cpp - the cursor menu: chooses the left cursor, the right one or both, and steps
// them by 1 or 10 pixels within their bounds until F10.

#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- moves

// Bits of the selection.
static constexpr short select_left = 1;   // cursor_1
static constexpr short select_right = 2;  // cursor_2

// Takes the line off, moves the cursor by d pixels and lays the line down again.
static void move_one(cursors *which, short d) {
    cursor = which;
    cursor_down(cursor);
    cursor->position = short(cursor->position + d);
    cursor_up(cursor);
    cursor_moves += d != 0 ? 1 : 0;
}

// One step of the selected cursors: cursor_1 is tried first, then cursor_2 against the
// place cursor_1 has just taken.  The cursors stay at least one pixel apart, cursor_1
// at 0 or more and cursor_2 at 500 or less.  All tests are strict, in 16 bits.
// KEPT: Tenfold cursor steps stop 10 short of the bounds
static void step_cursors(short inuse, short d, short bound) {
    if (d < 0) {
        if ((inuse & select_left) && cursor_1.position > bound) {
            move_one(&cursor_1, d);
        }
        if ((inuse & select_right) && cursor_2.position > short(cursor_1.position - d)) {
            move_one(&cursor_2, d);
        }
    } else {
        if ((inuse & select_left) && short(cursor_1.position + d) < cursor_2.position) {
            move_one(&cursor_1, d);
        }
        if ((inuse & select_right) && cursor_2.position < bound) {
            move_one(&cursor_2, d);
        }
    }
}

// A left click at screen column x: the chosen cursor's line goes to that column, at the
// time axis's position of it (x - 76), clamped as the step keys clamp (the left cursor to
// 0 .. p2 - 1, the right one to p1 + 1 .. 500); Both moves the pair by the left cursor's
// move, as far as keeps both within 0 .. 500. Of the pair, the one moving away from the
// other moves first, so that neither line is laid over the other's column before that one
// is taken off.
// DESIGN: A left click moves a cursor in the cursor menu, nowhere else
static void move_to_column(short inuse, int x) {
    const int to = position_of(&time_view, x - graph_left);
    const int p1 = cursor_1.position, p2 = cursor_2.position;
    const int last = time_view.last_position;
    if (inuse == select_left) {
        const int at = to < 0 ? 0 : to > p2 - 1 ? p2 - 1 : to;
        move_one(&cursor_1, short(at - p1));
    } else if (inuse == select_right) {
        const int at = to < p1 + 1 ? p1 + 1 : to > last ? last : to;
        move_one(&cursor_2, short(at - p2));
    } else {
        int d = to - p1;
        d = d < -p1 ? -p1 : d > last - p2 ? last - p2 : d;
        if (d > 0) {
            move_one(&cursor_2, short(d));
            move_one(&cursor_1, short(d));
        } else if (d < 0) {
            move_one(&cursor_1, short(d));
            move_one(&cursor_2, short(d));
        }
    }
}

// ---------------------------------------------------------------- the menu

// The cursors the step keys move: select_left, select_right or both; and whether the byte
// before was 0xE0 (click_prefix), which a click's and a cursor key's codes start with.
static struct {
    short inuse;
    bool after_prefix;
} menu_state = {select_left, false};

// The cursor keys of the keyboard that step the cursors, each as a function key does: the
// second byte of their 0xE0 code, and the code of that function key.
// clang-format off
static const struct {
    unsigned char scan;
    unsigned char as;
} cursor_pad_keys[] = {
    {0x4B, 0x3E},  // Left:      F4 "<-"
    {0x4D, 0x3F},  // Right:     F5 "->"
    {0x49, 0x40},  // Page Up:   F6 "<<-"
    {0x51, 0x41},  // Page Down: F7 "->>"
};
// clang-format on

// The code the cursor menu reads a key byte as (prefixed: the byte before was 0xE0): each
// byte as it comes, but a click's second byte (click_code right after click_prefix) is the click,
// and a click_code byte on its own is no key; the second byte of a cursor key after its 0xE0
// (click_prefix is that byte too) is the function key it stands for. Only that code does: a plain
// "K", "M", "I" or "Q", or the keypad's 0-prefixed cursor keys, are bytes as they come.
static unsigned char cursor_code(unsigned char byte, bool prefixed) {
    if (byte == click_code) {
        return prefixed ? click_code : 0;
    }
    for (const auto &key : cursor_pad_keys) {
        if (prefixed && byte == key.scan) {
            return key.as;
        }
    }
    return byte;
}

// The cursor menu's reading of the key bytes, one at a time.
static unsigned char read_cursor_key(void) {
    const unsigned char byte = read_key_byte();
    const bool prefixed = menu_state.after_prefix;
    menu_state.after_prefix = byte == click_prefix;
    return cursor_code(byte, prefixed);
}

// A click inside the graph moves the chosen cursor there; anywhere else it does nothing.
static void click(const menu_key *) {
    screen_point at = {};
    if (take_click(&at) && at.x >= graph_left && at.x <= graph_right && at.y >= graph_top &&
        at.y <= graph_bottom) {
        move_to_column(menu_state.inuse, at.x);
    }
}

static void choose(const menu_key *key) {
    menu_state.inuse = key->value;
}

static void step(const menu_key *key) {
    step_cursors(menu_state.inuse, key->value, key->bound);
}

// KEPT: ";" to "D" typed in the cursor menu act as function keys
// KEPT: Tenfold cursor steps stop 10 short of the bounds
// value: choose, the selection; step, pixels, negative to the left.  bound: step left,
// cursor_1 moves only above it; step right, cursor_2 moves only below it.
// clang-format off
static const menu_key cursor_keys[] = {
    {0x3B, choose,  1,   0},    // F1  "Left"
    {0x3C, choose,  2,   0},    // F2  "Right"
    {0x3D, choose,  3,   0},    // F3  "Both"
    {0x3E, step,    -1,  0},    // F4  "<-"   cursor_1 down to 0
    {0x3F, step,    +1,  500},  // F5  "->"   cursor_2 up to 500
    {0x40, step,    -10, 10},   // F6  "<<-"  only from more than 10 inside the bound
    {0x41, step,    +10, 490},  // F7  "->>"
    {0x44, nullptr, 0,   0},    // F10 "RETURN": lines and readout stay as they are
    {click_code, click, 0, 0},  // a left click in the window
};
// clang-format on

// The readout after a key byte.  A key's bytes come together (a function key is 0 and its
// scan code) and nothing is shown between them: the screen is presented only when the
// program waits for a key.  So when the next byte waits already and its own handling ends
// with the readout refreshed (every byte's but F10's, which leaves the menu), the refresh
// is left to it: the screen comes out the same with one readout less a key, the first and
// dearest, since it finds the readout's cells and the banks out of the caches.
static void after_cursor_key(void) {
    const int next = next_key_byte();
    if (next >= 0) {
        const unsigned char code = cursor_code((unsigned char)next, menu_state.after_prefix);
        bool leaves = false;
        for (const menu_key &key : cursor_keys) {
            leaves = leaves || (key.code == code && key.act == nullptr);
        }
        if (!leaves) {
            return;
        }
    }
    update_cursors();
}

// Each key code is matched as it comes, one byte at a time.  A function key sends 0 and
// then its scan code: the 0 matches nothing and only refreshes the readout, the scan code
// then acts.  A plain character with the same code acts the same way (";" is F1, "?" is
// F5, "D" is F10); F8, F9 and any other byte only refresh the readout (after_cursor_key
// leaves a refresh to the next byte's when that byte waits already and refreshes too).
static const menu cursor_menu = {
    .number = menu_cursor,
    .keys = cursor_keys,
    .key_count = int(sizeof cursor_keys / sizeof cursor_keys[0]),
    .read_key = read_cursor_key,
    .repeats = 1,
    .bar_every_key = 0,
    .after_key = after_cursor_key,
    .bank_act = nullptr,
};

// KEPT: ";" to "D" typed in the cursor menu act as function keys
// DESIGN: A cursor column saved before a redraw is not put back; the left cursor is chosen first
void move_cursors(void) {
    // The cursors stand on the time axis: a view without one (XY) gives way to the time view.
    if (graph_view_shown()->axis == nullptr) {
        show_graph_view(view_time);
        update_graph();
        restore_cursor_lines();
    }
    // Every run starts with the left cursor chosen, so a step key moves something
    // before F1, F2 or F3 is pressed.
    menu_state.inuse = select_left;
    menu_state.after_prefix = false;
    take_clicks(true);
    run_menu(&cursor_menu);
    take_clicks(false);
}
