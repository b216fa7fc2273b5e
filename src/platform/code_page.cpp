// code_page.cpp - the screen's character set (the PC's code page 437) against Unicode, and
// UTF-8, the form text takes outside the screen: typed text, the comment in a saved file,
// file names.

#include "platform/platform.h"

// The upper half of the PC character set, codes 0x80 to 0xFF, as Unicode code points.
// clang-format off
static const unsigned short code_page_437_high[128] = {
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

// Characters Unicode has twice, once as a letter and once as a sign: a bench note may hold
// either, and the screen shows both with one glyph.
struct same_glyph {
    unsigned code_point;
    unsigned char shown_as;
};

// clang-format off
static const same_glyph also_shown_as[] = {
    {0x03BC, 0xE6},  // Greek small mu, as the micro sign
    {0x2126, 0xEA},  // the ohm sign, as Greek capital omega
};
// clang-format on

// DESIGN: Left Alt with a letter types nothing; modified function keys have codes of their own
int screen_character_of(unsigned code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) {
        return int(code_point);
    }
    for (int i = 0; i < 128; i++) {
        if (code_page_437_high[i] == code_point) {
            return 0x80 + i;
        }
    }
    for (const same_glyph &same : also_shown_as) {
        if (same.code_point == code_point) {
            return same.shown_as;
        }
    }
    return -1;
}

unsigned code_point_of(unsigned char c) {
    if (c >= 0x20 && c < 0x7F) {
        return c;
    }
    return c >= 0x80 ? code_page_437_high[c - 0x80] : 0;
}

int read_utf8(const char *text, int length, unsigned *code_point) {
    if (length <= 0) {
        return 0;
    }
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    *code_point = 0xFFFD;
    int size = s[0] < 0x80                    ? 1
               : s[0] >= 0xC2 && s[0] <= 0xDF ? 2
               : (s[0] & 0xF0) == 0xE0        ? 3
               : s[0] >= 0xF0 && s[0] <= 0xF4 ? 4
                                              : 0;
    if (size == 0 || size > length) {
        return 1;  // a stray continuation byte, a byte no character starts with, cut short
    }
    unsigned value = size == 1 ? s[0] : s[0] & (0x7Fu >> size);
    for (int i = 1; i < size; i++) {
        if ((s[i] & 0xC0) != 0x80) {
            return 1;
        }
        value = value << 6 | (s[i] & 0x3Fu);
    }
    // The shortest form only, and no surrogate: anything else is not UTF-8.
    static const unsigned least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[size] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 1;
    }
    *code_point = value;
    return size;
}

int write_utf8(unsigned code_point, char out[4]) {
    if (code_point < 0x80) {
        out[0] = char(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = char(0xC0 | code_point >> 6);
        out[1] = char(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        out[0] = char(0xE0 | code_point >> 12);
        out[1] = char(0x80 | (code_point >> 6 & 0x3F));
        out[2] = char(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | code_point >> 18);
    out[1] = char(0x80 | (code_point >> 12 & 0x3F));
    out[2] = char(0x80 | (code_point >> 6 & 0x3F));
    out[3] = char(0x80 | (code_point & 0x3F));
    return 4;
}
