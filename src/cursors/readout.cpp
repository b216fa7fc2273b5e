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
// rest of its row to the right.  A voltage whose sample the reply did not carry reads
// "   --- ".  Rows are printed over the old ones, each filled out with spaces to the
// width of the widest row the tables allow (columns 30 to 72), so none leaves a tail.
// The readout sets no colour: text comes out in the console's text colour.

#include <cmath>
#include <cstdio>

#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

static constexpr short heading_column = 33;
static constexpr short readout_column = 30;

// The heading: code 127 (drawn by the font as a small house) stands before the two
// headings whose columns hold differences.
static constexpr char heading[] =
    "\x7f"
    "time    volts     volts     "
    "\x7f"
    "volts";
static_assert(sizeof heading - 1 == 35, "columns 33 to 67");

// ---------------------------------------------------------------- numbers

// "%6.2f" of number, then unit: what snprintf writes, without its cost (one refresh prints
// 24 numbers).  A float times 100 is exact in a double (24 + 7 significant bits), so that
// product rounded to a whole number, to nearest with ties to even, is the float's exact
// value rounded to hundredths as printf rounds it.  Magnitudes of 1e13 and more,
// infinities and NaN are left to snprintf.
static void format_hundredths(float number, char unit, char out[cursor_units_size]) {
    const double hundredths = std::nearbyint(double(number) * 100.0);
    if (!(std::fabs(hundredths) < 1e15)) {
        std::snprintf(out, cursor_units_size, "%6.2f%c", double(number), unit);
        return;
    }
    char digits[16];  // lowest first, at least three: "0.05" is 5, 0, 0
    int count = 0;
    for (long long n = (long long)std::fabs(hundredths); n > 0 || count < 3; n /= 10) {
        digits[count++] = char('0' + n % 10);
    }
    // printf keeps the sign of a negative number that rounds to 0, and of -0.
    const bool negative = std::signbit(number);
    int at = 0;
    for (int pad = 6 - (int(negative) + count + 1); pad > 0; pad--) {
        out[at++] = ' ';
    }
    if (negative) {
        out[at++] = '-';
    }
    for (int i = count - 1; i >= 2; i--) {
        out[at++] = digits[i];
    }
    out[at++] = '.';
    out[at++] = digits[1];
    out[at++] = digits[0];
    out[at++] = unit;
    out[at] = 0;
}

// KEPT: A reading of exactly 0.1 prints "  0.10 ", the next float down "100.00m"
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
    format_hundredths(number, unit, out);
}

// KEPT: A wide readout number pushes its row to the right
void update_cursors_units(float number) {
    char text[cursor_units_size];
    format_cursor_units(number, text);
    print_text("%s", text);
}

// ---------------------------------------------------------------- one bank

// Where a voltage cannot be read (its sample lies past the last one the reply carried),
// the readout shows this in place of the number and its prefix, in the same seven columns.
static const char no_reading[] = "   --- ";
static_assert(sizeof no_reading - 1 == 7, "six characters of number and a prefix");

// The sample the readout takes for a cursor at position: the time axis's, sample position + 3.
static int sample_number(short position) {
    return sample_read_at(&time_view, position);
}

// The value 0..255 of that sample, whose two digits stand at wave_data offsets
// 2 * position + 6 and + 7, as the decoder read them.
// KEPT: The cursor readout reads 0.8 of the graticule, two samples left of the line
static double sample_at(const waveform *destin, short position) {
    // The cursor menu keeps positions within 0..500 (samples 3 to 503); the clamp only
    // keeps a stray position from reading past the samples a bank can hold.
    constexpr int last = wave_data_size / 2 - 1;
    int k = sample_number(position);
    k = k < 0 ? 0 : (k > last ? last : k);
    return sample_code(destin, k);
}

// True when the reply carried the sample the readout takes for a cursor at position.
// DESIGN: A trace ends at its last sample; the readout reads "   --- " past it
static bool sample_carried(const waveform *destin, short position) {
    return sample_number(position) >= 0 && sample_number(position) < destin->sample_count;
}

// A voltage with its prefix, or no_reading when it could not be read.
// DESIGN: A trace ends at its last sample; the readout reads "   --- " past it
static void print_reading(bool read, float volts) {
    if (read) {
        update_cursors_units(volts);
    } else {
        print_text("%s", no_reading);
    }
}

// KEPT: The cursor readout reads 0.8 of the graticule, two samples left of the line
// KEPT: A wide readout number pushes its row to the right
void do_cursor(waveform *destin) {
    float time_1 = position_seconds(&time_view, cursor_1.position, destin->seconds_number);
    float time_2 = position_seconds(&time_view, cursor_2.position, destin->seconds_number);
    update_cursors_units(time_2 - time_1);
    print_text("S  ");

    const bool read_1 = sample_carried(destin, cursor_1.position);
    float volt_1 = sample_volts(destin, sample_at(destin, cursor_1.position));
    print_reading(read_1, volt_1);
    print_text("V  ");

    const bool read_2 = sample_carried(destin, cursor_2.position);
    float volt_2 = sample_volts(destin, sample_at(destin, cursor_2.position));
    print_reading(read_2, volt_2);
    print_text("V  ");

    // A difference needs both voltages.
    print_reading(read_1 && read_2, volt_2 - volt_1);
    print_text("V  ");
}

// ---------------------------------------------------------------- all banks

// Columns of the widest row the decoder's tables allow, so that every row covers what any
// row before it left (a row is printed over the old one, never cleared):
//
//   time   20 S/div, the longest time base, over the whole cursor range of
//          500 positions (10 divisions): "200.00 " and "S  "                  7 + 3
//   volts  50 V/div, the largest scale, reaches -213.33 (a sample of 0 lies
//          128 counts below the zero line, at 30 counts a division): a number
//          of -100.00 or less takes 7 characters, "-213.33 " and "V  "         8 + 3
//   volts  the same at the other cursor                                       8 + 3
//   diff   -100.00 or less as well while both voltages are: samples 68 and 0
//          give -100.00, -213.33 and -113.33                                  8 + 3
//
// 43 columns, 30 to 72.  A row as wide as that is printed as it is; a narrower one is
// filled out with spaces to column 72.
static constexpr int readout_row_width = 7 + 3 + 8 + 3 + 8 + 3 + 8 + 3;

// What fills a row out: the last gap characters of it.
static constexpr char row_of_spaces[readout_row_width + 1] =
    "                                           ";
static_assert(sizeof row_of_spaces == readout_row_width + 1 &&
                  row_of_spaces[readout_row_width - 1] == ' ',
              "one space for each column of the widest row");

// DESIGN: Readout rows cover the widest row
void update_cursors(void) {
    take_table_rows(table_readout);
    set_text_position(readout_heading_row, heading_column);
    print_text("%s", heading);
    short row = first_settings_row;  // beside the first valid bank's settings line
    for (waveform *bank : banks) {
        if (bank->valid != 0) {
            set_text_position(row, readout_column);
            row++;
            wavebank = bank;
            do_cursor(wavebank);
            int gap = readout_column + readout_row_width - text_column;
            if (gap > 0) {
                print_text("%s", &row_of_spaces[readout_row_width - gap]);
            }
        }
    }
}
