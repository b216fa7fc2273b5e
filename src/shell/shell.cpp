// shell.cpp - start-up, the main command loop and the function-key menu bar.

#include "shell/shell.h"

#include "cursors/cursors.h"
#include "display/display.h"
#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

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
    set_text_position(42, 1);
    print_text("%s", key_name_line);
    set_text_position(43, 1);
    if (menu >= menu_main && menu <= menu_cursor) {
        print_text("%s", label_lines[menu - 1]);
    }
}

// ---------------------------------------------------------------- notices

// The longest notice, "Bad reply from oscilloscope", is 27 characters; each notice is
// padded to that width so that it covers whatever notice stood there before.
static constexpr int notice_width = 27;

void show_notice(const char *text) {
    set_text_position(notice_row, 1);
    print_text("%-*.*s", notice_width, notice_width, text);
}

// ---------------------------------------------------------------- start-up

void start_up(void) {
    for (waveform *bank : banks) {
        bank->valid = 0;
    }
    cursor_1.position = 10;
    cursor_2.position = 490;
    set_mode(mode_graphics);
    set_text_rows(text_grid_rows);
    set_graph_viewport();
    init_serial();
    full_grid = 1;
    display_grid();
}

// ---------------------------------------------------------------- main command loop

// What each function key does in the main menu, by its second byte.
enum main_action : signed char { do_nothing, toggle_grid, print, fetch, measure, leave };

struct main_key {
    unsigned char funkey;
    main_action action;
};

static const main_key main_keys[] = {
    {0x3B, toggle_grid},  // F1 "Grid"
    {0x3C, print},        // F2 "Print"
    {0x3D, do_nothing},   // F3 "Load": no waveform files exist
    {0x3E, do_nothing},   // F4 "Save"
    {0x3F, do_nothing},   // F5 "Comment"
    {0x40, fetch},        // F6 "Scope"
    {0x41, measure},      // F7 "Cursors"
    {0x42, do_nothing},   // F8 "Erase"
    {0x43, do_nothing},   // F9, no label
    {0x44, leave},        // F10 "EXIT"
};

static main_action action_of(unsigned char funkey) {
    for (const main_key &k : main_keys) {
        if (k.funkey == funkey) {
            return k.action;
        }
    }
    return do_nothing;  // a plain key, or a two-byte key without a command
}

void main_command_loop(void) {
    for (;;) {
        fun_key_menu(menu_main);
        unsigned char key = read_key_byte();
        // Only the first byte of a key can end the program: 0xE0 0x51 (Page Down) does not.
        if (key == 'Q' || key == 'q') {
            set_mode(mode_text);
            host.end_program(0);
            return;
        }
        unsigned char funkey = 0;
        if (key == 0 || key == 0xE0) {
            funkey = read_key_byte();
        }
        switch (action_of(funkey)) {
            case toggle_grid:
                full_grid = (signed char)((full_grid + 1) & 1);
                update_graph();
                break;
            case print:
                print_screen();
                break;
            case fetch:
                talk_scope();
                break;
            case measure:
                move_cursors();
                break;
            case leave:
                set_mode(mode_default);
                host.end_program(0);
                return;
            case do_nothing:
                break;
        }
    }
}
