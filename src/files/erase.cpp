// erase.cpp - the Erase menu (F8): empties one bank or all six.

#include "display/display.h"
#include "files/files.h"
#include "platform/platform.h"
#include "store/store.h"

// The key that erases each bank, as the source menu's key fetches it; F7 "All".
struct erase_key {
    unsigned char funkey;
    signed char bank;  // index in bank order; all_banks for every bank
};

static constexpr signed char all_banks = -1;

static const erase_key erase_keys[] = {
    {0x3B, 0},          // F1 "CH 1"
    {0x3C, 1},          // F2 "CH 2"
    {0x3D, 2},          // F3 "REF1"
    {0x3E, 3},          // F4 "REF2"
    {0x3F, 4},          // F5 "REF3"
    {0x40, 5},          // F6 "REF4"
    {0x41, all_banks},  // F7 "All"
};

static const erase_key *erase_key_of(unsigned char funkey) {
    for (const erase_key &k : erase_keys) {
        if (k.funkey == funkey) {
            return &k;
        }
    }
    return nullptr;  // F8 to F10 or another two-byte key: back, nothing erased
}

// DESIGN: F8 empties a bank by its valid flag and clears the rows below the graph
void erase_banks(void) {
    fun_key_menu(menu_erase);
    // As in the source menu: plain keys, and both bytes of an 0xE0 key, are passed over
    // until a function key.
    while (read_key_byte() != 0) {
    }
    const erase_key *key = erase_key_of(read_key_byte());
    if (key == nullptr) {
        return;
    }
    for (int i = 0; i < bank_count; i++) {
        if (key->bank == all_banks || key->bank == i) {
            banks[i]->valid = 0;  // the rest of the record stays; nothing reads it now
        }
    }
    // The settings lines close up, so the rows they leave would keep an erased bank's
    // line, and every readout row would stand beside another bank's line: the heading, the
    // readout and the settings rows are all cleared, and the lines of the banks left are
    // printed again. The next cursor key prints the readout anew.
    for (short row = readout_heading_row; row < comment_row; row++) {
        set_text_position(row, 1);
        print_text("%*s", text_grid_columns, "");
    }
    // The heading's row reaches into the graph's last pixel row, so the graph comes after.
    update_graph();
    update_text();
}
