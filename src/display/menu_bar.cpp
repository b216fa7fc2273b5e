// menu_bar.cpp - the bottom rows of the screen: the function-key menu bar on rows 42 and 43,
// the one-line notices on row 41 and the comment on row 40; and the graticule form the main
// menu's F1 switches.

#include <cstdio>

#include "display/display.h"
#include "platform/platform.h"

signed char full_grid = 1;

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
     " Grid    Print   Load    Save   Comment  Scope  Cursors  Erase            EXIT "},  // 1
    {key_name_line,
     " CH 1      CH 2    REF1    REF2    REF3    REF4                          RETURN"},  // 2
    {key_name_line,
     " Left    Right   Both     <-      ->    <<-      ->>                     RETURN"},  // 3
    {editor_key_line,
     " OK       Cancel                                                               "},  // 4
    {key_name_line,
     " CH 1      CH 2    REF1    REF2    REF3    REF4   All                    RETURN"},  // 5
};

static_assert(sizeof key_name_line == 78 && sizeof editor_key_line == 78, "77 characters");

void fun_key_menu(short menu) {
    // A number without a menu prints the common key names and leaves the labels standing.
    bool known = menu >= menu_main && menu <= menu_erase;
    set_text_position(menu_key_row, 1);
    print_text("%s", known ? menus[menu - 1].key_names : key_name_line);
    set_text_position(menu_label_row, 1);
    if (known) {
        print_text("%s", menus[menu - 1].labels);
    }
}

// ---------------------------------------------------------------- comment

// The comment stands in white from column 1 and the rest of the row is blank, so that it
// covers an editor's line or a longer comment before it.
// DESIGN: One comment for the whole screen, on row 40
void show_comment(void) {
    set_text_position(comment_row, 1);
    set_text_colour(comment_colour);
    print_text("%-*.*s", text_grid_columns, comment_length_max, comment);
    set_text_colour(default_text_colour);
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
