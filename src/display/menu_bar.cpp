// menu_bar.cpp - the bottom rows of the screen: the function-key menu bar on rows 42 and 43,
// the menus as records, the one-line notices on row 41 and the comment on row 40.

#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- menu bar

// Each key-name line is 77 characters and each label line 79, so one covers the one
// before it completely. Column 80 is never written. The editors name their own keys.
static const char key_name_line[] =
    " F1       F2      F3      F4      F5     F6       F7      F8      F9      F10";
static const char editor_key_line[] =
    " Enter    Esc                                                                ";

struct menu_lines {
    const char *key_names;
    const char *labels;
};

// DESIGN: The editors' menu bar names Enter and Esc
static const menu_lines menus[] = {
    {key_name_line,
     " Grid    Print   Load    Save   Comment  Scope  Cursors  Erase   Measure  EXIT "},  // 1
    {key_name_line,
     " CH 1      CH 2    REF1    REF2    REF3    REF4  Repeat  Average         RETURN"},  // 2
    {key_name_line,
     " Left    Right   Both     <-      ->    <<-      ->>                     RETURN"},  // 3
    {editor_key_line,
     " OK       Cancel                                                               "},  // 4
    {key_name_line,
     " CH 1      CH 2    REF1    REF2    REF3    REF4   All                    RETURN"},  // 5
    {key_name_line,
     " Levels  Timing  Gate     Log    Stats   Sine    Pair   Spectrum  XY     RETURN"},  // 6
};

static_assert(sizeof key_name_line == 78 && sizeof editor_key_line == 78, "77 characters");

void fun_key_menu(short menu) {
    // A number without a menu prints the common key names and leaves the labels standing.
    bool known = menu >= 1 && menu <= short(sizeof menus / sizeof menus[0]);
    set_text_position(menu_key_row, 1);
    print_text("%s", known ? menus[menu - 1].key_names : key_name_line);
    set_text_position(menu_label_row, 1);
    if (known) {
        print_text("%s", menus[menu - 1].labels);
    }
}

// ---------------------------------------------------------------- menus as records

const menu_key *menu_key_of(const menu *destin, unsigned char code) {
    for (int i = 0; i < destin->key_count; i++) {
        if (destin->keys[i].code == code) {
            return &destin->keys[i];
        }
    }
    return nullptr;
}

unsigned char read_function_key(void) {
    while (read_key_byte() != 0) {
    }
    return read_key_byte();
}

void run_menu(const menu *destin) {
    fun_key_menu(destin->number);
    for (;;) {
        unsigned char code = destin->read_key();
        const menu_key *key = menu_key_of(destin, code);
        if (key != nullptr && key->act == nullptr) {
            return;  // what the menu left on the screen stays as it is
        }
        const bank_entry *bank = nullptr;
        if (key == nullptr && destin->bank_act != nullptr) {
            bank = bank_entry_of_key(code);
        }
        if (key != nullptr) {
            key->act(key);
        } else if (bank != nullptr) {
            destin->bank_act(int(bank - bank_table));
        }
        if (destin->after_key != nullptr) {
            destin->after_key();
        }
        if (!destin->repeats) {
            return;
        }
        if (destin->bar_every_key) {
            fun_key_menu(destin->number);
        }
    }
}

// ---------------------------------------------------------------- comment

// The comment stands in white from column 1 and the rest of the row is blank, so that it
// covers an editor's line or a longer comment before it.
// DESIGN: One comment for the whole screen, on row 40
void show_comment(void) {
    set_text_position(comment_row, 1);
    set_text_colour(comment_colour);
    print_text("%-*.*s", log_mark_column - 1, comment_length_max, comment);
    set_text_colour(default_text_colour);
    show_log_mark(log_mark_shown);
}

// ---------------------------------------------------------------- the log's mark

bool log_mark_shown = false;

void show_log_mark(bool open) {
    log_mark_shown = open;
    set_text_position(comment_row, log_mark_column);
    print_text("%s", open ? "LOG" : "   ");
}

// ---------------------------------------------------------------- notices

char notice_shown[notice_width + 1];

// Each notice is padded to notice_width, so that it covers whatever notice stood there
// before; a longer text is cut to it.
void show_notice(const char *text) {
    set_text_position(notice_row, 1);
    print_text("%-*.*s", notice_width, notice_width, text);
    std::snprintf(notice_shown, sizeof notice_shown, "%s", text);
}

bool notice_row_clear(void) {
    return notice_shown[0] == 0;
}

bool show_notice_changes(const char *text) {
    const bool changed = std::strcmp(text, notice_shown) != 0;
    // Both as the row shows them: padded with spaces to notice_width.
    char now[notice_width + 1], next[notice_width + 1];
    std::snprintf(now, sizeof now, "%-*.*s", notice_width, notice_width, notice_shown);
    std::snprintf(next, sizeof next, "%-*.*s", notice_width, notice_width, text);
    int first = 0, last = notice_width - 1;
    while (first < notice_width && now[first] == next[first]) {
        first++;
    }
    while (last > first && now[last] == next[last]) {
        last--;
    }
    if (first < notice_width) {
        set_text_position(notice_row, short(first + 1));
        print_text("%.*s", last - first + 1, &next[first]);
    }
    std::snprintf(notice_shown, sizeof notice_shown, "%s", text);
    return changed;
}
