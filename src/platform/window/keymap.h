// keymap.h - the host's keys turned into the PC keyboard's byte codes.
//
// A plain key gives its character in the PC character set (code page 437); a
// function key gives 0 and then its scan code; the separate cursor and editing
// keys of the extended keyboard give 0xE0 and then their scan code.  Keys that
// type a character arrive twice from SDL (SDL_KEYDOWN and SDL_TEXTINPUT): their
// bytes are taken from the text only, all other keys from the key press only,
// so every key gives its bytes once.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

// The bytes of one key; count 0 when the key gives none.
struct key_bytes {
    unsigned char bytes[2];
    int count;
};

// Bytes of a key press that types no character: function, cursor and editing keys,
// Enter, Escape, Backspace, Tab, and the keypad's cursor keys while Num Lock is off.
key_bytes keydown_bytes(SDL_Keycode key, Uint16 modifiers);

// Byte of one typed character, given as a Unicode code point (screen_character_of); a
// character the PC character set lacks, or has only as 0xE0, which starts two-byte keys,
// gives 0xE0 and refused_character_key; a control character or malformed text (U+FFFD)
// gives nothing (count 0).
key_bytes text_bytes(Uint32 code_point);

// Decodes the UTF-8 character at the start of text into code_point; returns the number
// of bytes it took, 0 at the end of the text.  A malformed byte reads as U+FFFD.
int next_code_point(const char *text, Uint32 *code_point);
