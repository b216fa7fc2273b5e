// fuzz_load.cpp - any bytes as a waveform file, loaded over banks that may hold curves.
//
// Input:
//   byte 0   bits 5-0: the banks that start with the instrument's curve (the others empty)
//   bytes 1- the file, in the memory folder
//
// Checked on every input: load_waveform_file gives 0, and then every bank and the comment
// are as they were, the notice gives the reason and nothing but the notice row is drawn
// (the surface's record of what it wrote says so); or it gives 1, and then each bank is as
// it was or holds, valid, exactly what decoding its own kept reply into what it held gives,
// and the notice says what was loaded.  The comment is at most 70 characters of the
// screen's set (no control byte) either way, and nothing is drawn outside the graph viewport, the
// settings rows, the comment row and the notice (the screen outside them is compared with the one
// the target started from).  On the inputs chosen for the full checks, the load starts on a fresh
// start-up screen with the banks' graph, settings lines and comment drawn, and a refused
// file must leave every pixel but the notice row's as it was.

#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "fuzz_support.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "test_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    read_full_check_period();
    prepare_good_curves();
    reset_for_test();
    std::strcpy(comment, "before");
    update_graph();
    update_text();
    show_comment();
    screen_snapshot();  // what lies outside the regions a load draws in stays so for good
    return 0;
}

// The banks chosen by filled, the comment "before"; with the full checks, on a fresh
// start-up screen that shows them, kept as the picture to compare with.
static void set_up(int filled, bool full) {
    if (full) {
        reset_for_test();
    }
    for (int i = 0; i < bank_count; i++) {
        if (filled & (1 << i)) {
            *banks[i] = good_bank[i];
        } else {
            std::memset(banks[i], 0, sizeof *banks[i]);
        }
    }
    std::strcpy(comment, "before");
    if (full) {
        update_graph();
        update_text();
        show_comment();
        screen_snapshot();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    bool full = full_check_chosen(data, size);
    set_up(size > 0 ? data[0] : 0, full);
    static waveform before[bank_count];
    for (int i = 0; i < bank_count; i++) {
        before[i] = *banks[i];
    }

    int n = size > 1 ? int(size - 1) : 0;
    if (n > memory_file_room) {
        n = memory_file_room;
    }
    memory_file_put("f.csv", size > 1 ? (const char *)data + 1 : "", n);

    forget_drawn();
    if (load_waveform_file("f.csv") == 0) {
        for (int i = 0; i < bank_count; i++) {
            require(std::memcmp(banks[i], &before[i], sizeof(waveform)) == 0,
                    "a refused file changed a bank");
        }
        require(std::strcmp(comment, "before") == 0, "a refused file changed the comment");
        require(std::strncmp(notice_shown, "Cannot load: ", 13) == 0, "no reason shown");
        require_drawn_only_in_rows(notice_row, notice_row, "a refused file drew off row 41");
        if (full) {
            require_screen_unchanged_outside({0, 0, true, false, false});
        }
    } else {
        for (int i = 0; i < bank_count; i++) {
            if (std::memcmp(banks[i], &before[i], sizeof(waveform)) != 0) {
                require_decoded(banks[i], before[i], *banks[i], banks[i]->reply);
            }
        }
        require(std::strncmp(notice_shown, "Loaded ", 7) == 0, "no notice of the load");
    }
    require_screen_unchanged_outside({first_settings_row, comment_row, true, false});
    require_banks_sane();
    require(std::strlen(comment) <= size_t(comment_length_max), "comment too long");
    for (const char *c = comment; *c; c++) {
        unsigned char b = (unsigned char)*c;
        require((b >= 0x20 && b <= 0x7E) || b >= 0x80, "a control character in the comment");
    }
    return 0;
}
