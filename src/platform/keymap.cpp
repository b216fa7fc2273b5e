// keymap.cpp - the translation tables from SDL keys and text to PC key bytes.

#include "platform/keymap.h"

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

// The upper half of the PC character set, codes 0x80 to 0xFF, as Unicode code points.
// clang-format off
static const Uint16 code_page_437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};
// clang-format on

// The two bytes that start a two-byte key (0 for a function key, 0xE0 for a key of the
// extended keyboard's cursor pad) never come from typed text: the menus would read the
// byte after them as a scan code, so a typed alpha (U+03B1, 0xE0) and then "D" would end
// the program like F10.  Such a character types nothing: the PC character set has no
// other form of it.
static bool starts_two_byte_key(unsigned char byte) {
    return byte == 0x00 || byte == 0xE0;
}

// DESIGN: Left Alt with a letter types nothing; modified function keys have codes of their own
key_bytes text_bytes(Uint32 code_point) {
    // Printable ASCII is itself; control characters come from key presses, never as text.
    if (code_point >= 0x20 && code_point < 0x7F) {
        return {{(unsigned char)code_point, 0x00}, 1};
    }
    for (int i = 0; i < 128; i++) {
        unsigned char byte = (unsigned char)(0x80 + i);
        if (code_page_437_high[i] == code_point && !starts_two_byte_key(byte)) {
            return {{byte, 0x00}, 1};
        }
    }
    return {{0x00, 0x00}, 0};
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
