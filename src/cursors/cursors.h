// cursors.h - cursor measurement: two cursor lines, the cursor menu, the readout.
#pragma once

#include "platform/platform.h"
#include "store/store.h"

// One measurement cursor.
struct cursors {
    // Pixels 0..500; the line stands in view column position + 6.
    short position;
    // The column under the line, as get_image saved it.
    unsigned char data[image_buffer_size];
};

extern cursors cursor_1;  // the left cursor, 10 at start-up
extern cursors cursor_2;  // the right cursor, 490 at start-up
extern cursors *cursor;   // the cursor being moved: set and read by the cursor menu's step alone

// Moves of either cursor (a step or a click that changed its position) since start-up: what
// is measured between the cursors from one count on stands on the same samples.
extern long cursor_moves;

// Places the cursors at 10 and 490 with no column saved, none being moved and no move
// counted, as start-up leaves them.
void start_cursors(void);

// Saves the column at destin's position, then draws the line there in colour 15, on the
// time axis of the view shown; a view that is not over time (its axis null) gets none.
void cursor_up(cursors *destin);

// Puts back the column saved by the last cursor_up, which removes destin's line (nothing in
// a view that is not over time).
void cursor_down(cursors *destin);

// The cursor menu: chooses and moves the cursors until F10; brings the time view back first
// when the graph shows a view not over time (XY), with the cursor lines it had.
void move_cursors(void);

// Prints the readout heading and one row per valid bank.
void update_cursors(void);

// Prints destin's time difference, both voltages and their difference.
void do_cursor(waveform *destin);

// Prints number as "%6.2f" with its metric prefix character.
void update_cursors_units(float number);

// Room for the text of format_cursor_units: the widest float with two decimals and a prefix.
constexpr int cursor_units_size = 48;

// Writes the text update_cursors_units prints for number ("%6.2f", then the prefix) into out.
void format_cursor_units(float number, char out[cursor_units_size]);

// Draws again each cursor line that a graph redraw took off the screen since it was drawn,
// when the graph shows a view over time (none in the XY view or a spectrum view).
void restore_cursor_lines(void);

// Draws each cursor line that is not on the graph now (never drawn yet, or taken off by a
// redraw), so that both stand there; nothing in a view that is not over time.
void show_cursor_lines(void);
