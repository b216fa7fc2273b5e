// measure_menu.cpp - the Measure menu (F9): the Levels, Timing, Sine and Pair pages, the gate,
// the window's log opened and closed from it, and the graph's views (XY, the spectra).

#include <cstdio>
#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- the menu

static void show_page(const menu_key *key) {
    choose_measure_page((signed char)key->value);
}

// A view not over time (the XY view, a spectrum) draws over the gate: it follows the switch
// at once.
static void switch_gate(const menu_key *) {
    choose_measure_gate(measure_gate_chosen() == gate_whole_record ? gate_between_cursors
                                                                   : gate_whole_record);
    if (graph_view_shown()->axis == nullptr) {
        update_graph();
    }
}

static void log_key(const menu_key *) {
    toggle_log();
}

static void view_key(const menu_key *key) {
    change_view_by_key(key->code);
}

// The last curve's values, then their Mean, Sigma, Min and Max, then the values again.
static void next_cells(const menu_key *) {
    const signed char cells = measure_cells_chosen();
    choose_measure_cells(cells == cells_last_curve ? (signed char)statistic_mean
                         : cells == statistic_max  ? cells_last_curve
                                                   : (signed char)(cells + 1));
}

// F1 to F9 act and the menu stays; F10 returns. Plain keys and the cursor keys are passed
// over by read_function_key.
// clang-format off
static const menu_key measure_keys[] = {
    {0x3B, show_page,   page_levels, 0},  // F1 "Levels"
    {0x3C, show_page,   page_timing, 0},  // F2 "Timing"
    {0x3D, switch_gate, 0,           0},  // F3 "Gate": whole record, between the cursors
    {0x3E, log_key,     0,           0},  // F4 "Log"
    {0x3F, next_cells,  0,           0},  // F5 "Stats": what the cells show
    {0x40, show_page,   page_sine,   0},  // F6 "Sine"
    {0x41, show_page,   page_pair,   0},  // F7 "Pair"
    {0x42, view_key,    0,           0},  // F8 "Spectrum": flat-top, Hann, time (view_changes)
    {0x43, view_key,    0,           0},  // F9 "XY": the XY view and back
    {0x44, nullptr,     0,           0},  // F10 "RETURN"
};
// clang-format on

static const menu measure_menu_record = {
    .number = menu_measure,
    .keys = measure_keys,
    .key_count = int(sizeof measure_keys / sizeof measure_keys[0]),
    .read_key = read_function_key,
    .repeats = 1,
    .bar_every_key = 0,
    .after_key = print_measure_table,  // the page or the gate chosen, measured afresh
    .bank_act = nullptr,
};

void measure_menu(void) {
    print_measure_table();  // the cursors may have moved since it was printed last
    run_menu(&measure_menu_record);
}

// ---------------------------------------------------------------- the views

// Which view each view key brings from each view shown.
struct view_change {
    signed char from;
    unsigned char code;  // the key: F8 0x42, F9 0x43
    signed char to;
};

// clang-format off
static const view_change view_changes[] = {
    {view_time,     0x42, view_flat_top},  // F8 "Spectrum"
    {view_flat_top, 0x42, view_hann},
    {view_hann,     0x42, view_time},
    {view_xy,       0x42, view_flat_top},
    {view_time,     0x43, view_xy},        // F9 "XY"
    {view_flat_top, 0x43, view_xy},
    {view_hann,     0x43, view_xy},
    {view_xy,       0x43, view_time},
};
// clang-format on

// DESIGN: F9 F9 shows the XY view until F9 again or the cursor menu
// DESIGN: A spectrum view shows the banks of one time base, its scale line cut at column 72
void change_view_by_key(unsigned char code) {
    const signed char shown = graph_view_shown()->kind;
    for (const view_change &change : view_changes) {
        if (change.from == shown && change.code == code) {
            show_graph_view(change.to);
            update_graph();
            restore_cursor_lines();  // none outside the time view
            return;
        }
    }
}

// ---------------------------------------------------------------- the log, on the screen

// The notice names the log, or its folder, as a path a short row may cut in its middle.
void toggle_log(void) {
    static long_notice notice;
    clear_long_notice(&notice);
    if (log_open()) {
        const int rows = log_rows();
        close_log();  // every row was synced as it was written
        char count[32];
        std::snprintf(count, sizeof count, ": %d %s", rows, rows == 1 ? "row" : "rows");
        add_to_long_notice(&notice, "Closed ", 0);
        add_to_long_notice(&notice, log_name(), 1);
        add_to_long_notice(&notice, count, 0);
    } else {
        int error = open_log();
        if (error == 0) {
            restart_statistics(all_banks_mask);  // the log and the statistics: the same curves
            add_to_long_notice(&notice, "Logging to ", 0);
            add_to_long_notice(&notice, log_name(), 1);
        } else {
            add_to_long_notice(&notice, "Cannot log: ", 0);
            if (log_name()[0] != 0) {
                add_to_long_notice(&notice, log_name(), 1);
                add_to_long_notice(&notice, ": ", 0);
            }
            add_to_long_notice(&notice, std::strerror(error), 0);
        }
    }
    show_long_notice(&notice);
    show_log_mark(log_open());
}

void end_log(void) {
    close_log();
}
