// fuzz_support.h - what the fuzz targets share: a scripted serial line, the invariants
// of the store, the link and the screen, and the expected curve of each source.
//
// Every check ends the run with abort() when broken, so libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/store.h"

// Stops the run with a message when ok is false.
void require(bool ok, const char *what);

// ---------------------------------------------------------------- checks that cost a screen

// One input in full_check_period gets the checks that look at every pixel of the screen (the
// rest get the cheap ones); the input's own bytes choose it, so an input that fails such a
// check fails it again when run alone.  DSOVIEW_FUZZ_CHECK_EVERY=N makes it one in N (1:
// every input, which is what minimising a failing input needs).
constexpr unsigned full_check_period_default = 64;
extern unsigned full_check_period;

// Reads DSOVIEW_FUZZ_CHECK_EVERY into full_check_period; each target's initialiser calls it.
void read_full_check_period(void);

// 1 when this input gets the full screen checks.
bool full_check_chosen(const uint8_t *data, size_t size);

// ---------------------------------------------------------------- scripted serial line

// Bytes the line delivers, in order, with one silence (a receive time-out) before
// index line_gap, and silence for ever after the last byte.
constexpr int line_room = 16384;
extern unsigned char line_bytes[line_room];
extern int line_count;
extern int line_next;
extern int line_gap;  // -1: no silence before the end

// Bytes the viewer sent since the last reset, and how many times it dropped its input.
extern unsigned char line_sent[4096];
extern int line_sent_count;
extern int line_discards;

// Called with each complete query (the text up to and including its ";", NUL-closed).
extern void (*line_instrument)(const char *query);

// Empties the line; no gap.
void line_reset(void);
// Appends bytes to what the line delivers (as much as there is room for).
void line_append(const unsigned char *bytes, int count);
// Puts the scripted line into the serial table.
void use_scripted_line(void);

// ---------------------------------------------------------------- store and link

// 1 when buffer holds a NUL within its buffer_size characters.
bool buffer_closed(void);

// Where the reply in text (ending at its first NUL, within buffer_size) has its settings
// byte 0 and its sample block, and how long the block is with its ";"; 0 when the reply
// breaks the decoder's limits (no ":" after index 0, a ";" or the end among the 16
// settings bytes, no ";", a block longer than wave_data or too short for its two checksum
// digits).
bool reply_well_formed(const char *text, int *settings, int *samples, int *block_length);

// The source (0..5, bank order) whose name stands right before the reply's frame mark,
// after a space or at index 0 ("CURV REF1:" names ref_1); -1 when it names none.
int reply_names_source(const char *text);

// Checks that after is what decoding text into bank (which held before) must give:
// every flag from its bit, every text and number from its table row or kept, the
// sample block copied with its ";" and nothing after it touched.
void require_decoded(const waveform *bank, const waveform &before, const waveform &after,
                     const char *text);

// valid is 0 or 1 in every bank; a valid bank's texts are NUL-closed.
void require_banks_sane(void);

// The cursors lie within 0..500, cursor_1 below cursor_2.
void require_cursors_sane(void);

// ---------------------------------------------------------------- screen

// Keeps the framebuffer as it is now, as the picture to compare with.
void screen_snapshot(void);

// Regions a target lets change: the graph viewport, text rows first..last (all
// columns), the notice row's 27 columns and the two menu rows.
struct screen_allowance {
    int first_text_row;  // 0: none
    int last_text_row;
    bool notice;
    bool menu;
    bool graph = true;  // false: the graph viewport too stays as it was
};

// Every pixel outside the allowed regions is as screen_snapshot kept it.
void require_screen_unchanged_outside(const screen_allowance &allowed);

// Every pixel of the graph viewport has a colour marked in allowed.
void require_graph_colours(const bool allowed[16]);

// 1 when text row 41 shows text (padded to the notice width) from column 1.
bool notice_shows(const char *text);

// Forgets the rectangles the surface noted as written so far.
void forget_drawn(void);

// Everything the surface noted as written since forget_drawn lies within text rows
// first..last (all columns): a cheap look at what an operation drew, without a picture.
void require_drawn_only_in_rows(int first_row, int last_row, const char *what);

// ---------------------------------------------------------------- simulated instrument

// The query of each source in bank order, and what the instrument answers to it.
extern const char *const source_query[bank_count];
extern unsigned char good_reply[bank_count][2048];
extern int good_reply_length[bank_count];

// Each bank as decoding the instrument's good reply for its source leaves it, from empty.
extern waveform good_bank[bank_count];

// Builds good_reply and good_bank; leaves every bank empty. Call once.
void prepare_good_curves(void);
