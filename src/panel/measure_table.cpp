// measure_table.cpp - the Measure table beside the settings lines, and which table (it or the
// cursor readout) is printed again after a bank changed.
//
//   row 33   columns 1-28: what is measured    from column 30: the page's heading
//   rows 34.. from column 30, one row per valid bank in bank order, seven cells of 7:
//
//   Levels  " Max V  Min V PkPk V Mean V  RMS V  Top V Base V "
//   Timing  "  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % "
//   Sine    "  f Hz Ampl V Offs V Phase°  SINAD ENOB b  THD % "   (° the screen's 0xF8)
//
// The readout (cursors/readout.cpp) takes the same rows from column 30 and its heading from
// column 33. The display keeps which of the two stands there (take_table_rows), and clears
// the other's rows before one is printed where the other stood.

#include "cursors/cursors.h"
#include "display/display.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"

static constexpr short table_column = 30;
static constexpr short last_table_row = first_settings_row + bank_count - 1;

// clang-format off
struct measure_page {
    const char *heading;                   // 49 characters, columns 30 to 78
    measure_item items[7];                 // the value of each cell, left to right
    // Writes a bank's row of seven cells, for a page not of measure_bank's values; null: the
    // items' cells.
    void (*row)(const waveform *bank, char line[7 * (measure_cell_size - 1) + 1]);
};

static void sine_row(const waveform *bank, char line[7 * (measure_cell_size - 1) + 1]);

static const measure_page pages[] = {
    {" Max V  Min V PkPk V Mean V  RMS V  Top V Base V ",
     {measure_max, measure_min, measure_pk_pk, measure_mean, measure_rms, measure_top,
      measure_base}, nullptr},
    {"  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % ",
     {measure_frequency, measure_period, measure_rise, measure_fall, measure_pos_width,
      measure_neg_width, measure_duty}, nullptr},
    {"  f Hz Ampl V Offs V Phase\xF8  SINAD ENOB b  THD % ", {}, sine_row},
};
// clang-format on
static_assert(sizeof pages / sizeof pages[0] == page_count, "a page for each number");

static const char *const gate_words[] = {
    "Measured: whole record      ",  // columns 1 to 28
    "Measured: between cursors   ",
};

static_assert(sizeof " Max V  Min V PkPk V Mean V  RMS V  Top V Base V " == 50 &&
                  sizeof "  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % " == 50 &&
                  sizeof "  f Hz Ampl V Offs V Phase\xF8  SINAD ENOB b  THD % " == 50 &&
                  sine_row_size == 50,
              "seven cells of seven columns");
static_assert(sizeof "Measured: between cursors   " == 29, "columns 1 to 28");

// What the Measure menu chose.
static struct {
    signed char page;  // page_levels, page_timing or page_sine
    signed char gate;  // gate_whole_record or gate_between_cursors
} tables;

signed char measure_page_chosen(void) {
    return tables.page;
}

signed char measure_gate_chosen(void) {
    return tables.gate;
}

void choose_measure_page(signed char page) {
    tables.page = page >= 0 && page < page_count ? page : page_levels;
}

void choose_measure_gate(signed char gate) {
    tables.gate = gate == gate_between_cursors ? gate_between_cursors : gate_whole_record;
}

// The samples the gate chosen takes of bank, where the cursors stand now: what the spectrum
// views draw.
static void gated_samples(const waveform *bank, int *first, int *last) {
    gate_samples(tables.gate, cursor_1.position, cursor_2.position, curve_samples(bank), first,
                 last);
}

void start_measure_table(void) {
    tables = {page_levels, gate_whole_record};
    gate_views_with(gated_samples);
}

// ---------------------------------------------------------------- the Measure table

void measure_with_gate(const waveform *bank, measurement *destin) {
    measure_bank(bank, tables.gate, cursor_1.position, cursor_2.position, destin);
}

// The Sine page's row: the sine fit of the gate's samples.
static void sine_row(const waveform *bank, char line[7 * (measure_cell_size - 1) + 1]) {
    sine_figures figures;
    measure_bank_sine(bank, tables.gate, cursor_1.position, cursor_2.position, &figures);
    sine_row_text(&figures, line);
}

void print_measure_table(void) {
    take_table_rows(table_measure);
    const measure_page &page = pages[tables.page];
    set_text_position(readout_heading_row, 1);
    print_text("%s", gate_words[tables.gate]);
    set_text_position(readout_heading_row, table_column);
    print_text("%s", page.heading);
    short row = first_settings_row;
    for (const waveform *bank : banks) {
        if (bank->valid == 0) {
            continue;
        }
        char line[7 * (measure_cell_size - 1) + 1];
        if (page.row != nullptr) {
            page.row(bank, line);
        } else {
            measurement m;
            measure_with_gate(bank, &m);
            for (int i = 0; i < 7; i++) {
                measure_cell(&m.values[page.items[i]], page.items[i] == measure_duty,
                             &line[i * (measure_cell_size - 1)]);
            }
        }
        set_text_position(row, table_column);
        print_text("%s", line);
        row++;
    }
    // Rows a bank no longer fills: an erase closed the rows up.
    for (; row <= last_table_row; row++) {
        clear_table_row(row);
    }
}

// ---------------------------------------------------------------- after a bank changed

// KEPT: A graph redraw cuts the top pixel row off the readout heading
// DESIGN: The table beside the settings lines follows every change of a bank
void refresh_tables(void) {
    if (table_on_screen() == table_none) {
        return;
    }
    bool any = false;
    for (const waveform *bank : banks) {
        any = any || bank->valid != 0;
    }
    if (!any) {
        clear_tables();  // an erase that leaves no bank takes the table, heading and all
        return;
    }
    // The graph's redraw took the lines away, and its last pixel row the top of row 33:
    // the lines go back first, the table over row 33 after them.
    restore_cursor_lines();
    if (table_on_screen() == table_readout) {
        update_cursors();
    } else {
        print_measure_table();
    }
}
