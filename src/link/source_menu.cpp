// source_menu.cpp - the source menu (F6): F1 to F6 fetch their source once, F7 repeats
// the source fetched last until a key is typed, F8 averages its curves.

#include <cstdio>

#include "display/display.h"
#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- F7: the repeat

// The stop of a repeat from the source menu: a key typed (a click is no key).  The host's
// events reach the key queue while the serial port waits (at least every 50 ms of a receive),
// and before each fetch and during each wait here, so the stop needs not look at them itself.
static int key_typed(void *) {
    return key_waiting();
}

// Uses up the key that stopped a repeat or an average, both bytes of a two-byte key.
static void use_up_key(void) {
    if (key_waiting()) {
        unsigned char first = read_key_byte();
        if (first == 0 || first == 0xE0) {
            read_key_byte();
        }
    }
}

// Row 43 while a repeat runs, over the source menu's labels: 79 characters, as they are.
static const char repeating_line[] =
    " Repeating: press any key to stop                                              ";
static_assert(sizeof repeating_line == 80, "79 characters");

void repeat_last_fetch(void) {
    int source = last_fetched_source();
    if (source < 0) {
        show_notice("Fetch a curve first: F6 and a source key; then F6 F7 repeats it");
        return;
    }
    set_text_position(menu_label_row, 1);
    print_text("%s", repeating_line);
    repeat_run run = {source, key_typed, nullptr, 0, 0, "", false};
    repeat_fetches(&run);
    use_up_key();  // the key that stopped it
    char text[notice_width + 1];
    int n = std::snprintf(text, sizeof text, "Stopped after %d %s", run.curves,
                          run.curves == 1 ? "curve" : "curves");
    if (run.failed > 0) {
        std::snprintf(&text[n], sizeof text - size_t(n), ", %d failed", run.failed);
    }
    show_notice(text);
}

// ---------------------------------------------------------------- F8: the average

// Row 43 while an average runs, over the source menu's labels: 79 characters.
static const char averaging_line[] =
    " Averaging: press any key to stop                                              ";
static_assert(sizeof averaging_line == 80, "79 characters");

void average_last_fetch(void) {
    int source = last_fetched_source();
    if (source < 0) {
        show_notice("Fetch a curve first: F6 and a source key; then F6 F8 averages it");
        return;
    }
    set_text_position(menu_label_row, 1);
    print_text("%s", averaging_line);
    static average_run run;
    run = {};
    run.source = source;
    run.wanted = average_curves();
    run.stop = key_typed;
    average_fetches(&run);
    use_up_key();
    const char *label = instrument.sources[source].label;
    char text[notice_width + 1];
    if (!run.stopped) {
        std::snprintf(text, sizeof text, "Averaged %d curves of %s", run.curves, label);
    } else {
        int n = std::snprintf(text, sizeof text, "Stopped: averaged %d %s of %s", run.curves,
                              run.curves == 1 ? "curve" : "curves", label);
        if (run.failed > 0) {
            std::snprintf(&text[n], sizeof text - size_t(n), ", %d failed", run.failed);
        }
    }
    show_notice(text);
}

// ---------------------------------------------------------------- one fetch

// Row 43 while a single fetch runs, over the source menu's labels (row 42 keeps the key
// names): 79 characters, as they are.
static const char fetching_line[] =
    " Fetching: Esc stops; other keys wait for the main menu                        ";
static_assert(sizeof fetching_line == 80, "79 characters");

// The stop of a single fetch: Esc, taken out of the keys typed ahead wherever it stands, as
// a print is cancelled; every other key stays for the main menu. The host's events reach
// the key queue while the port waits (at least every 50 ms of a send or a receive).
static int escape_typed(void *) {
    return take_key_byte(escape_key);
}

// DESIGN: Esc stops a single fetch; other keys typed meanwhile wait for the main menu
static void fetch_bank(int bank) {
    set_text_position(menu_label_row, 1);
    print_text("%s", fetching_line);
    fetch_watch watch = {show_single_fetch_progress, escape_typed, &bank};
    static fetch_result fetched;
    const fetch_outcome outcome = fetch_curve(bank, &watch, &fetched);
    if (outcome == fetch_done) {
        banks_changed(bank_bit(bank), change_new_curve);
    } else if (outcome == fetch_stopped) {
        show_notice("Fetch stopped");  // its reply dropped, the line as after a failed fetch
    } else if (outcome == fetch_no_reply) {
        tell_no_reply();
    }
}

// ---------------------------------------------------------------- the menu

static void repeat_key(const menu_key *) {
    repeat_last_fetch();
}

static void average_key(const menu_key *) {
    average_last_fetch();
}

static const menu_key source_keys[] = {
    {0x41, repeat_key, 0, 0},   // F7 "Repeat"
    {0x42, average_key, 0, 0},  // F8 "Average"
};

// One function key: F1 to F6 fetch their source, F7 repeats the last fetch, F8 averages
// its curves; F9, F10 or a cursor key are used up with no fetch.
static const menu source_menu = {
    .number = menu_source,
    .keys = source_keys,
    .key_count = int(sizeof source_keys / sizeof source_keys[0]),
    .read_key = read_function_key,
    .repeats = 0,
    .bar_every_key = 0,
    .after_key = nullptr,
    .bank_act = fetch_bank,
};

void talk_scope(void) {
    run_menu(&source_menu);
}
