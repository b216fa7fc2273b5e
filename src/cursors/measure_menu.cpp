// measure_menu.cpp - the Measure menu (F9): the Levels and Timing pages, the gate, and the
// log opened and closed from it; and the row each fetched curve adds to an open log.

#include <cstdio>
#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- the log, on the screen

void toggle_log(void) {
    char notice[notice_width + 1];
    if (log_open()) {
        const int rows = log_rows();
        close_log();  // every row was synced as it was written
        std::snprintf(notice, sizeof notice, "Closed %s: %d %s", log_name(), rows,
                      rows == 1 ? "row" : "rows");
    } else {
        int error = open_log();
        if (error == 0) {
            std::snprintf(notice, sizeof notice, "Logging to %s", log_name());
        } else {
            std::snprintf(notice, sizeof notice, "Cannot log: %s", std::strerror(error));
        }
    }
    show_notice(notice);
    show_log_mark(log_open());
}

void log_fetched_curve(int bank) {
    if (!log_open()) {
        return;
    }
    int error = append_log_row(bank);
    if (error != 0) {
        char notice[notice_width + 1];
        std::snprintf(notice, sizeof notice, "Log stopped: %s", std::strerror(error));
        show_notice(notice);
        show_log_mark(false);
    }
}

void end_log(void) {
    close_log();
}
