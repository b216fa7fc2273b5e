// panel.h - the measurement panel: the Measure table beside the settings lines, the Measure
// menu (F9) and the measurement log; and which table stands beside the settings lines once
// a bank has changed.
//
// The numbers are measure/'s; this layer shows them, chooses the page and the gate, and
// writes the log's rows.
#pragma once

#include "measure/measure.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- the Measure table

// The pages of the Measure table, each numbered by the Measure menu's key that shows it (F1 0).
constexpr signed char page_levels = 0;  // Max, Min, Pk-Pk, Mean, RMS, Top, Base
constexpr signed char page_timing = 1;  // f, T, Rise, Fall, +Width, -Width, Duty
constexpr signed char page_sine = 5;    // f, Ampl, Offs, Phase, SINAD, ENOB, THD of a sine fit
constexpr signed char page_pair = 6;    // Dly, Phase, Gain, dB, Lag, Corr against the reference

// The Levels page and the whole record chosen, no log open, as at start-up; follows every
// change of banks from now on (follow_bank_changes): a new curve's log row, the table; and
// the views drawn over the gate draw over the Measure gate (gate_views_by).
void start_panel(void);

// The Levels page and the whole record chosen (start_panel calls it).
void start_measure_table(void);

// The page and the gate the Measure menu chose last, and choosing them.
signed char measure_page_chosen(void);
signed char measure_gate_chosen(void);
void choose_measure_page(signed char page);
void choose_measure_gate(signed char gate);

// What the Measure table's cells show: the last curve's values, or one of their statistics
// over the curves gathered (statistic_mean .. statistic_max).
constexpr signed char cells_last_curve = -1;

// What the cells show, as the Measure menu chose it last, and choosing it.
signed char measure_cells_chosen(void);
void choose_measure_cells(signed char cells);

// Measures bank with the gate chosen, between the cursors where they stand now.
void measure_with_gate(const waveform *bank, measurement *destin);

// The samples the gate chosen picks of a record of count samples, between the cursors where
// they stand now: first and last, both -1 when none (what the XY view draws over).
void gate_of_views(int count, int *first, int *last);

// Prints the Measure table: row 33's words and the page's heading, one row per valid bank,
// its cells the last curve's values or their statistic chosen ("Mean of 12: record" on row
// 33, the count that of the first row's bank); with the gate between the cursors, both
// cursor lines stand on the graph too.
void print_measure_table(void);

// While the Measure table stands beside the settings lines with the gate between the
// cursors, draws each cursor line that is not on the graph (after a redraw that changed
// no bank, such as F1's).
void show_gate_cursor_lines(void);

// After a fetch, a load or an erase that changed a bank (and redrew the graph): prints the
// table on the screen again, with the cursor lines the redraw took away; clears it when no
// bank is left. Does nothing while no table has been shown.
void refresh_tables(void);

// ---------------------------------------------------------------- the statistics

// Every bank's statistics empty, gathered over the whole record, as at start-up
// (start_panel calls it).
void start_statistics(void);

// Starts the statistics of the banks in mask (bank_bit of each) again, empty: the next
// curve is their first. An erase, a load and an opened log call it.
void restart_statistics(int mask);

// Adds the curve in bank (0 CH1 .. 5 REF4), a new good one, to its statistics: its values
// measured over gate as its log row measures them (make_log_row). First every bank's
// statistics start again when they were gathered over another gate or, with the gate
// between the cursors, since a cursor moved; and the bank's own when the curve's settings
// (take_curve_settings) differ from those of the curves gathered.
void gather_curve(int bank, signed char gate);

// gather_curve's work once the curve is measured: row, the log row of the curve in bank
// measured over gate, added to bank's statistics, after the restarts gather_curve makes.
void add_row_to_statistics(int bank, signed char gate, const log_row *row);

// bank's statistics for a table measured over gate: restarted first, as gather_curve
// restarts them, when they were gathered over another gate or other cursors.
const curve_statistics *bank_statistics(int bank, signed char gate);

// Keeps every bank's statistics as they stand, and puts back those kept last: a run without
// a window takes back the curves of a round that a stop cut short, as it takes back their
// files and rows.
void keep_statistics(void);
void undo_statistics(void);

// ---------------------------------------------------------------- the log

// Room for a log's own name and its NUL: "dsoview-log-001.csv".
constexpr int log_name_size = 32;

// A measurement log file being written: the window's log, or a run's --log.
struct log_file {
    bool open;
    int file;             // the files table's descriptor, while open
    int rows;             // rows of data written since it was opened
    signed char version;  // the version its rows are written in: 2, or 1 for an old log
};

// The row of bank (0 CH1 .. 5 REF4) measured over gate between the cursors where they stand,
// with its sine figures, at the local time now, of one curve (curves 1): what the window's
// log, a run's --log and its --measure rows write.
void make_log_row(int bank, signed char gate, log_row *destin);

// Makes a new log at path (created exclusively, never written over) with the newest
// version's two header lines, synced. 0, or the errno; nothing is left then.
int create_log_file(log_file *destin, const char *path);

// Opens path to append rows to: a missing or empty file gets the newest version's header
// lines first (written by the run that made it, when another run makes it at the same
// moment, and checked by the other); a file whose first line is a log's is appended to in
// its version (an old version 1 log keeps its 19 columns). 0, or the errno (EINVAL for a file that
// holds no log; file_not_regular for a FIFO or a device) with the reason in one line in reason
// (room bytes).
int open_log_file(log_file *destin, const char *path, char *reason, int room);

// Appends row to the log destin, in its version, in one write under the file's lock, synced
// (append_whole), beside any other run appending to the same file. 0 when written (or
// destin is not open); otherwise the errno, the file cut back to its last whole row and
// left open.
int write_log_row(log_file *destin, const log_row *row);

// Closes destin, if open; 0, or the errno of its close.
int close_log_file(log_file *destin);

// Opens a new log in the folder F4 saves into (files.folder, made when missing):
// dsoview-log-NNN.csv, the lowest number no file holds (created exclusively, never
// written over), its two header lines written and synced. 0 when open (or one was open
// already), otherwise the errno; nothing is left then.
int open_log(void);

// Appends row to the window's log, in one write, synced. 0 when written or no log is open;
// otherwise the errno, and the log is closed, cut back to its last whole row.
int append_log_row(const log_row *row);

// Closes the window's log; 0, or the errno of its close. The log is closed either way.
int close_log(void);

// No window's log open, as at start-up (start_panel calls it).
void start_log(void);

// Whether a log is open; its name as a notice shows it (the folder, when not the current
// one, and the file: "~/Documents/dsoview/dsoview-log-001.csv"), or after an open that
// failed for its folder, that folder ("" for any other failure); the rows of data in it.
bool log_open(void);
const char *log_name(void);
int log_rows(void);

// ---------------------------------------------------------------- the Measure menu

// The Measure menu (F9): shows the Measure table at once, measured afresh, then F1 Levels,
// F2 Timing, F6 Sine and F7 Pair choose the page, F3 switches the gate, F4 opens or closes
// the log, F5 shows the last curve's values, their Mean, Sigma, Min, Max in turn, F8 and F9
// change the graph's view (view_changes: F8 time, flat-top spectrum, Hann spectrum, time; F9
// the XY view and back to time), each printing the table again; F10 returns to the main
// menu, the table left on screen.
void measure_menu(void);

// The Measure menu's F8 and F9 (code 0x42, 0x43): the view its table of changes gives for
// the key from the view shown (F8: time, flat-top, Hann, time, and flat-top from XY; F9: XY
// from any other, time from XY), drawn at once (the time view with the cursor lines it
// had); nothing for another key.
void change_view_by_key(unsigned char code);

// The Measure menu's F4: opens a log when none is open ("Logging to dsoview-log-001.csv" or
// "Cannot log: " and the reason on row 41), else closes it ("Closed dsoview-log-001.csv: 37
// rows"); "LOG" on row 40 while one is open. A log opened starts every bank's statistics
// again.
void toggle_log(void);

// Appends bank's row (0 CH1 .. 5 REF4) to the window's log, if one is open: every new curve
// a change of banks names calls it. A write that fails stops the log: "Log stopped: " and
// the reason on row 41, which it gives; null when it raised no notice.
const char *log_fetched_curve(int bank);

// Closes the log, if one is open, as dsoview ends.
void end_log(void);
