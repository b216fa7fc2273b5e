// shell.cpp - start-up and the main command loop.

#include "shell/shell.h"

#include "cursors/cursors.h"
#include "display/display.h"
#include "files/files.h"
#include "link/link.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- start-up

// DESIGN: A serial device that cannot be opened: the reason on row 41
void start_up(void) {
    start_store();
    start_display();
    start_cursors();
    start_panel();
    start_files();
    if (start_link() != 0) {
        // The reason a person can act on: a group to join, a port that is not there.
        if (serial.failure()->text[0] != 0) {
            show_long_notice(serial.failure());
        } else {
            show_cannot_open(serial.device());
        }
    }
}

// ---------------------------------------------------------------- main command loop

static void toggle_grid(const menu_key *) {
    full_grid = (signed char)((full_grid + 1) & 1);
    update_graph();
    show_gate_cursor_lines();  // the lines the Measure table's values are read between
}

static void print(const menu_key *) {
    print_screen();
}

static void load(const menu_key *) {
    load_waveforms();
}

static void save(const menu_key *) {
    save_waveforms();
}

static void note(const menu_key *) {
    edit_comment();
}

static void fetch(const menu_key *) {
    talk_scope();
}

static void measure(const menu_key *) {
    move_cursors();
}

static void erase(const menu_key *) {
    erase_banks();
}

static void measure_all(const menu_key *) {
    measure_menu();
}

static void leave(const menu_key *) {
    end_log();
    set_mode(mode_default);
    host.end_program(0);
}

// clang-format off
static const menu_key main_keys[] = {
    {0x3B, toggle_grid, 0, 0},  // F1 "Grid"
    {0x3C, print,       0, 0},  // F2 "Print"
    {0x3D, load,        0, 0},  // F3 "Load"
    {0x3E, save,        0, 0},  // F4 "Save"
    {0x3F, note,        0, 0},  // F5 "Comment"
    {0x40, fetch,       0, 0},  // F6 "Scope"
    {0x41, measure,     0, 0},  // F7 "Cursors"
    {0x42, erase,       0, 0},  // F8 "Erase"
    {0x43, measure_all, 0, 0},  // F9 "Measure"
    {0x44, leave,       0, 0},  // F10 "EXIT"
};
// clang-format on

// KEPT: "q" ends in text mode, F10 in the default mode
// A key's first byte is read; "q" or "Q" ends the program there.  Only the first byte of a
// key can: 0xE0 0x51 (Page Down) does not.  A two-byte key gives its second byte, which
// selects the command; a plain key gives 0, which selects none.
static unsigned char read_main_key(void) {
    unsigned char key = read_key_byte();
    if (key == 'Q' || key == 'q') {
        end_log();
        set_mode(mode_text);
        host.end_program(0);
    }
    if (key == 0 || key == 0xE0) {
        return read_key_byte();
    }
    return 0;
}

const menu main_menu = {
    .number = menu_main,
    .keys = main_keys,
    .key_count = int(sizeof main_keys / sizeof main_keys[0]),
    .read_key = read_main_key,
    .repeats = 1,
    .bar_every_key = 1,  // a command may have shown another menu's bar
    .after_key = nullptr,
    .bank_act = nullptr,
};

void main_command_loop(void) {
    run_menu(&main_menu);
}
