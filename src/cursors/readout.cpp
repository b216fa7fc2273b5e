// readout.cpp - the cursor readout: time between the cursors and the voltage of every
// valid bank at each of them, beside that bank's settings line.
//
//   row 33, from column 33:  \x7f"time    volts     volts     "\x7f"volts"
//   rows 34.., column 30:    one row per valid bank, in bank order
//
//   columns  30-36  37-39  40-46  47-49  50-56  57-59  60-66  67-69
//            t2-t1  "S  "  v1     "V  "  v2     "V  "  v2-v1  "V  "
//
// Each number takes six characters and a metric prefix; a wider number pushes the
// rest of its row to the right.  Rows are printed over the old ones, never cleared.
// The readout sets no colour: text comes out in the console's text colour.

#include <cstdio>

#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

static constexpr short heading_column = 33;
static constexpr short readout_column = 30;

static constexpr char difference_sign = 127;  // drawn by the font as a small house

static constexpr float positions_per_division = 50;  // cursor pixels per time division

// ---------------------------------------------------------------- numbers

void format_cursor_units(float number, char out[cursor_units_size]) {
    char unit = ' ';
    bool minus = false;
    if (number < 0) {
        number = number * -1;
        minus = true;
    }
    // Each test sees what the one before left.  The constant is the double 0.1, so the
    // float 0.1f (a little above it) is not scaled and prints as "  0.10 ".
    if (number < 0.1) {
        number = number * 1000;
        unit = 'm';
    }
    if (number < 0.1) {
        number = number * 1000;
        unit = 'u';
    }
    if (number < 0.1) {
        number = number * 1000;
        unit = 'n';
    }
    if (number < 0.1) {
        number = number * 1000;
        unit = 'p';
    }
    if (minus) {
        number = number * -1;
    }
    std::snprintf(out, cursor_units_size, "%6.2f%c", double(number), unit);
}

void update_cursors_units(float number) {
    char text[cursor_units_size];
    format_cursor_units(number, text);
    print_text("%s", text);
}

// ---------------------------------------------------------------- one bank

// The value 0..255 of the sample the readout takes for a cursor at position: sample
// position + 3, whose two digits stand at wave_data offsets 2 * position + 6 and + 7.
static short sample_at(const waveform *destin, short position) {
    // The cursor menu keeps positions within 0..500 (offsets 6 to 1007); the clamp only
    // keeps a stray position from reading outside wave_data.
    int first = 2 * position + 6;
    if (first < 0 || first > wave_data_size - 2) {
        first = first < 0 ? 0 : wave_data_size - 2;
    }
    char volts[2] = {destin->wave_data[first], destin->wave_data[first + 1]};
    return hex_to_int(volts);
}

void do_cursor(waveform *destin) {
    float time_1 = float(cursor_1.position) / positions_per_division * destin->seconds_number;
    float time_2 = float(cursor_2.position) / positions_per_division * destin->seconds_number;
    update_cursors_units(time_2 - time_1);
    print_text("S  ");

    float volt_1 = sample_volts(destin, sample_at(destin, cursor_1.position));
    update_cursors_units(volt_1);
    print_text("V  ");

    float volt_2 = sample_volts(destin, sample_at(destin, cursor_2.position));
    update_cursors_units(volt_2);
    print_text("V  ");

    update_cursors_units(volt_2 - volt_1);
    print_text("V  ");
}

// ---------------------------------------------------------------- all banks

void update_cursors(void) {
    set_text_position(readout_heading_row, heading_column);
    print_text("%ctime    volts     volts     %cvolts", difference_sign, difference_sign);
    short row = first_settings_row;  // beside the first valid bank's settings line
    for (waveform *bank : banks) {
        if (bank->valid != 0) {
            set_text_position(row, readout_column);
            row++;
            wavebank = bank;
            do_cursor(wavebank);
        }
    }
}
