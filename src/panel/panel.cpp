// panel.cpp - the panel's start, and what it does after every change of banks: the window's
// log gets each new curve's row, and the table beside the settings lines is printed again.

#include <cstdio>
#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"

// Appends row, bank's, to the window's log; the notice of a log that stopped, or null.
static const char *append_fetched_row(const log_row *row) {
    int error = append_log_row(row);
    if (error == 0) {
        return nullptr;
    }
    static char notice[notice_width + 1];
    std::snprintf(notice, sizeof notice, "Log stopped: %s", std::strerror(error));
    show_notice(notice);
    show_log_mark(false);
    return notice;
}

const char *log_fetched_curve(int bank) {
    if (!log_open() || bank < 0 || bank >= bank_count) {
        return nullptr;
    }
    log_row row;
    make_log_row(bank, measure_gate_chosen(), &row);
    return append_fetched_row(&row);
}

// The rows the statistics just gathered for the new curves of one change of banks, while a
// log is open: the same curves, gate and cursors, so the log takes them as they are rather
// than measuring each curve twice (its sine fit is the dearest part of a fetch's redraw).
static log_row rows_gathered[bank_count];
static bool row_gathered[bank_count];

// Each new curve's values added to its bank's statistics; a bank erased or loaded starts
// its statistics again. An average's mean so far is no curve of its own: it adds nothing.
static const char *gather_statistics(int mask, bank_change kind) {
    for (int i = 0; i < bank_count; i++) {
        row_gathered[i] = false;
        if ((mask & bank_bit(i)) == 0) {
            continue;
        }
        if (kind == change_new_curve && banks[i]->valid != 0) {
            const signed char gate = measure_gate_chosen();
            make_log_row(i, gate, &rows_gathered[i]);
            add_row_to_statistics(i, gate, &rows_gathered[i]);
            row_gathered[i] = log_open();
        } else if (kind == change_loaded || kind == change_erased) {
            restart_statistics(bank_bit(i));
        }
    }
    return nullptr;
}

// Each new curve's row in the window's log (the notice of a log that stopped), then the
// table beside the settings lines with the cursor lines.
static const char *follow_banks(int mask, bank_change kind) {
    const char *notice = nullptr;
    if (kind == change_new_curve) {
        for (int i = 0; i < bank_count; i++) {
            if (mask & bank_bit(i)) {
                const char *raised = row_gathered[i] && log_open()
                                         ? append_fetched_row(&rows_gathered[i])
                                         : log_fetched_curve(i);
                notice = raised != nullptr ? raised : notice;
            }
            row_gathered[i] = false;
        }
    }
    refresh_tables();
    return notice;
}

// The clip mark's test: the bank's samples the gate chosen takes, between the cursors where
// they stand now.
static bool gated_samples_clipped(int bank) {
    return bank_clipped(banks[bank], measure_gate_chosen(), cursor_1.position, cursor_2.position);
}

void start_panel(void) {
    start_measure_table();
    start_statistics();
    start_log();
    follow_bank_changes(gather_statistics);  // first, so that the table shows the new curve's
    follow_bank_changes(follow_banks);
    test_clipping_with(gated_samples_clipped);
    gate_views_by(gate_of_views);
}
