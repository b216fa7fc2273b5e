// erase.cpp - the Erase menu (F8): empties one bank or all six.

#include "display/display.h"
#include "files/files.h"
#include "platform/platform.h"
#include "store/store.h"

static constexpr short all_banks = -1;

// Empties bank (an index in bank order), or all six for all_banks, and redraws.
// DESIGN: F8 empties a bank by its valid flag and clears the rows below the graph
static void erase(int bank) {
    for (int i = 0; i < bank_count; i++) {
        if (bank == all_banks || bank == i) {
            banks[i]->valid = 0;  // the rest of the record stays; nothing reads it now
        }
    }
    // The settings lines close up, so the rows they leave would keep an erased bank's
    // line, and every readout row would stand beside another bank's line: the heading, the
    // readout and the settings rows are all cleared, and the lines of the banks left are
    // printed again. The shell then has the table that stood there printed again.
    for (short row = readout_heading_row; row < comment_row; row++) {
        set_text_position(row, 1);
        print_text("%*s", text_grid_columns, "");
    }
    // The heading's row reaches into the graph's last pixel row, so the graph comes after.
    update_graph();
    update_text();
}

static void erase_all(const menu_key *) {
    erase(all_banks);
}

static const menu_key erase_keys[] = {
    {0x41, erase_all, all_banks, 0},  // F7 "All"
};

// As the source menu: F1 to F6 erase the bank they would fetch, F7 all six; F8 to F10 or
// another two-byte key go back with nothing erased, and plain keys are passed over.
static const menu erase_menu = {
    .number = menu_erase,
    .keys = erase_keys,
    .key_count = int(sizeof erase_keys / sizeof erase_keys[0]),
    .read_key = read_function_key,
    .repeats = 0,
    .bar_every_key = 0,
    .after_key = nullptr,
    .bank_act = erase,
};

void erase_banks(void) {
    run_menu(&erase_menu);
}
