// Host keys to PC key bytes: the translation table and typed text.

#include "platform/window/keymap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// Copies the counted bytes into a vector, so that one EXPECT_EQ compares length and contents and
// prints both on failure. A key with a count of 0 becomes the empty vector, which the tables write
// as {}.
bytes of(key_bytes key) {
    return bytes(key.bytes, key.bytes + key.count);
}

// ---------------------------------------------------------------- key presses

struct keydown_case {
    const char *what;
    SDL_Keycode key;
    // The whole modifier mask, lock keys included: Num Lock and Caps Lock must leave a function
    // key alone, while Num Lock decides whether keypad 8 is Up or a digit.
    Uint16 modifiers;
    // Empty where the press itself must give nothing, either because the character arrives as
    // text, and would otherwise be typed twice, or because the key has no PC bytes.
    bytes expected;
};

// The prefix matters as much as the scan code: the Up key is 0xE0 0x48, but keypad 8 with Num Lock
// off is 0x00 0x48. Modifiers move a function key to another range (F1 is 0x3B, Shift+F1 0x54),
// whereas Shift+Right gives the same bytes as Right.
const keydown_case keydown_cases[] = {
    {"F1", SDLK_F1, KMOD_NONE, {0x00, 0x3B}},
    {"F2", SDLK_F2, KMOD_NONE, {0x00, 0x3C}},
    {"F3", SDLK_F3, KMOD_NONE, {0x00, 0x3D}},
    {"F4", SDLK_F4, KMOD_NONE, {0x00, 0x3E}},
    {"F5", SDLK_F5, KMOD_NONE, {0x00, 0x3F}},
    {"F6", SDLK_F6, KMOD_NONE, {0x00, 0x40}},
    {"F7", SDLK_F7, KMOD_NONE, {0x00, 0x41}},
    {"F8", SDLK_F8, KMOD_NONE, {0x00, 0x42}},
    {"F9", SDLK_F9, KMOD_NONE, {0x00, 0x43}},
    {"F10", SDLK_F10, KMOD_NONE, {0x00, 0x44}},
    {"F1 with Num Lock on", SDLK_F1, KMOD_NUM, {0x00, 0x3B}},
    {"F7 with Caps Lock on", SDLK_F7, KMOD_CAPS, {0x00, 0x41}},
    {"Shift+F1", SDLK_F1, KMOD_LSHIFT, {0x00, 0x54}},
    {"Ctrl+F10", SDLK_F10, KMOD_RCTRL, {0x00, 0x67}},
    {"Alt+F2", SDLK_F2, KMOD_LALT, {0x00, 0x69}},
    {"Ctrl+Alt+F3 (Alt wins)", SDLK_F3, KMOD_LALT | KMOD_LCTRL, {0x00, 0x6A}},
    {"F11", SDLK_F11, KMOD_NONE, {0x00, 0x85}},
    {"F12", SDLK_F12, KMOD_NONE, {0x00, 0x86}},
    {"Up", SDLK_UP, KMOD_NONE, {0xE0, 0x48}},
    {"Down", SDLK_DOWN, KMOD_NONE, {0xE0, 0x50}},
    {"Left", SDLK_LEFT, KMOD_NONE, {0xE0, 0x4B}},
    {"Right", SDLK_RIGHT, KMOD_NONE, {0xE0, 0x4D}},
    {"Home", SDLK_HOME, KMOD_NONE, {0xE0, 0x47}},
    {"End", SDLK_END, KMOD_NONE, {0xE0, 0x4F}},
    {"Page Up", SDLK_PAGEUP, KMOD_NONE, {0xE0, 0x49}},
    {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, {0xE0, 0x51}},
    {"Insert", SDLK_INSERT, KMOD_NONE, {0xE0, 0x52}},
    {"Delete", SDLK_DELETE, KMOD_NONE, {0xE0, 0x53}},
    {"Shift+Right", SDLK_RIGHT, KMOD_LSHIFT, {0xE0, 0x4D}},
    {"Enter", SDLK_RETURN, KMOD_NONE, {0x0D}},
    {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, {0x0D}},
    {"Escape", SDLK_ESCAPE, KMOD_NONE, {0x1B}},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, {0x08}},
    {"Tab", SDLK_TAB, KMOD_NONE, {0x09}},
    {"keypad 8, Num Lock off: Up", SDLK_KP_8, KMOD_NONE, {0x00, 0x48}},
    {"keypad 3, Num Lock off: PgDn", SDLK_KP_3, KMOD_NONE, {0x00, 0x51}},
    {"keypad 8, Num Lock on: its digit comes as text", SDLK_KP_8, KMOD_NUM, {}},
    {"q: its character comes as text", SDLK_q, KMOD_NONE, {}},
    {"Shift+q: its character comes as text", SDLK_q, KMOD_LSHIFT, {}},
    {"semicolon: comes as text", SDLK_SEMICOLON, KMOD_NONE, {}},
    {"space: comes as text", SDLK_SPACE, KMOD_NONE, {}},
    {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, {}},
    {"Ctrl alone", SDLK_LCTRL, KMOD_LCTRL, {}},
    {"a key the PC lacks", SDLK_AUDIOPLAY, KMOD_NONE, {}},
};

TEST(keymap, key_presses_give_the_pc_key_bytes) {
    for (const keydown_case &c : keydown_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(of(keydown_bytes(c.key, c.modifiers)), c.expected);
    }
}

// ---------------------------------------------------------------- typed text

struct text_case {
    const char *what;
    // A whole Unicode code point, already decoded, not a byte of UTF-8.
    Uint32 code_point;
    bytes expected;
};

// Three outcomes are told apart: one byte for a character of the PC set, the pair 0xE0 0xFF for a
// printable one that cannot be typed, and nothing for control characters and malformed text. A
// semicolon is 0x3B, the same value as F1's second byte, so it must come alone, without a prefix.
const text_case text_cases[] = {
    {"q", 'q', {0x71}},
    {"Q", 'Q', {0x51}},
    {"semicolon, not F1", ';', {0x3B}},
    {"@, not F6", '@', {0x40}},
    {"space", ' ', {0x20}},
    {"tilde", '~', {0x7E}},
    {"e acute", 0x00E9, {0x82}},
    {"A umlaut", 0x00C4, {0x8E}},
    {"sharp s", 0x00DF, {0xE1}},
    {"micro sign", 0x00B5, {0xE6}},
    {"degree sign", 0x00B0, {0xF8}},
    {"no-break space", 0x00A0, {0xFF}},
    {"plus-minus sign", 0x00B1, {0xF1}},
    {"Greek mu, as the micro sign", 0x03BC, {0xE6}},
    {"Greek omega", 0x03A9, {0xEA}},
    {"ohm sign, as omega", 0x2126, {0xEA}},
    // A character that cannot be typed comes as a key of its own, so the editor says so.
    {"euro sign: not in the PC set", 0x20AC, {0xE0, 0xFF}},
    {"a CJK character", 0x4E2D, {0xE0, 0xFF}},
    {"a control character", 0x0007, {}},
    {"DEL", 0x007F, {}},
    {"malformed text", 0xFFFD, {}},
    // 0x00 and 0xE0 start two-byte keys: a typed alpha followed by "D" must not be F10.
    {"alpha: its PC code 0xE0 starts a cursor-pad key", 0x03B1, {0xE0, 0xFF}},
    {"a C1 control character", 0x0085, {}},
    {"NUL", 0x0000, {}},
};

TEST(keymap, typed_characters_give_their_pc_character) {
    for (const text_case &c : text_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(of(text_bytes(c.code_point)), c.expected);
    }
}

// No character of any kind types a byte that starts a two-byte key: 0x00 never, 0xE0
// only as the refused-character key, which no menu acts on.
TEST(keymap, no_typed_character_gives_0x00_or_0xE0) {
    // Counted over all code points and checked once, so a failure reports how many there are, not
    // which.
    int starters = 0;
    for (Uint32 code_point = 0; code_point <= 0x10FFFF; code_point++) {
        key_bytes key = text_bytes(code_point);
        // The count is tested first because an empty key has no first byte to judge. Only the
        // exact pair 0xE0 0xFF is excused: alpha's pair adds 0, but a lone 0xE0 would add 1.
        starters += key.count > 0 && (key.bytes[0] == 0x00 || key.bytes[0] == 0xE0) &&
                    !(key.count == 2 && key.bytes[0] == 0xE0 && key.bytes[1] == 0xFF);
    }
    EXPECT_EQ(starters, 0);
}

// Malformed input must give 0xFFFD and still move on, so the good character after it is kept:
// "\xC3(" gives 0xFFFD, then the bracket. The typed text table shows that 0xFFFD then types
// nothing.
TEST(keymap, text_is_read_one_utf8_character_at_a_time) {
    struct {
        // In a new case, the character after a \x escape must not be a hex digit, or the compiler
        // takes it into the escape; hence x, y and the bracket here.
        const char *text;
        std::vector<Uint32> code_points;
    } const cases[] = {
        {"", {}},
        {"q", {'q'}},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {'a', 0x00E9, 0x20AC, 0x1F600}},
        {"\xC3", {0xFFFD}},        // cut short by the end of the text
        {"\xC3(", {0xFFFD, '('}},  // a lead byte without its continuation
        {"\x80x", {0xFFFD, 'x'}},  // a stray continuation byte
        {"\xFFy", {0xFFFD, 'y'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Uint32> got;
        const char *at = c.text;
        Uint32 code_point = 0;
        // The result is the number of bytes consumed, 0 at the terminating NUL. The third case
        // advances by 1, 2, 3 and 4 bytes. A 0 returned for a bad byte would end the loop early
        // and leave the list short.
        for (int used = next_code_point(at, &code_point); used > 0;
             used = next_code_point(at, &code_point)) {
            got.push_back(code_point);
            at += used;
        }
        EXPECT_EQ(got, c.code_points);
    }
}

}  // namespace
