// shell.cpp - start-up and the main command loop.

#include "shell/shell.h"

#include "cursors/cursors.h"
#include "display/display.h"
#include "files/files.h"
#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- start-up

// DESIGN: A serial device that cannot be opened: "Cannot open" and the path on row 41
void start_up(void) {
    for (waveform *bank : banks) {
        bank->valid = 0;
    }
    start_cursors();
    start_files();
    set_mode(mode_graphics);
    notice_shown[0] = 0;  // the new mode cleared the screen, notice row and all
    set_text_rows(text_grid_rows);
    set_graph_viewport();
    if (init_serial() != 0) {
        show_cannot_open(serial.device());  // the reason is on stderr; a fetch says "No reply"
    }
    full_grid = 1;
    display_grid();
}

// ---------------------------------------------------------------- main command loop

// What each function key does in the main menu, by its second byte.
enum main_action : signed char {
    do_nothing,
    toggle_grid,
    print,
    load,
    save,
    note,
    fetch,
    measure,
    erase,
    leave
};

struct main_key {
    unsigned char funkey;
    main_action action;
};

static const main_key main_keys[] = {
    {0x3B, toggle_grid},  // F1 "Grid"
    {0x3C, print},        // F2 "Print"
    {0x3D, load},         // F3 "Load"
    {0x3E, save},         // F4 "Save"
    {0x3F, note},         // F5 "Comment"
    {0x40, fetch},        // F6 "Scope"
    {0x41, measure},      // F7 "Cursors"
    {0x42, erase},        // F8 "Erase"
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

// KEPT: "q" ends in text mode, F10 in the default mode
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
            case load:
                load_waveforms();
                break;
            case save:
                save_waveforms();
                break;
            case note:
                edit_comment();
                break;
            case fetch:
                talk_scope();
                break;
            case measure:
                move_cursors();
                break;
            case erase:
                erase_banks();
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
