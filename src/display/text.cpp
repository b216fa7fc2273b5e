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
    // The cursor readout prints on these rows in the console colour and sets none.
    set_text_colour(default_text_colour);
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
        clear_table_row(row);
    }
}

void clear_table_row(short row) {
    set_text_position(row, table_clear_column);
    print_text("%*s", text_grid_columns - table_clear_column + 1, "");
}

void take_table_rows(signed char kind) {
    if (table_shown != kind && table_shown != table_none) {
        clear_tables();
    }
    table_shown = kind;
}

void start_tables(void) {
    table_shown = table_none;
}
