// measure_table.cpp - the Measure table beside the settings lines, and which table (it or the
// cursor readout) is printed again after a bank changed.
//
//   row 33   columns 1-28: what is measured    from column 30: the page's heading
//            ("Measured: whole record", or a statistic: "Sigma of 37: cursors")
//   rows 34.. from column 30, one row per valid bank in bank order, seven cells of 7:
//
//   Levels  " Max V  Min V PkPk V Mean V  RMS V  Top V Base V "
//   Timing  "  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % "
//
// The readout (cursors/readout.cpp) takes the same rows from column 30 and its heading from
// column 33. The display keeps which of the two stands there (take_table_rows), and clears
// the other's rows before one is printed where the other stood.

#include <cstdio>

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
    int slots[7];                          // the value_slot of each cell, left to right
};

// The Levels and Timing pages' slots are measure_items: a measurement's values[slot].
static const measure_page pages[] = {
    {" Max V  Min V PkPk V Mean V  RMS V  Top V Base V ",
     {measure_max, measure_min, measure_pk_pk, measure_mean, measure_rms, measure_top,
      measure_base}},
    {"  f Hz    T s Rise s Fall s +Wid s -Wid s Duty % ",
     {measure_frequency, measure_period, measure_rise, measure_fall, measure_pos_width,
      measure_neg_width, measure_duty}},
};
// clang-format on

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
    signed char page;   // page_levels or page_timing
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
    tables.page = page == page_timing ? page_timing : page_levels;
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

// The seven cells of bank's row on page: the last curve's values, or their statistic.
static void page_row(int bank, const measure_page &page,
                     char line[7 * (measure_cell_size - 1) + 1]) {
    if (tables.cells == cells_last_curve) {
        measurement m;
        measure_with_gate(banks[bank], &m);
        for (int i = 0; i < 7; i++) {
            measure_cell(&m.values[page.slots[i]], value_slots[page.slots[i]].plain,
                         &line[i * (measure_cell_size - 1)]);
        }
    } else {
        const curve_statistics *s = bank_statistics(bank, tables.gate);
        for (int i = 0; i < 7; i++) {
            statistic_cell(s, page.slots[i], statistic(tables.cells),
                           &line[i * (measure_cell_size - 1)]);
        }
    }
}

void print_measure_table(void) {
    take_table_rows(table_measure);
    const measure_page &page = pages[tables.page];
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
        char line[7 * (measure_cell_size - 1) + 1];
        page_row(i, page, line);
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
