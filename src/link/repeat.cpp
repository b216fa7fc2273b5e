// repeat.cpp - one source fetched again and again, with its count on the notice row,
// until the caller's stop test says so.

#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

void repeat_count_text(const repeat_run *destin, char *text) {
    text[0] = 0;
    if (destin->source < 0 || destin->source >= bank_count) {
        return;
    }
    int n = std::snprintf(text, notice_width + 1, "Repeat %s: %d %s",
                          instrument.sources[destin->source].label, destin->curves,
                          destin->curves == 1 ? "curve" : "curves");
    if (destin->failed > 0 && n < notice_width) {
        n += std::snprintf(&text[n], size_t(notice_width + 1 - n), ", %d failed", destin->failed);
    }
    if (destin->last_notice[0] != 0 && n < notice_width) {
        std::snprintf(&text[n], size_t(notice_width + 1 - n), "; last: %s", destin->last_notice);
    }
    // A lasting notice cut short would say nothing ("Log stopped: No"): it takes the place.
    if (destin->last_notice_lasting && int(std::strlen(text)) > repeat_count_width) {
        std::snprintf(text, notice_width + 1, "%s", destin->last_notice);
    }
    text[repeat_count_width < notice_width ? repeat_count_width : notice_width] = 0;
}

// The repeat's progress: the bar and its count.
static void show_repeat_progress(int received_bytes, void *context) {
    const repeat_run *r = (const repeat_run *)context;
    char text[notice_width + 1];
    repeat_count_text(r, text);
    show_fetch_progress(r->source, received_bytes, text);
}

static int repeat_stop(void *context) {
    repeat_run *r = (repeat_run *)context;
    return r->stop(r->context);
}

bool stopped_while_line_reopens(int (*stop)(void *context), void *context) {
    long long until_ms = serial.clock_ms() + repeat_reopen_wait_ms;
    for (;;) {
        if (stop(context)) {
            return true;
        }
        long long left_ms = until_ms - serial.clock_ms();
        if (left_ms <= 0) {
            return false;
        }
        host.wait_events(left_ms < fetch_watch_period_ms ? int(left_ms) : fetch_watch_period_ms);
    }
}

// DESIGN: A repeat counts its failures and goes on
void repeat_fetches(repeat_run *destin) {
    if (destin->source < 0 || destin->source >= bank_count) {
        return;
    }
    fetch_watch watch = {show_repeat_progress, repeat_stop, destin};
    bool said_no_reply = false;
    for (;;) {
        host.wait_events(0);  // a key typed meanwhile, or a close
        if (destin->stop(destin->context)) {
            return;
        }
        static fetch_result fetched;
        fetch_outcome outcome = fetch_curve(destin->source, &watch, &fetched);
        if (outcome == fetch_stopped) {
            return;
        }
        const char *notice = fetched.reason;
        if (outcome == fetch_done) {
            destin->curves++;
            notice = banks_changed(bank_bit(destin->source), change_new_curve);
            said_no_reply = false;
        } else {
            destin->failed++;
        }
        if (outcome == fetch_no_reply && !said_no_reply) {
            tell_no_reply();  // once until a curve comes: a repeat is no flood on stderr
            said_no_reply = true;
        }
        if (notice[0] != 0) {
            std::snprintf(destin->last_notice, sizeof destin->last_notice, "%s", notice);
            destin->last_notice_lasting = outcome == fetch_done;
        }
        if (outcome == fetch_no_line && stopped_while_line_reopens(destin->stop, destin->context)) {
            return;
        }
    }
}
