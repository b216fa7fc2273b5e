// measure_table.cpp - the Measure table beside the settings lines, and which table (it or the
// cursor readout) is printed again after a bank changed.
//
//   row 33   columns 1-28: what is measured    from column 30: the page's heading
//   rows 34.. from column 30, one row per valid bank in bank order, seven cells of 7:
//
//   Levels  " Max V  Min V PkPk V Mean V  RMS V  Top V Base V "
//   Timing  "  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % "
//   Sine    "  f Hz Ampl V Offs V Phase°  SINAD ENOB b  THD % "  (°: the screen's 0xF8)
//   Pair    " Dly s Phase°   Gain     dB  Lag s   Corr        "
//
// The Pair page measures every bank against the reference bank (reference_bank), whose own
// row reads "   ref " and is blank after it.
//
// The readout (cursors/readout.cpp) takes the same rows from column 30 and its heading from
// column 33. The display keeps which of the two stands there (take_table_rows), and clears
// the other's rows before one is printed where the other stood.

#include <cstring>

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
};

static const measure_page pages[] = {
    {" Max V  Min V PkPk V Mean V  RMS V  Top V Base V ",
     {measure_max, measure_min, measure_pk_pk, measure_mean, measure_rms, measure_top,
      measure_base}},
    {"  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % ",
     {measure_frequency, measure_period, measure_rise, measure_fall, measure_pos_width,
      measure_neg_width, measure_duty}},
};
// clang-format on

// The Sine page: the sine fit of each bank.
static const char sine_heading[] = "  f Hz Ampl V Offs V Phase\xF8  SINAD ENOB b  THD % ";

// The Pair page: six cells and a blank seventh, so that no cell of an earlier page stays.
static const char pair_heading[] = " Dly s Phase\xF8   Gain     dB  Lag s   Corr        ";
static const char reference_row[] = "   ref                                           ";

// A row of any page: seven cells and a NUL.
static constexpr int table_row_size = 7 * (measure_cell_size - 1) + 1;
static_assert(sizeof pair_heading == table_row_size && sizeof reference_row == table_row_size &&
                  pair_row_size == table_row_size && sizeof sine_heading == table_row_size &&
                  sine_row_size == table_row_size,
              "seven cells of seven columns");

static const char *const gate_words[] = {
    "Measured: whole record      ",  // columns 1 to 28
    "Measured: between cursors   ",
};

static_assert(sizeof " Max V  Min V PkPk V Mean V  RMS V  Top V Base V " == 50 &&
                  sizeof "  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % " == 50,
              "seven cells of seven columns");
static_assert(sizeof "Measured: between cursors   " == 29, "columns 1 to 28");

// What the Measure menu chose.
static struct {
    signed char page;  // page_levels, page_timing, page_sine or page_pair
    signed char gate;  // gate_whole_record or gate_between_cursors
} tables;

signed char measure_page_chosen(void) {
    return tables.page;
}

signed char measure_gate_chosen(void) {
    return tables.gate;
}

void choose_measure_page(signed char page) {
    tables.page =
        page == page_timing || page == page_sine || page == page_pair ? page : page_levels;
}

void choose_measure_gate(signed char gate) {
    tables.gate = gate == gate_between_cursors ? gate_between_cursors : gate_whole_record;
}

void start_measure_table(void) {
    tables = {page_levels, gate_whole_record};
}

// ---------------------------------------------------------------- the Measure table

void measure_with_gate(const waveform *bank, measurement *destin) {
    measure_bank(bank, tables.gate, cursor_1.position, cursor_2.position, destin);
}

void gate_of_views(int count, int *first, int *last) {
    gate_samples(tables.gate, cursor_1.position, cursor_2.position, count, first, last);
}

// The Pair page's row of bank i: its figures against the reference bank, or the reference's
// own word.
static void pair_row(int i, char line[table_row_size]) {
    const int reference = reference_bank();
    if (i == reference) {
        std::memcpy(line, reference_row, sizeof reference_row);
        return;
    }
    bank_pair figures;
    measure_bank_pair(banks[reference], banks[i], tables.gate, cursor_1.position, cursor_2.position,
                      &figures);
    pair_row_text(&figures, line);
}

// The Sine page's row of bank i: the sine fit of the gate's samples.
static void sine_row(int i, char line[table_row_size]) {
    sine_figures figures;
    measure_bank_sine(banks[i], tables.gate, cursor_1.position, cursor_2.position, &figures);
    sine_row_text(&figures, line);
}

// The row of bank i on a page of measure_items.
static void items_row(const measure_page &page, int i, char line[table_row_size]) {
    measurement m;
    measure_with_gate(banks[i], &m);
    for (int k = 0; k < 7; k++) {
        measure_cell(&m.values[page.items[k]], page.items[k] == measure_duty,
                     &line[k * (measure_cell_size - 1)]);
    }
}

void print_measure_table(void) {
    take_table_rows(table_measure);
    set_text_position(readout_heading_row, 1);
    print_text("%s", gate_words[tables.gate]);
    set_text_position(readout_heading_row, table_column);
    print_text("%s", tables.page == page_pair   ? pair_heading
                     : tables.page == page_sine ? sine_heading
                                                : pages[tables.page].heading);
    short row = first_settings_row;
    for (int i = 0; i < bank_count; i++) {
        if (banks[i]->valid == 0) {
            continue;
        }
        char line[table_row_size];
        if (tables.page == page_pair) {
            pair_row(i, line);
        } else if (tables.page == page_sine) {
            sine_row(i, line);
        } else {
            items_row(pages[tables.page], i, line);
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
