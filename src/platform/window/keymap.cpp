// keymap.cpp - the translation tables from SDL keys and text to PC key bytes.

#include "platform/window/keymap.h"

// ---------------------------------------------------------------- key presses

struct key_row {
    SDL_Keycode key;
    key_bytes code;
};

// Keys that give the same bytes whatever modifier is held.
// clang-format off
static const key_row plain_keys[] = {
    // key            bytes         count
    {SDLK_RETURN,    {{0x0D, 0x00}, 1}},
    {SDLK_KP_ENTER,  {{0x0D, 0x00}, 1}},
    {SDLK_ESCAPE,    {{0x1B, 0x00}, 1}},
    {SDLK_BACKSPACE, {{0x08, 0x00}, 1}},
    {SDLK_TAB,       {{0x09, 0x00}, 1}},
    // The extended keyboard's separate cursor and editing keys: 0xE0, scan code.
    {SDLK_UP,        {{0xE0, 0x48}, 2}},
    {SDLK_DOWN,      {{0xE0, 0x50}, 2}},
    {SDLK_LEFT,      {{0xE0, 0x4B}, 2}},
    {SDLK_RIGHT,     {{0xE0, 0x4D}, 2}},
    {SDLK_HOME,      {{0xE0, 0x47}, 2}},
    {SDLK_END,       {{0xE0, 0x4F}, 2}},
    {SDLK_PAGEUP,    {{0xE0, 0x49}, 2}},
    {SDLK_PAGEDOWN,  {{0xE0, 0x51}, 2}},
    {SDLK_INSERT,    {{0xE0, 0x52}, 2}},
    {SDLK_DELETE,    {{0xE0, 0x53}, 2}},
};
// clang-format on

// The numeric keypad with Num Lock off is a cursor pad, as on the PC keyboard: 0, scan code.
// With Num Lock on it types digits, which come as text.
// clang-format off
static const key_row keypad_keys[] = {
    {SDLK_KP_8,      {{0x00, 0x48}, 2}},  // Up
    {SDLK_KP_2,      {{0x00, 0x50}, 2}},  // Down
    {SDLK_KP_4,      {{0x00, 0x4B}, 2}},  // Left
    {SDLK_KP_6,      {{0x00, 0x4D}, 2}},  // Right
    {SDLK_KP_7,      {{0x00, 0x47}, 2}},  // Home
    {SDLK_KP_1,      {{0x00, 0x4F}, 2}},  // End
    {SDLK_KP_9,      {{0x00, 0x49}, 2}},  // PgUp
    {SDLK_KP_3,      {{0x00, 0x51}, 2}},  // PgDn
    {SDLK_KP_0,      {{0x00, 0x52}, 2}},  // Ins
    {SDLK_KP_PERIOD, {{0x00, 0x53}, 2}},  // Del
};
// clang-format on

// Function keys: 0, then the scan code, which the PC keyboard changes with the
// modifier held (Alt before Ctrl before Shift).  F1 to F10 plain are the menu keys.
struct function_key_row {
    SDL_Keycode key;
    unsigned char plain, shift, ctrl, alt;
};

// clang-format off
static const function_key_row function_keys[] = {
    // key     plain shift ctrl  alt
    {SDLK_F1,  0x3B, 0x54, 0x5E, 0x68},
    {SDLK_F2,  0x3C, 0x55, 0x5F, 0x69},
    {SDLK_F3,  0x3D, 0x56, 0x60, 0x6A},
    {SDLK_F4,  0x3E, 0x57, 0x61, 0x6B},
    {SDLK_F5,  0x3F, 0x58, 0x62, 0x6C},
    {SDLK_F6,  0x40, 0x59, 0x63, 0x6D},
    {SDLK_F7,  0x41, 0x5A, 0x64, 0x6E},
    {SDLK_F8,  0x42, 0x5B, 0x65, 0x6F},
    {SDLK_F9,  0x43, 0x5C, 0x66, 0x70},
    {SDLK_F10, 0x44, 0x5D, 0x67, 0x71},
    {SDLK_F11, 0x85, 0x87, 0x89, 0x8B},
    {SDLK_F12, 0x86, 0x88, 0x8A, 0x8C},
};
// clang-format on

key_bytes keydown_bytes(SDL_Keycode key, Uint16 modifiers) {
    for (const key_row &row : plain_keys) {
        if (row.key == key) {
            return row.code;
        }
    }
    if (!(modifiers & KMOD_NUM)) {
        for (const key_row &row : keypad_keys) {
            if (row.key == key) {
                return row.code;
            }
        }
    }
    for (const function_key_row &row : function_keys) {
        if (row.key == key) {
            unsigned char scan = (modifiers & KMOD_ALT)     ? row.alt
                                 : (modifiers & KMOD_CTRL)  ? row.ctrl
                                 : (modifiers & KMOD_SHIFT) ? row.shift
                                                            : row.plain;
            return {{0x00, scan}, 2};
        }
    }
    return {{0x00, 0x00}, 0};  // a character key (its text follows) or a key the PC lacks
}

// ---------------------------------------------------------------- typed text

// The two bytes that start a two-byte key (0 for a function key, 0xE0 for a key of the
// extended keyboard's cursor pad) never come from typed text: the menus would read the
// byte after them as a scan code, so a typed alpha (U+03B1, 0xE0) and then "D" would end
// the program like F10.  Such a character, and a character the PC set lacks, comes as the
// refused-character key instead, so that an editor can say it cannot take it.
static bool starts_two_byte_key(int byte) {
    return byte == 0x00 || byte == 0xE0;
}

// Code points that are no character to type: the control ranges, and what malformed
// text reads as.
static bool is_control(Uint32 code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0) || code_point == 0xFFFD;
}

// DESIGN: Left Alt with a letter types nothing; modified function keys have codes of their own
key_bytes text_bytes(Uint32 code_point) {
    if (is_control(code_point)) {
        return {{0x00, 0x00}, 0};  // control characters come from key presses, never as text
    }
    int c = screen_character_of(code_point);
    if (c < 0 || starts_two_byte_key(c)) {
        return {{0xE0, refused_character_key}, 2};
    }
    return {{(unsigned char)c, 0x00}, 1};
}

int next_code_point(const char *text, Uint32 *code_point) {
    const unsigned char *s = (const unsigned char *)text;
    int length = s[0] < 0x80             ? 1
                 : (s[0] & 0xE0) == 0xC0 ? 2
                 : (s[0] & 0xF0) == 0xE0 ? 3
                 : (s[0] & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (s[0] == 0) {
        return 0;
    }
    if (length == 0) {
        *code_point = 0xFFFD;
        return 1;
    }
    Uint32 value = length == 1 ? s[0] : s[0] & (0x7F >> length);
    // A continuation byte is 10xxxxxx; the closing NUL is not one, so the scan stops there.
    for (int i = 1; i < length; i++) {
        if ((s[i] & 0xC0) != 0x80) {
            *code_point = 0xFFFD;
            return i;
        }
        value = value << 6 | (s[i] & 0x3F);
    }
    *code_point = value;
    return length;
}
