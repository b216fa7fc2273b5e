// spectrum_view.cpp - the spectrum views: each bank's amplitude spectrum over the graticule,
// through the flat-top window or the Hann window, and the scale line that says its scales.
//
//   row 9 (the top frame line)   top: the smallest multiple of 10 dBV at or above the
//                                highest bin shown; 10 dB a division (30 rows) below it
//   row 249 (the bottom line)    top - 80 dB, and every lower level
//   column 7 .. 507              0 Hz .. half the sample rate (50 samples a division over
//                                the first shown bank's time base), 10 divisions
//
// A bank's bins are joined by a line in its colour: bin k of a spectrum of n samples
// stands in column 7 + 1000 k / n, rounded, with its level's row, and the columns between
// two bins take the rows of the straight line between them. Banks of another time base
// than the first shown bank, or whose volts or time base are not known, are left out and
// named on the scale line.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "instrument/instrument.h"
#include "measure/measure.h"
#include "platform/platform.h"
#include "store/store.h"

constexpr int most_bins = trace_samples / 2 + 1;
constexpr int view_columns = graticule_right - graticule_left + 1;  // 501
constexpr double rows_per_db = graticule_division_height / 10.0;    // 10 dB a division
constexpr double db_shown = 8 * 10.0;                               // 8 divisions

static const char *const window_names[] = {"flat-top", "Hann"};  // by spectrum_window

// What the last draw found, for the scale line after it.
static struct {
    spectrum_window window;
    int shown;               // mask of the banks drawn
    int left_out;            // mask of the banks with a curve left out
    double top_dbv;          // the top line's level
    double hz_per_division;  // of the first shown bank's time base
    double levels[bank_count][most_bins];
    int bins[bank_count];     // 0: the bank draws nothing
    int samples[bank_count];  // the samples its spectrum is of
} view;

// Whether bank's levels and frequencies can be drawn: both its scales are known.
static bool scales_known(const waveform *bank) {
    return exact_volts_per_division(bank) > 0 && exact_seconds_per_division(bank) > 0;
}

// The banks to draw and their spectra: view.shown, view.left_out, the levels and the top.
// DESIGN: A spectrum view shows the banks of one time base, its scale line cut at column 72
static void take_spectra(spectrum_window window) {
    view.window = window;
    view.shown = view.left_out = 0;
    view.hz_per_division = 0;
    double seconds_per_division = 0;
    double highest = -HUGE_VAL;
    for (int i = 0; i < bank_count; i++) {
        const waveform *bank = banks[i];
        view.bins[i] = 0;
        if (bank->valid != 1) {
            continue;
        }
        if (!scales_known(bank) ||
            (view.shown != 0 && exact_seconds_per_division(bank) != seconds_per_division)) {
            view.left_out |= bank_bit(i);
            continue;
        }
        if (view.shown == 0) {
            seconds_per_division = exact_seconds_per_division(bank);
            // Half the sample rate over the graticule's 10 divisions.
            view.hz_per_division = samples_per_division / (20 * seconds_per_division);
        }
        view.shown |= bank_bit(i);
        int first = 0, last = 0;
        view_samples(curve_samples(bank), &first, &last);
        view.samples[i] = first < 0 ? 0 : last - first + 1;
        view.bins[i] = bank_spectrum(bank, first, view.samples[i], window, view.levels[i]);
        for (int k = 0; k < view.bins[i]; k++) {
            highest = view.levels[i][k] > highest ? view.levels[i][k] : highest;
        }
    }
    view.top_dbv = highest > -HUGE_VAL ? 10 * std::ceil(highest / 10) : 0;
}

// The row of a level: the top line's row for the top, 30 rows a division lower for each 10
// dB below it, the bottom line's for every level below the graticule.
static double row_of_level(double dbv) {
    const double below = view.top_dbv - dbv;
    return graticule_top + (below < db_shown ? below : db_shown) * rows_per_db;
}

// Draws the spectrum of bins levels of n samples, in the current colour.
static void draw_spectrum(const double *levels, int bins, int n) {
    short rows[view_columns];
    int last_column = 0;  // the column of the bin before, from the left frame line
    double last_row = row_of_level(levels[0]);
    rows[0] = short(std::lround(last_row));
    for (int k = 1; k < bins; k++) {
        const int column = int(std::lround(1000.0 * k / n));
        const double row = row_of_level(levels[k]);
        for (int c = last_column + 1; c <= column; c++) {
            const double t = double(c - last_column) / (column - last_column);
            rows[c] = short(std::lround(last_row + t * (row - last_row)));
        }
        if (column > last_column) {
            last_column = column;
            last_row = row;
        }
    }
    draw_trace(graticule_left, rows, last_column + 1);
}

static void draw_spectra(spectrum_window window) {
    take_spectra(window);
    // Later banks are drawn over earlier ones, as in the time view.
    for (int i = 0; i < bank_count; i++) {
        if (view.bins[i] > 0) {
            set_colour(trace_colour[i]);
            draw_spectrum(view.levels[i], view.bins[i], view.samples[i]);
        }
    }
}

void draw_flat_top_view(void) {
    draw_spectra(window_flat_top);
}

void draw_hann_view(void) {
    draw_spectra(window_hann);
}

// ---------------------------------------------------------------- the scale line

// "250 Hz", "2.50 kHz": three significant digits, an SI prefix, a space before the unit.
static void frequency_text(double hz, char *destin, int room) {
    const measure_value value = {hz, true};
    char cell[measure_cell_size];
    measure_cell(&value, false, cell);  // "  250  ", "  2.50k ": five columns, the prefix
    const char *digits = cell;
    while (*digits == ' ') {
        digits++;
    }
    const char prefix[2] = {cell[5], 0};
    std::snprintf(destin, size_t(room), "%.*s %sHz", int(cell + 5 - digits), digits,
                  prefix[0] == ' ' ? "" : prefix);
}

// The view's name and scales, the fields apart by gap: the length written into line.
static int scale_text(const char *gap, char line[2 * scale_line_width]) {
    if (view.shown == 0) {
        return std::snprintf(line, 2 * scale_line_width, "Spectrum %s", window_names[view.window]);
    }
    char per_division[24];
    frequency_text(view.hz_per_division, per_division, int(sizeof per_division));
    return std::snprintf(line, 2 * scale_line_width, "Spectrum %s%s%s/div%s10 dB/div%stop %+d dBV",
                         window_names[view.window], gap, per_division, gap, gap, int(view.top_dbv));
}

// The scale, then the banks left out, as room allows. Every bank shown: the scale with two
// spaces between its fields. A bank left out: "  not shown:" and the names after it; where
// they do not all fit after that scale, the fields go one space apart, and as many whole
// names follow as fit. What still passes column 72 is cut there.
// DESIGN: A spectrum view shows the banks of one time base, its scale line cut at column 72
void spectrum_scale_line(char text[scale_line_width + 1]) {
    static const char heading[] = "  not shown:";
    char line[2 * scale_line_width] = "";
    int length = scale_text("  ", line);
    if (view.left_out != 0) {
        int names = 0;  // " CH1 REF2": the columns the names take
        for (int i = 0; i < bank_count; i++) {
            if (view.left_out & bank_bit(i)) {
                names += 1 + int(std::strlen(bank_table[i].file_name));
            }
        }
        if (length + int(sizeof heading - 1) + names > scale_line_width) {
            length = scale_text(" ", line);
        }
        length += std::snprintf(line + length, sizeof line - size_t(length), "%s", heading);
        for (int i = 0; i < bank_count; i++) {
            const char *name = bank_table[i].file_name;
            if ((view.left_out & bank_bit(i)) == 0) {
                continue;
            }
            if (length + 1 + int(std::strlen(name)) > scale_line_width) {
                break;  // the names in bank order, none past the line's end
            }
            length += std::snprintf(line + length, sizeof line - size_t(length), " %s", name);
        }
    }
    std::snprintf(text, scale_line_width + 1, "%s", line);
}
