// average.cpp - one source's curves fetched and averaged until enough good ones have come,
// with the count on the notice row, or until the caller's stop test says so.
//
// The fetching is the repeat's: the same fetch_curve and progress bar, the same stop within
// 50 ms, the same wait of a second before a line that cannot be opened is tried again.  What
// differs is what a good curve does: it is folded into the bank's average (the store keeps
// the whole sums), and the bank then holds the mean so far.

#include <cstdio>

#include "display/display.h"
#include "instrument/instrument.h"
#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

void average_count_text(const average_run *destin, char *text) {
    text[0] = 0;
    if (destin->source < 0 || destin->source >= bank_count) {
        return;
    }
    int n = std::snprintf(text, notice_width + 1, "%s %s: %d of %d curves",
                          destin->restarted ? "Restarted" : "Average",
                          instrument.sources[destin->source].label, destin->curves, destin->wanted);
    if (destin->failed > 0 && n < notice_width) {
        n += std::snprintf(&text[n], size_t(notice_width + 1 - n), ", %d failed", destin->failed);
    }
    if (destin->last_notice[0] != 0 && n < notice_width) {
        std::snprintf(&text[n], size_t(notice_width + 1 - n), "; last: %s", destin->last_notice);
    }
}

// The average's progress: the bar and its count.
static void show_average_progress(int received_bytes, void *context) {
    const average_run *r = (const average_run *)context;
    char text[notice_width + 1];
    average_count_text(r, text);
    show_fetch_progress(r->source, received_bytes, text);
    if (r->progress != nullptr) {
        r->progress(received_bytes, r->context);
    }
}

static int average_stop(void *context) {
    average_run *r = (average_run *)context;
    return r->stop(r->context);
}

// Folds the good curve just decoded into the bank of destin's source: the first of a new
// mean when none was started or its settings are not the first curve's.  The bank is then
// drawn as the mean so far, or, with the last curve wanted, as the new curve the log takes.
// DESIGN: An average starts again when the instrument's settings change
static const char *add_curve(average_run *destin) {
    waveform *bank = banks[destin->source];
    curve_settings taken;
    take_curve_settings(bank, &taken);
    destin->restarted = destin->curves > 0 && !same_curve_settings(&taken, &destin->first);
    if (destin->curves == 0 || destin->restarted) {
        destin->first = taken;
        destin->curves = 0;
    }
    fold_into_average(bank, destin->curves);
    destin->curves++;
    bool last = destin->curves >= destin->wanted;
    return banks_changed(bank_bit(destin->source), last ? change_new_curve : change_mean);
}

// DESIGN: A repeat counts its failures and goes on
void average_fetches(average_run *destin) {
    destin->fetches = destin->curves = destin->failed = 0;
    destin->restarted = false;
    destin->stopped = false;
    destin->last_notice[0] = 0;
    if (destin->source < 0 || destin->source >= bank_count || destin->wanted < 1) {
        return;
    }
    fetch_watch watch = {show_average_progress, average_stop, destin};
    for (;;) {
        host.wait_events(0);  // a key typed meanwhile, or a close
        if (destin->stop(destin->context)) {
            destin->stopped = true;
            break;
        }
        if (destin->fetches_max > 0 && destin->fetches >= destin->fetches_max) {
            return;  // given up: the mean so far stays, drawn, but is no new curve
        }
        static fetch_result fetched;
        fetch_outcome outcome = fetch_curve(destin->source, &watch, &fetched);
        if (outcome == fetch_stopped) {
            destin->stopped = true;
            break;
        }
        destin->fetches++;
        const char *notice = fetched.reason;
        if (outcome == fetch_done) {
            notice = add_curve(destin);
        } else {
            destin->failed++;
        }
        if (notice[0] != 0) {
            std::snprintf(destin->last_notice, sizeof destin->last_notice, "%s", notice);
        }
        if (destin->curves >= destin->wanted) {
            return;
        }
        if (outcome == fetch_no_line && stopped_while_line_reopens(destin->stop, destin->context)) {
            destin->stopped = true;
            break;
        }
    }
    // Stopped: the mean of the curves it had is the bank's new curve, for the log's one row.
    if (destin->curves > 0) {
        const char *notice = banks_changed(bank_bit(destin->source), change_new_curve);
        if (notice[0] != 0) {
            std::snprintf(destin->last_notice, sizeof destin->last_notice, "%s", notice);
        }
    }
}
