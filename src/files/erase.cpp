// erase.cpp - the Erase menu (F8): empties one bank or all six.

#include "display/display.h"
#include "files/files.h"
#include "platform/platform.h"
#include "store/store.h"

static constexpr short all_banks = -1;

// Empties bank (an index in bank order), or all six for all_banks, and has what depends on
// the banks drawn again: the rows below the graph are cleared first, as the settings lines
// close up.
// DESIGN: F8 empties a bank by its valid flag and clears the rows below the graph
static void erase(int bank) {
    int mask = 0;
    for (int i = 0; i < bank_count; i++) {
        if (bank == all_banks || bank == i) {
            banks[i]->valid = 0;  // the rest of the record stays; nothing reads it now
            mask |= bank_bit(i);
        }
    }
    banks_changed(mask, change_erased);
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
