// changes.cpp - a change of banks and everything drawn again after it: the one place that
// redraws what depends on the banks, whoever changed them (a fetch, a repeat, a load, an
// erase, a run without a window, a test).
//
// The display draws its own part, the graph in the view shown and the settings lines; the
// layers above it add what they show beside them as followers, at start-up: the panel adds
// the log's row of a new curve and the table beside the settings lines with the cursor
// lines. A view or a panel added later adds itself here, not to every caller.

#include <cstdio>

#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

// Followers a start-up adds: the panel's, and room for those to come.
static constexpr int bank_followers_max = 8;

static struct {
    bank_change_follower followers[bank_followers_max];
    int count;
    char notice[notice_width + 1];  // the notice a follower raised in the latest change
} changes;

void start_bank_changes(void) {
    changes = {};
}

void follow_bank_changes(bank_change_follower follower) {
    for (int i = 0; i < changes.count; i++) {
        if (changes.followers[i] == follower) {
            return;  // once each, however often start-up runs
        }
    }
    if (changes.count < bank_followers_max) {
        changes.followers[changes.count++] = follower;
    }
}

// KEPT: A graph redraw cuts the top pixel row off the readout heading
const char *banks_changed(int mask, bank_change kind) {
    changes.notice[0] = 0;
    if (kind == change_erased) {
        // The settings lines close up, so the rows they leave would keep an erased bank's
        // line, and every row of the table beside them would stand beside another bank's
        // line: the heading, the table and the settings rows are all cleared, and the lines
        // of the banks left are printed again. The heading's row reaches into the graph's
        // last pixel row, so the graph comes after.
        for (short row = readout_heading_row; row < comment_row; row++) {
            set_text_position(row, 1);
            print_text("%*s", text_grid_columns, "");
        }
        bank_mark_rows_cleared(readout_heading_row, comment_row - 1);
    }
    update_graph();
    update_text();
    for (int i = 0; i < changes.count; i++) {
        const char *notice = changes.followers[i](mask, kind);
        if (notice != nullptr && notice[0] != 0) {
            std::snprintf(changes.notice, sizeof changes.notice, "%s", notice);
        }
    }
    return changes.notice;
}
