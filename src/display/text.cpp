// text.cpp - the settings lines: time and volts per division of every valid bank, from row 34.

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
