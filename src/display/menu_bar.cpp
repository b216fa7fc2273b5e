// menu_bar.cpp - the bottom rows of the screen: the function-key menu bar on rows 42 and 43
// and the one-line notices on row 41; and the graticule form the main menu's F1 switches.

#include <cstdio>

#include "display/display.h"
#include "platform/platform.h"

signed char full_grid = 1;

// ---------------------------------------------------------------- menu bar

// The key-name line is the same in every menu; each label line is 79 characters,
// so one covers the one before it completely. Column 80 is never written.
static const char key_name_line[] =
    " F1       F2      F3      F4      F5     F6       F7      F8      F9      F10";
static const char *const label_lines[] = {
    " Grid    Print   Load    Save   Comment  Scope  Cursors  Erase            EXIT ",  // 1 main
    " CH 1      CH 2    REF1    REF2    REF3    REF4                          RETURN",  // 2 source
    " Left    Right   Both     <-      ->    <<-      ->>                     RETURN",  // 3 cursor
};

void fun_key_menu(short menu) {
    set_text_position(menu_key_row, 1);
    print_text("%s", key_name_line);
    set_text_position(menu_label_row, 1);
    if (menu >= menu_main && menu <= menu_cursor) {
        print_text("%s", label_lines[menu - 1]);
    }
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
