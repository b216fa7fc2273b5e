// test_support.h - the memory platform for tests: typed keys, a caught program end, pixel counts.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/platform.h"
#include "store/store.h"

// Thrown by the test host's end_program, so a test sees how the program ended.
struct program_ended {
    int status;
};

// Fresh memory platform, end_program throwing program_ended, screen and banks as after start-up.
void reset_for_test(void);

// Queues key bytes as if typed.
void type_keys(std::initializer_list<unsigned char> bytes);

// Runs fn; returns the status it ended the program with, or -1 when it returned.
int run_to_end(void (*fn)(void));

// Pixels of colour on screen rows top..bottom and columns left..right (inclusive).
int count_colour(int colour, int left, int top, int right, int bottom);

// The text of screen text row (1..43), columns from..to, read back from the framebuffer
// by matching each cell against the font (the first of 0x20 to 0xFF that matches: a blank
// cell is " "); an unknown cell reads as '?'.
const char *screen_text(int row, int from = 1, int to = 80);

// Fills the screen with a fixed pseudo-random pattern from seed, about half of it colour 0;
// its print's column bytes take every value, 0x0A, 0x0C and 0x1B among them.
void pattern_screen(unsigned seed);

// The number in the environment variable name, or fallback when it is unset or empty.
int env_number(const char *name, int fallback);

// The kB of this process that the line of /proc/self/status beginning with field
// ("VmRSS:", "VmHWM:") gives, or -1 when there is none.
long status_kb(const char *field);

// A fresh folder dsoview-NAME-XXXXXX for a test's files in $TMPDIR (/tmp when unset), or ""
// when none could be made.
std::string make_scratch_folder(const char *name);

// Empties bank and puts count samples into it as a reply carries them, sample k the code of
// code(k) rounded and held within 0 .. 255, and the sample values taken from them; the
// scales, the texts and valid are the caller's.
void put_codes(waveform *bank, int count, const std::function<double(int)> &code);

// Function-key byte pairs.
constexpr unsigned char F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                        F8 = 0x42, F9 = 0x43, F10 = 0x44;
