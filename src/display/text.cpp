// text.cpp - the settings lines: time and volts per division of every valid bank, from row 34;
// and which table stands beside them.

#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

// One line format per bank, in bank order: label, seconds_verbose, volts_verbose.
// The labels and units differ from bank to bank ("Ch 1" beside "CH 2", ".div" in
// two of them); they stay exactly so, because prints and screenshots of dsoview are
// read and compared by these texts.
// KEPT: The settings lines spell their labels and units unevenly
static const char *const settings_format[bank_count] = {
    "Ch 1 %6s/Div %6s/div \n",  // chanel_1
    "CH 2 %6s/Div %6s.div \n",  // chanel_2
    "RF 1 %6s/Div %6s.div \n",  // ref_1
    "RF 2 %6s/Div %6s/div \n",  // ref_2
    "RF 3 %6s/Div %6s/div \n",  // ref_3
    "RF 4 %6s/Div %6s/div \n",  // ref_4
};

// DESIGN: The settings lines are written in their traces' colours
void update_text(void) {
    set_text_position(first_settings_row, 1);
    // Packed in bank order, one row per valid bank; each line is written in its
    // trace's colour, so the lines serve as the legend of the graph.
    for (int i = 0; i < bank_count; i++) {
        const waveform *bank = banks[i];
        if (bank->valid == 1) {
            set_text_colour(trace_colour[i]);
            print_text(settings_format[i], bank->seconds_verbose, bank->volts_verbose);
        }
    }
    show_bank_marks();
    // The cursor readout prints on these rows in the console colour and sets none.
    set_text_colour(default_text_colour);
}

// ---------------------------------------------------------------- the marks behind them
//
//   column 28   0xF7 (the screen's double tilde) while the bank holds a mean of 2 or more
//               curves
//   column 29   "!" while a sample the gate takes lies on code 0 or 255
//
// Each in the bank's colour. Both stand in the gap the tables leave, which their clears
// blank: the display keeps what each cell shows, so that it writes a mark again after a
// clear, and only a cell whose mark changed (a cursor step writes none).

static constexpr short average_mark_column = 28;
static constexpr short clip_mark_column = 29;
static constexpr unsigned char average_mark = 0xF7;

static struct {
    bank_clip_test clipped;  // the panel's test, or null: no clip mark
    // What the mark cells of rows 34 to 39 show: the character (' ' blank) and its colour.
    unsigned char shown[bank_count][2];
    signed char colour[bank_count][2];
} marks;

void test_clipping_with(bank_clip_test clipped) {
    marks.clipped = clipped;
}

// Forgets what the mark cells of row showed: a clear has blanked them.
static void marks_cleared(short row) {
    if (row >= first_settings_row && row < first_settings_row + bank_count) {
        for (int c = 0; c < 2; c++) {
            marks.shown[row - first_settings_row][c] = ' ';
            marks.colour[row - first_settings_row][c] = -1;
        }
    }
}

// Writes one mark cell when it is not showing character in colour already.
static void show_mark(int slot, int cell, unsigned char character, signed char colour) {
    if (marks.shown[slot][cell] == character &&
        (character == ' ' || marks.colour[slot][cell] == colour)) {
        return;
    }
    set_text_colour(colour);
    set_text_position(short(first_settings_row + slot),
                      cell == 0 ? average_mark_column : clip_mark_column);
    print_text("%c", character);
    marks.shown[slot][cell] = character;
    marks.colour[slot][cell] = colour;
}

// DESIGN: The marks of an average and of clipping stand in the settings row's gap
void show_bank_marks(void) {
    const short colour = text_colour_now();  // a table goes on in the colour it set
    int slot = 0;
    for (int i = 0; i < bank_count; i++) {
        const waveform *bank = banks[i];
        if (bank->valid != 1) {
            continue;
        }
        bool averaged = bank->average_count >= 2;
        bool clipped = marks.clipped != nullptr && marks.clipped(i);
        show_mark(slot, 0, averaged ? average_mark : ' ', trace_colour[i]);
        show_mark(slot, 1, clipped ? '!' : ' ', trace_colour[i]);
        slot++;
    }
    for (; slot < bank_count; slot++) {
        show_mark(slot, 0, ' ', default_text_colour);
        show_mark(slot, 1, ' ', default_text_colour);
    }
    set_text_colour(colour);
}

void start_bank_marks(void) {
    marks = {};
    for (short row = first_settings_row; row < first_settings_row + bank_count; row++) {
        marks_cleared(row);
    }
}

void bank_mark_rows_cleared(short first_row, short last_row) {
    for (short row = first_row; row <= last_row; row++) {
        marks_cleared(row);
    }
}

// ---------------------------------------------------------------- the table beside them
//
//   row 33      columns 1-80: the table's heading (the readout's from column 33, the
//               Measure table's words in columns 1 to 28 and its heading from column 30)
//   rows 34-39  from column 28, after the gap behind the settings lines: its rows
//
// Before one table is printed where the other stood, the other is cleared.

static constexpr short table_clear_column = 28;  // the gap after the settings lines
static constexpr short last_table_row = first_settings_row + bank_count - 1;

static signed char table_shown = table_none;

signed char table_on_screen(void) {
    return table_shown;
}

void clear_tables(void) {
    set_text_position(readout_heading_row, 1);
    print_text("%*s", text_grid_columns, "");
    for (short row = first_settings_row; row <= last_table_row; row++) {
        set_text_position(row, table_clear_column);
        print_text("%*s", text_grid_columns - table_clear_column + 1, "");
        marks_cleared(row);
    }
    show_bank_marks();
}

void clear_table_row(short row) {
    set_text_position(row, table_clear_column);
    print_text("%*s", text_grid_columns - table_clear_column + 1, "");
    marks_cleared(row);
    show_bank_marks();
}

void take_table_rows(signed char kind) {
    if (table_shown != kind && table_shown != table_none) {
        clear_tables();
    }
    table_shown = kind;
    show_bank_marks();  // the gate's samples may have moved with the cursors
}

void start_tables(void) {
    table_shown = table_none;
}
