// fetch.cpp - the curve fetch: one query, one reply, one bank, and its progress on row 41.

#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

// Replies to an earlier query that may still come in ahead of the one asked for.
static constexpr int stale_replies_max = 2;

// The source of the fetch before this one when it failed (a time-out or a bad reply), -1
// after a good one or none.
static int failed_fetch = -1;

// The source of the latest fetch since start_link, -1 none.
static int last_source = -1;

// The curves F6 F8 averages.
static int curves_to_average = average_curves_default;

int average_curves(void) {
    return curves_to_average;
}

void choose_average_curves(int curves) {
    if (curves >= average_curves_min && curves <= average_curves_max) {
        curves_to_average = curves;
    }
}

int start_link(void) {
    failed_fetch = -1;  // a line just started holds no late reply of a fetch before
    last_source = -1;
    curves_to_average = average_curves_default;
    receive_timeout_ms = receive_timeout_default_ms;
    return init_serial();
}

// Receives the reply to the query of source.  After a failed fetch its answer may still come,
// late, after this query has gone out where no flush can catch it, and the answer to
// this query behind it.  So a reply that names the failed fetch's source, not this one,
// is passed over, up to stale_replies_max of them, so that a late answer never lands in
// the bank of the source asked for now.  Any other reply is taken as it comes, as the
// instrument sends it: one that names no source, one that names this one, and one that
// names another source when no late answer can be on its way (an instrument may name a
// reference memory's curve after the channel it was stored from).  True when buffer then
// holds a complete reply that is not passed over.
//
// The receives share the fetch's one deadline (begin_fetch_deadline): a line that drips,
// or answers late again and again, holds the viewer no longer than 7083 ms in all, however
// many replies it passes over.  A late answer and the answer behind it from an instrument
// that answers at once (1,052 bytes each, 2.2 s) are both in well before it.
// DESIGN: A reply that names another source is passed over only after a failed fetch
static bool receive_reply_for(int source, const fetch_watch *watch) {
    rec_serial_string_watched(watch);
    for (int stale = 0; reply_status == reply_complete; stale++) {
        const int named = instrument.source_named(buffer);
        if (failed_fetch < 0 || named != failed_fetch || named == source) {
            return true;
        }
        if (stale == stale_replies_max) {
            return false;
        }
        rec_serial_string_watched(watch);
    }
    return false;
}

// ---------------------------------------------------------------- the device that will not open

// The notice is "Cannot open " and the device as it was named.  A path too long for the
// row keeps its start and its end, with "..." between them: code page 437 has no
// ellipsis glyph.  A control character shows as "?", so that no name can move the text
// off the row.
// DESIGN: A serial device that cannot be opened: the reason on row 41
void show_cannot_open(const char *device) {
    static const char prefix[] = "Cannot open ";
    constexpr int prefix_length = int(sizeof prefix) - 1;
    constexpr int room = notice_width - prefix_length;  // 68 characters of the path
    constexpr int head = (room - 3) / 2;                // 32 before the "...",
    constexpr int tail = room - 3 - head;               // 33 after it
    char text[notice_width + 1] = {};
    std::memcpy(text, prefix, size_t(prefix_length));
    int length = int(std::strlen(device));
    int n = prefix_length;
    for (int i = 0; i < length; i++) {
        if (length > room && i == head) {
            std::memcpy(&text[n], "...", 3);
            n += 3;
            i = length - tail;
        }
        unsigned char c = (unsigned char)device[i];
        text[n++] = c < 0x20 || c == 0x7F ? '?' : char(c);
    }
    text[n] = 0;
    show_notice(text);
}

// ---------------------------------------------------------------- no reply

// DESIGN: A silent instrument gives "No reply", and no bank changes
const long_notice *no_reply_words(void) {
    static long_notice words;
    clear_long_notice(&words);
    add_to_long_notice(&words, "No reply from oscilloscope on ", 0);
    add_to_long_notice(&words, serial.device(), 1);
    return &words;
}

const char *no_reply_said(void) {
    static long_notice said;
    clear_long_notice(&said);
    append_long_notice(&said, no_reply_words());
    if (!serial.simulated) {  // the demo has no ports to list
        add_to_long_notice(&said, " (dsoview --list-ports shows the serial ports)", 0);
    }
    return said.text;
}

void tell_no_reply(void) {
    host.say(no_reply_said());
}

// ---------------------------------------------------------------- the fetch

// DESIGN: A silent instrument gives "No reply", and no bank changes
// DESIGN: A garbled reply gives "Bad reply", and no bank changes
// What a fetch came to: its outcome, and the notice that says why it failed, which row 41
// then shows.
static fetch_outcome ended(fetch_result *destin, fetch_outcome outcome, const char *reason) {
    destin->outcome = outcome;
    std::snprintf(destin->reason, sizeof destin->reason, "%s", reason);
    if (reason[0] != 0) {
        show_notice(destin->reason);
    }
    return outcome;
}

fetch_outcome fetch_curve(int source, const fetch_watch *watch, fetch_result *destin) {
    if (source < 0 || source >= bank_count) {
        return ended(destin, fetch_no_source, "");
    }
    last_source = source;
    bool shows_progress = watch != nullptr && watch->progress != nullptr;
    if (shows_progress) {
        watch->progress(0, watch->context);  // the row before any byte: words, empty bar
    } else {
        show_notice("");
    }
    const char *query = instrument.sources[source].query;
    std::memcpy(buffer, query, std::strlen(query) + 1);
    const int sent = send_serial_string_watched(watch);
    if (sent != query_sent && shows_progress) {
        show_notice("");  // the row as a fetch without a progress leaves it
    }
    if (sent == query_no_line) {
        // Nothing can answer on a line that is not there: say why, not "No reply", which
        // would send the user looking at the instrument.
        static long_notice words;
        clear_long_notice(&words);
        add_to_long_notice(&words, "Not connected: ", 0);
        append_long_notice(&words, serial.failure());
        char reason[notice_width + 1];
        fit_long_notice(&words, reason);
        return ended(destin, fetch_no_line, reason);
    }
    if (sent == query_stopped) {
        failed_fetch = source;  // part of the query went out: an answer may yet come
        return ended(destin, fetch_stopped, "");
    }
    if (sent == query_not_taken) {
        return ended(destin, fetch_no_line, "Not connected: the line takes no data");
    }
    if (sent == query_line_lost) {
        return ended(destin, fetch_no_line, "Not connected: the line was lost");
    }
    expect_reply_bytes(full_reply_bytes(source));
    begin_fetch_deadline();
    bool own_reply = receive_reply_for(source, watch);
    end_fetch_deadline();
    expect_reply_bytes(0);
    wavebank = banks[source];
    if (shows_progress) {
        show_notice("");  // the row as a fetch without a progress leaves it
    }
    if (reply_status == reply_stopped) {
        failed_fetch = source;  // its answer may still come, late
        return ended(destin, fetch_stopped, "");
    }
    // A silent or garbled instrument must not wipe a good curve, so a failed fetch
    // leaves every bank and the graph as they were and says why on the notice row.
    if (reply_status == reply_timed_out && line_found_gone()) {
        // Pulled out or hung up while the reply came: the line, not the instrument.
        failed_fetch = source;
        return ended(destin, fetch_no_line, "Not connected: the line was lost");
    }
    if (reply_status == reply_timed_out) {
        failed_fetch = source;
        char reason[notice_width + 1];
        fit_long_notice(no_reply_words(), reason);
        return ended(destin, fetch_no_reply, reason);
    }
    if (!own_reply || decode_scope(wavebank) == 0) {
        failed_fetch = source;
        drop_input_before_next_query();  // the good part of it may still be coming
        return ended(destin, fetch_bad_reply, "Bad reply from oscilloscope");
    }
    failed_fetch = -1;
    return ended(destin, fetch_done, "");
}

signed char decode_scope(waveform *destin) {
    return instrument.decode(buffer, bank_index(destin), destin);
}

int last_fetched_source(void) {
    return last_source;
}

// ---------------------------------------------------------------- the progress of a fetch

int full_reply_bytes(int source) {
    if (source < 0 || source >= bank_count) {
        return 0;
    }
    return instrument.sources[source].reply_bytes;
}

// DESIGN: Every fetch shows its progress on row 41
void show_fetch_progress(int source, int received_bytes, const char *text) {
    if (source < 0 || source >= bank_count) {
        return;
    }
    char row[notice_width + 1];
    std::memset(row, ' ', notice_width);
    row[notice_width] = 0;
    char words[progress_bar_column] = {};
    std::snprintf(words, sizeof words, "Fetching %s", instrument.sources[source].label);
    std::memcpy(row, words, std::strlen(words));
    long long full = full_reply_bytes(source);
    long long received = received_bytes < 0 ? 0 : received_bytes;
    for (int k = 1; k <= progress_cells; k++) {
        bool done = received * progress_cells >= full * k;
        row[progress_bar_column - 1 + k - 1] =
            char(done ? progress_full_cell : progress_empty_cell);
    }
    if (text != nullptr) {
        int room = notice_width - (progress_text_column - 1);
        int length = int(strnlen(text, size_t(room)));
        std::memcpy(&row[progress_text_column - 1], text, size_t(length));
    }
    // No cell changed: no frame. A whole reply's row is cleared as soon as the fetch has
    // decoded it: only the rows before it are worth a frame.
    if (show_notice_changes(row) && received < full) {
        host.present();
    }
}

void show_single_fetch_progress(int received_bytes, void *context) {
    show_fetch_progress(*(const int *)context, received_bytes, nullptr);
}
