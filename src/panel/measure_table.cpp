// measure_table.cpp - the Measure table beside the settings lines, and which table (it or the
// cursor readout) is printed again after a bank changed.
//
//   row 33   columns 1-28: what is measured    from column 30: the page's heading
//            ("Measured: whole record", or a statistic: "Sigma of 37: cursors")
//   rows 34.. from column 30, one row per valid bank in bank order, seven cells of 7:
//
//   Levels  " Max V  Min V PkPk V Mean V  RMS V  Top V Base V "
//   Timing  "  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % "
//   Sine    "  f Hz Ampl V Offs V Phase°  SINAD ENOB b  THD % "  (°: the screen's 0xF8)
//   Pair    " Dly s Phase°   Gain     dB  Lag s   Corr        "
//
// Each cell is a value slot (value_slots): the last curve's value, or, after F5, a
// statistic of the values the bank's curves gave it (stats.cpp).
//
// The Pair page measures every bank against the reference bank (reference_bank), whose own
// row reads "   ref " and is blank after it.
//
// The readout (cursors/readout.cpp) takes the same rows from column 30 and its heading from
// column 33. The display keeps which of the two stands there (take_table_rows), and clears
// the other's rows before one is printed where the other stood.

#include <cstdio>
#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"

static constexpr short table_column = 30;
static constexpr short last_table_row = first_settings_row + bank_count - 1;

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

// No value in a cell: seven spaces.
static constexpr int blank_slot = -1;

// clang-format off
struct measure_page {
    signed char number;                    // page_levels ...: the menu key's number
    const char *heading;                   // 49 characters, columns 30 to 78
    int slots[7];                          // the value_slot of each cell, left to right
};

// The Levels and Timing pages' slots are measure_items: a measurement's values[slot]; the
// Sine page's are its sine_items in order (slot_sine_frequency + sine_item), the Pair page's
// its figures in order (slot_delay + pair_figure).
static const measure_page pages[] = {
    {page_levels, " Max V  Min V PkPk V Mean V  RMS V  Top V Base V ",
     {measure_max, measure_min, measure_pk_pk, measure_mean, measure_rms, measure_top,
      measure_base}},
    {page_timing, "  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % ",
     {measure_frequency, measure_period, measure_rise, measure_fall, measure_pos_width,
      measure_neg_width, measure_duty}},
    {page_sine, sine_heading,
     {slot_sine_frequency, slot_sine_amplitude, slot_sine_offset, slot_sine_phase, slot_sinad,
      slot_enob, slot_thd}},
    {page_pair, pair_heading,
     {slot_delay, slot_pair_phase, slot_gain, slot_gain_db, slot_lag, slot_correlation,
      blank_slot}},
};
// clang-format on

static_assert(int(slot_thd) - int(slot_sine_frequency) == int(sine_thd) &&
                  int(slot_sinad) - int(slot_sine_frequency) == int(sine_sinad),
              "the Sine page's slots in the order of its sine_items");
static_assert(int(slot_correlation) - int(slot_delay) == int(pair_figure_correlation) &&
                  int(slot_gain_db) - int(slot_delay) == int(pair_figure_db),
              "the Pair page's slots in the order of its figures");

// The words of row 33 for a statistic, before " of <N>: record".
static const char *const statistic_words[statistic_kinds] = {"Count", "Mean", "Sigma", "Min",
                                                             "Max"};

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
    signed char page;   // page_levels, page_timing, page_sine or page_pair
    signed char gate;   // gate_whole_record or gate_between_cursors
    signed char cells;  // cells_last_curve, or statistic_mean .. statistic_max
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

// Values measured over one gate are not gathered with those of another.
void choose_measure_gate(signed char gate) {
    gate = gate == gate_between_cursors ? gate_between_cursors : gate_whole_record;
    if (gate != tables.gate) {
        restart_statistics(all_banks_mask);
    }
    tables.gate = gate;
}

signed char measure_cells_chosen(void) {
    return tables.cells;
}

void choose_measure_cells(signed char cells) {
    tables.cells = cells >= statistic_mean && cells <= statistic_max ? cells : cells_last_curve;
}

void start_measure_table(void) {
    tables = {page_levels, gate_whole_record, cells_last_curve};
}

// ---------------------------------------------------------------- the Measure table

void measure_with_gate(const waveform *bank, measurement *destin) {
    measure_bank(bank, tables.gate, cursor_1.position, cursor_2.position, destin);
}

// DESIGN: The cursors the gate measures between stand on the graph beside its table
void show_gate_cursor_lines(void) {
    if (table_on_screen() == table_measure && tables.gate == gate_between_cursors) {
        show_cursor_lines();
    }
}

void gate_of_views(int count, int *first, int *last) {
    gate_samples(tables.gate, cursor_1.position, cursor_2.position, count, first, last);
}

// The page chosen.
static const measure_page &page_chosen(void) {
    for (const measure_page &page : pages) {
        if (page.number == tables.page) {
            return page;
        }
    }
    return pages[0];
}

// Row 33's words, columns 1 to 28: what is measured, or which statistic of how many curves
// (those of the first row's bank; each value's own count may be smaller).
static void measured_words(char words[29]) {
    if (tables.cells == cells_last_curve) {
        std::snprintf(words, 29, "%s", gate_words[tables.gate]);
        return;
    }
    int curves = 0;
    for (int i = 0; i < bank_count; i++) {
        if (banks[i]->valid != 0) {
            curves = bank_statistics(i, tables.gate)->curves;
            break;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s of %d: %s", statistic_words[tables.cells], curves,
                  tables.gate == gate_whole_record ? "record" : "cursors");
    std::snprintf(words, 29, "%-28.28s", text);
}

// The Pair page's row of bank i: its figures against the reference bank.
static void pair_row(int i, char line[table_row_size]) {
    bank_pair figures;
    measure_bank_pair(banks[reference_bank()], banks[i], tables.gate, cursor_1.position,
                      cursor_2.position, &figures);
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
        measure_cell(&m.values[page.slots[k]], value_slots[page.slots[k]].plain,
                     &line[k * (measure_cell_size - 1)]);
    }
}

// The row of bank i: the statistic chosen of each of the page's slots.
static void statistics_row(const measure_page &page, int i, char line[table_row_size]) {
    const curve_statistics *s = bank_statistics(i, tables.gate);
    for (int k = 0; k < 7; k++) {
        char *cell = &line[k * (measure_cell_size - 1)];
        if (page.slots[k] == blank_slot) {
            std::memset(cell, ' ', measure_cell_size - 1);
            cell[measure_cell_size - 1] = 0;
        } else {
            statistic_cell(s, page.slots[k], statistic(tables.cells), cell);
        }
    }
}

void print_measure_table(void) {
    take_table_rows(table_measure);
    show_gate_cursor_lines();  // where the values are read, before row 33's words
    const measure_page &page = page_chosen();
    char words[29];
    measured_words(words);
    set_text_position(readout_heading_row, 1);
    print_text("%s", words);
    set_text_position(readout_heading_row, table_column);
    print_text("%s", page.heading);
    short row = first_settings_row;
    for (int i = 0; i < bank_count; i++) {
        if (banks[i]->valid == 0) {
            continue;
        }
        char line[table_row_size];
        if (page.number == page_pair && i == reference_bank()) {
            std::memcpy(line, reference_row, sizeof reference_row);  // its own word, whatever shows
        } else if (tables.cells != cells_last_curve) {
            statistics_row(page, i, line);
        } else if (page.number == page_pair) {
            pair_row(i, line);
        } else if (page.number == page_sine) {
            sine_row(i, line);
        } else {
            items_row(page, i, line);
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
