// display.h - the waveform display: graticule, traces, settings lines, screen print, and the
// menu bar and notice row below them.
#pragma once

#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- text rows

// The text rows below the graph, counted from 1 as set_text_position takes them.
constexpr short readout_heading_row = 33;  // the cursor readout's heading, from column 33
constexpr short first_settings_row = 34;   // first valid bank's settings line and readout
constexpr short comment_row = 40;          // the comment line, and the one-line editors
constexpr short notice_row = 41;           // one-line notices ("No reply from oscilloscope")
constexpr short menu_key_row = 42;         // the menu bar's key names
constexpr short menu_label_row = 43;       // the menu bar's labels

// ---------------------------------------------------------------- graph

// The graph viewport, screen pixels, both corners included.
constexpr short graph_left = 70;
constexpr short graph_top = 0;
constexpr short graph_right = 582;
constexpr short graph_bottom = 256;

// The graticule in view coordinates of the graph viewport: its frame lines, 10 divisions of
// 50 columns across and 8 of 30 rows down, and its centre lines. Every view draws over it.
constexpr short graticule_left = 7;
constexpr short graticule_top = 9;
constexpr short graticule_right = 507;
constexpr short graticule_bottom = 249;
constexpr short graticule_division_width = 50;
constexpr short graticule_division_height = 30;
constexpr short graticule_centre_column = 257;
constexpr short graticule_centre_row = 129;
static_assert(graticule_right == graticule_left + 10 * graticule_division_width &&
              graticule_bottom == graticule_top + 8 * graticule_division_height &&
              graticule_centre_column == graticule_left + 5 * graticule_division_width &&
              graticule_centre_row == graticule_top + 4 * graticule_division_height);

// Trace colour of each bank, in bank order.
extern const signed char trace_colour[bank_count];

// Counts the graph redraws since start_display; a cursor line saved before the latest one
// is gone from the screen.
extern unsigned long graph_redraws;

// Sets the graph viewport as start-up does.
void set_graph_viewport(void);

// Starts the screen: 640 x 350 in 16 colours, cleared, 43 text rows, the graph viewport
// showing the time view over the whole record, no notice, no graph redraw counted, no kept
// graticule image or print notice, no table beside the settings lines, no follower of bank changes,
// and the full graticule drawn.
void start_display(void);

// Graticule form: 1 the full grid, 0 the frame with centre ticks; the main menu's F1 switches it.
extern signed char full_grid;

// Draws the graticule in the form full_grid selects into the graph viewport.
void display_grid(void);

// Leaves the graph viewport as clear_viewport and display_grid leave it, from an image of
// the graticule's form drawn once by them and kept.
void put_grid_image(void);

// Forgets the kept images of the graticule, so that the next put_grid_image draws its form
// afresh (start_display calls it).
void forget_grid_images(void);

// Clears the graph viewport, draws the graticule and the view shown over it (the time
// view: the trace of every valid bank), and its scale line when it has one.
void update_graph(void);

// ---------------------------------------------------------------- the views

// What the graph viewport shows, one at a time: the redraw switches on the kind.
constexpr signed char view_time = 0;      // the traces over time, on the time axis
constexpr signed char view_xy = 1;        // CH 1 across against CH 2 up, sample by sample
constexpr signed char view_flat_top = 2;  // each bank's amplitude spectrum, flat-top window
constexpr signed char view_hann = 3;      // each bank's amplitude spectrum, Hann window
constexpr int graph_view_count = 4;

// Where a view's scale line stands: text row 1, columns 10 to 72, inside the viewport above
// the top frame line (which the graticule draws on view row 9).
constexpr short scale_line_row = 1;
constexpr short scale_line_first_column = 10;
constexpr short scale_line_last_column = 72;
constexpr int scale_line_width = scale_line_last_column - scale_line_first_column + 1;

// One view of the graph.
struct graph_view {
    signed char kind;  // view_time ...
    // Draws the view into the cleared viewport over the graticule.
    void (*draw)(void);
    // The time axis its curves stand on, where the cursor lines are drawn and read; null
    // for a view that is not over time.
    const time_axis *axis;
    // Writes its scale line, at most scale_line_width characters, into text; null for a
    // view without one (the time view writes nothing there).
    void (*scale_line)(char text[scale_line_width + 1]);
};

// The view shown: the time view at start-up.
const graph_view *graph_view_shown(void);

// Makes kind the view the next update_graph draws (an unknown kind: the time view).
void show_graph_view(signed char kind);

// Prints text on the scale line in the console's text colour, cut or filled with spaces to
// its 63 columns.
void show_scale_line(const char *text);

// How the views drawn over the gate (the XY view) pick a record's samples: the first and the
// last of count samples, both -1 when none.
typedef void (*view_gate)(int count, int *first, int *last);

// Makes gate the one those views draw over (the panel's Measure gate, from its start); null
// (as start_display leaves it): the whole record.
void gate_views_by(view_gate gate);

// The samples of a record of count samples the views drawn over the gate draw.
void view_samples(int count, int *first, int *last);

// The XY view: CH 1's sample k across against CH 2's sample k up, over the samples the gate
// picks of the shorter count of both, joined in order by lines in CH 2's colour and clipped
// at the graticule's edge; 30 codes a division both ways (a division per V/div of the
// readout's volts), code 128 of each at the graticule's centre. With CH 1 or CH 2 empty, or
// at two time bases, the graticule alone.
void draw_xy_view(void);

// The XY view's scale line: "XY  x CH 1  1.0 V/div  y CH 2  2.0 V/div", or "XY needs CH 1
// and CH 2 at one time base" when it draws nothing.
void xy_scale_line(char text[scale_line_width + 1]);

// The spectrum views (spectrum_view.cpp): each bank with a curve of the first shown bank's
// time base, the amplitude spectrum of the samples the gate picks in dBV over the graticule
// (0 Hz at its left edge, half the sample rate at its right, 10 dB a division from a top at
// the smallest multiple of 10 dBV at or above the highest bin shown, lower levels on the
// bottom line); and the scale line each draw leaves for update_graph ("Spectrum flat-top
// 250 Hz/div  10 dB/div  top +10 dBV", "  not shown: REF2" after it as room allows).
void draw_flat_top_view(void);
void draw_hann_view(void);
void spectrum_scale_line(char text[scale_line_width + 1]);

// Draws destin's samples as a polyline in the current drawing colour, one column each from
// column 1: its first sample_count of them, at most 512; a lone sample is one pixel.
void draw_curve(waveform *destin);

// Prints the settings line of every valid bank from text row 34, and the marks behind it.
void update_text(void);

// ---------------------------------------------------------------- the marks behind them

// Whether bank i's samples that the gate takes include code 0 or 255 (for an average: a
// sample at which any curve averaged had one): the panel's test, which knows the gate.
typedef bool (*bank_clip_test)(int bank);

// Makes clipped the test the clip mark asks (null: no clip mark, as at start-up).
void test_clipping_with(bank_clip_test clipped);

// Shows in each valid bank's settings row, in the bank's colour, column 28's 0xF7 while it
// holds a mean of 2 or more curves and column 29's "!" while the clip test says clipped,
// blanks where neither holds; writes only the cells that change. update_text, the table
// clears and take_table_rows call it.
void show_bank_marks(void);

// Notes that rows first_row to last_row were blanked from column 28 on, mark cells and all,
// so that show_bank_marks writes their marks again.
void bank_mark_rows_cleared(short first_row, short last_row);

// No mark shown and no clip test, as at start-up (start_display calls it).
void start_bank_marks(void);

// ---------------------------------------------------------------- a change of banks

// What changed the banks a banks_changed names.
enum bank_change : signed char {
    change_new_curve,  // a fetch brought each a new curve: the log gets its row
    change_loaded,     // a file's curves replaced them
    change_erased,     // they were emptied: the settings lines close up
    change_mean,       // each holds the mean so far of curves being averaged: drawn as a
                       // new curve is, but no log row (the average's end brings one)
};

// The bit of bank i (0 CH1 .. 5 REF4) in a mask of banks, and the mask of all six.
constexpr int bank_bit(int i) {
    return 1 << i;
}
constexpr int all_banks_mask = (1 << bank_count) - 1;

// What a layer above the display draws or writes after a change of banks: called by
// banks_changed with the banks changed and the kind, once the graph and the settings lines
// are drawn again; gives the text of a notice it raised on row 41, or null.
typedef const char *(*bank_change_follower)(int mask, bank_change kind);

// Adds follower to those banks_changed calls, after those added before it (once each; a
// start-up adds them, at most eight).
void follow_bank_changes(bank_change_follower follower);

// No followers, as at start-up (start_display calls it).
void start_bank_changes(void);

// Draws again what depends on the banks after those of mask changed by kind: the rows
// below the graph cleared first after an erase, the graph in the view shown, the settings
// lines, then each follower in turn (the log's row of each new curve, the table beside the
// settings lines with the cursor lines). The one redraw after every fetch, load and erase,
// whoever made it. Gives the notice a follower raised ("Log stopped: ..."), "" when none.
const char *banks_changed(int mask, bank_change kind);

// ---------------------------------------------------------------- the table beside them

// The table beside the settings lines: none yet, the cursor readout (cursors/) or the
// Measure table (panel/). Each takes the rows with take_table_rows before it prints.
constexpr signed char table_none = 0;
constexpr signed char table_readout = 1;
constexpr signed char table_measure = 2;

// The table on the screen now (table_none at start-up).
signed char table_on_screen(void);

// Makes kind the table on the screen, clearing the other's rows first if it stood there.
void take_table_rows(signed char kind);

// Clears both tables' rows: row 33 from column 1, rows 34 to 39 from column 28.
void clear_tables(void);

// Clears one of rows 34 to 39 from column 28 to 80: a row no bank fills any more.
void clear_table_row(short row);

// No table on the screen, as at start-up (start_display calls it).
void start_tables(void);

// Prints the whole screen on the printer as ESC/P bit-image bands and a form feed;
// a printer that does not take the stream gets "Printer not ready" on the notice row.
void print_screen(void);

// Bytes of one screen print: 47 bands of header, 640 column bytes and trailer, then a form feed.
constexpr int print_stream_size = 47 * (4 + 640 + 4) + 1;

// The stream of the latest screen print, as build_print_stream leaves it.
extern unsigned char print_stream[print_stream_size];

// Reads the whole screen into print_stream, then sets the graph viewport again.
void build_print_stream(void);

// Forgets the notice the last print raised, so the next print clears none (start_display
// calls it).
void forget_print_notice(void);

// ---------------------------------------------------------------- menu bar and notices

// Menu numbers of fun_key_menu.
constexpr short menu_main = 1;
constexpr short menu_source = 2;
constexpr short menu_cursor = 3;
constexpr short menu_editor = 4;   // a one-line editor on row 40: Enter "OK", Esc "Cancel"
constexpr short menu_erase = 5;    // F8 "Erase": the source menu's banks, F7 "All"
constexpr short menu_measure = 6;  // F9 "Measure": Levels, Timing, Gate, Log, Sine, Spectrum

// Prints the two-row menu bar of menu 1 to 6 on rows 42 and 43 (a new menu is one more row
// of menu_bar.cpp's table); another number prints the function-key names and leaves row 43
// as it is.
void fun_key_menu(short menu);

// ---------------------------------------------------------------- menus as records
//
// A menu is a record: the bar it shows, its keys with what each does, and how it reads
// them.  The records live beside their commands (the main menu in shell/, the source menu
// in link/, the cursor menu in cursors/, the Erase menu in files/, the Measure menu in
// panel/); run_menu runs any of them.

// One key of a menu.
struct menu_key {
    unsigned char code;                // the code read_key gives for it: a function key's
                                       // second byte, F1 0x3B ... F10 0x44
    void (*act)(const menu_key *key);  // what it does; null: it leaves the menu
    short value;                       // what act works with: a bank, a selection, a step
    short bound;                       // a second value, where act needs one
};

struct menu {
    short number;          // the bar it shows on rows 42 and 43 (fun_key_menu)
    const menu_key *keys;  // its keys; a code without one does nothing
    int key_count;
    // Waits for the next key and gives its code: read_function_key for a menu of function
    // keys, or the menu's own reading of the key bytes.
    unsigned char (*read_key)(void);
    signed char repeats;        // 1: keys are taken until one leaves; 0: one key, then back
    signed char bar_every_key;  // 1: the bar is shown again before every key after the first
    void (*after_key)(void);    // called after every key that did not leave, or null
    // What each bank's key (bank_table's funkey, F1 to F6) does with the bank's index when
    // keys has no key of that code, or null: the source and Erase menus' bank keys.
    void (*bank_act)(int bank);
};

// Shows destin's bar, then takes keys as destin says: each key's act (or bank_act), then
// after_key.
void run_menu(const menu *destin);

// The key of destin whose code is code, or null.
const menu_key *menu_key_of(const menu *destin, unsigned char code);

// Waits for a function key and gives its second byte: plain keys, and both bytes of an
// 0xE0 key, are passed over (the key loop reads on until a 0 byte, then takes the next).
unsigned char read_function_key(void);

// Characters of the notice row a notice covers: the whole row, so that a long notice (a
// device path, the reason a file could not be written) fits and covers any before it.
constexpr int notice_width = 80;

// Shows text on the notice row from column 1, covering any older notice; "" clears it.
void show_notice(const char *text);

// show_notice, writing only the cells from the first to the last that differ from the notice
// shown (so that the host presents only those): for a notice that changes a little at a time.
// True when text is not the notice shown before.
bool show_notice_changes(const char *text);

// True while the notice row shows no notice.
bool notice_row_clear(void);
// The text of notice fitted to the notice row: when it is too long, the middle of its
// longest path gives way to "..." first (each path keeps at least 9 characters), and only
// then is the end cut; control characters show as "?".
void fit_long_notice(const long_notice *notice, char out[notice_width + 1]);

// Shows notice on the notice row, fitted by fit_long_notice.
void show_long_notice(const long_notice *notice);

// The notice the notice row shows, as show_notice last wrote it; "" when none.
extern char notice_shown[notice_width + 1];

// Colour of the comment on row 40: white.
constexpr short comment_colour = 15;

// Shows the comment on row 40 from column 1 in comment_colour, blanking the rest of the row
// but for the log's mark, which it shows again.
void show_comment(void);

// Where "LOG" stands on row 40 while a measurement log is open: columns 78 to 80, past the
// comment's 70 characters.
constexpr short log_mark_column = 78;

// Whether the mark is shown: row 40 ends in "LOG"; not at start-up.
extern bool log_mark_shown;

// Shows "LOG" in columns 78 to 80 of row 40 when open, blanks them otherwise.
void show_log_mark(bool open);
