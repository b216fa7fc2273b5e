// cursors.h - cursor measurement: two cursor lines, the cursor menu, the readout.
#pragma once

#include "measure/measure.h"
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
extern cursors *cursor;   // the cursor being moved

// Places the cursors at 10 and 490 with no column saved and none being moved, as start-up
// leaves them.
void start_cursors(void);

// Saves the column at destin's position, then draws the line there in colour 15.
void cursor_up(cursors *destin);

// Puts back the column saved by the last cursor_up, which removes destin's line.
void cursor_down(cursors *destin);

// The cursor menu: chooses and moves the cursors until F10.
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

// Draws again each cursor line that a graph redraw took off the screen since it was drawn.
void restore_cursor_lines(void);

// ---------------------------------------------------------------- the tables

// The table beside the settings lines: none yet, the cursor readout or the Measure table.
constexpr signed char table_none = 0;
constexpr signed char table_readout = 1;
constexpr signed char table_measure = 2;

// The pages of the Measure table.
constexpr signed char page_levels = 0;  // Max, Min, Pk-Pk, Mean, RMS, Top, Base
constexpr signed char page_timing = 1;  // f, T, Rise, Fall, +Width, -Width, Duty

// No table shown, the Levels page and the whole record chosen, as at start-up.
void start_tables(void);

// The table on the screen now (table_none at start-up).
signed char table_on_screen(void);

// The page and the gate the Measure menu chose last, and choosing them.
signed char measure_page_chosen(void);
signed char measure_gate_chosen(void);
void choose_measure_page(signed char page);
void choose_measure_gate(signed char gate);

// Measures bank with the gate chosen, between the cursors where they stand now.
void measure_with_gate(const waveform *bank, measurement *destin);

// Prints the Measure table: row 33's words and the page's heading, one row per valid bank.
void print_measure_table(void);

// Clears both tables' rows: row 33 from column 1, rows 34 to 39 from column 28.
void clear_tables(void);

// Makes the readout the table on the screen, clearing the Measure table first if it stood there.
void claim_rows_for_readout(void);

// After a fetch, a load or an erase that changed a bank (and redrew the graph): prints the
// table on the screen again, with the cursor lines the redraw took away; clears it when no
// bank is left. Does nothing while no table has been shown.
void refresh_tables(void);

// ---------------------------------------------------------------- the log

// Room for a log's own name and its NUL: "dsoview-log-001.csv".
constexpr int log_name_size = 32;

// No log open, as at start-up.
void start_log(void);

// Opens a new log in the folder F4 saves into (files.folder, made when missing):
// dsoview-log-NNN.csv, the lowest number no file holds (created exclusively, never
// written over), its two header lines written and synced. 0 when open (or one was open
// already), otherwise the errno; nothing is left then.
int open_log(void);

// Appends the row of bank (0 CH1 .. 5 REF4), measured with the gate chosen, at the local
// time now, in one write, synced. 0 when written or no log is open; otherwise the errno,
// and the log is closed, cut back to its last whole row.
int append_log_row(int bank);

// Closes the log; 0, or the errno of its last sync and close. The log is closed either way.
int close_log(void);

// Whether a log is open; its name as a notice shows it (the folder, when not the current
// one, and the file: "~/Documents/dsoview/dsoview-log-001.csv"), or after an open that
// failed for its folder, that folder ("" for any other failure); the rows of data in it.
bool log_open(void);
const char *log_name(void);
int log_rows(void);

// The Measure menu (F9): shows the Measure table at once, measured afresh, then F1 Levels
// and F2 Timing choose the page, F3 switches the gate, F4 opens or closes the log, each
// printing the table again; F5 to F10 return to the main menu, the table left on screen.
void measure_menu(void);

// The Measure menu's F4: opens a log when none is open ("Logging to dsoview-log-001.csv" or
// "Cannot log: " and the reason on row 41), else closes it ("Closed dsoview-log-001.csv: 37
// rows"); "LOG" on row 40 while one is open.
void toggle_log(void);

// Appends bank's row (0 CH1 .. 5 REF4) to the log, if one is open: every curve a fetch puts
// into a bank calls it. A write that fails stops the log: "Log stopped: " and the reason.
void log_fetched_curve(int bank);

// Closes the log, if one is open, as dsoview ends.
void end_log(void);
