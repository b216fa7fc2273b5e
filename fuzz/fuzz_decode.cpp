// fuzz_decode.cpp - any bytes as a received reply, decoded into any bank and
// checked against an oracle of its own; for one input in full_check_period, the graph,
// the settings lines and the cursor readout are then drawn from the banks and checked.
//
// Input:
//   byte 0     bits 2-0: the bank (mod 6); bit 3: that bank starts empty;
//              bit 4: the other banks start empty (else each holds the instrument's curve)
//   bytes 1-4  cursor_1 and cursor_2, two big-endian 16-bit numbers folded into
//              0 <= cursor_1 < cursor_2 <= 500
//   bytes 5-   the reply as the receive leaves it in buffer: at most 1999 bytes, then its
//              NUL; past the NUL, the text holds a well-formed reply that must never be read
//
// Checked on every input: decode_reply gives 1 exactly for a reply within the decoder's
// limits; then the bank holds what the reply says and nothing else changed; on 0 every
// bank is byte for byte as it was; the reply is only read; valid is 0 or 1 and a valid
// bank's texts are NUL-closed.  On the inputs chosen for the full checks, drawn from the
// banks as they are then: the cursors lie within 0..500 in order, nothing is drawn
// outside the graph viewport and the text rows in use, and the graph holds no colour but
// the grid's and the traces' of valid banks.

#include <cstdint>
#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "fuzz_support.h"
#include "link/link.h"
#include "platform/platform.h"
#include "test_support.h"

static waveform base_banks[bank_count];
static const waveform empty_bank = {};
static unsigned char base_screen[screen_height][screen_width];
// What the reply's text holds past its NUL: the good reply, repeated, so that a read beyond
// the NUL would find a curve.
static char filler[buffer_size];
static char reply_text[buffer_size];

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    read_full_check_period();
    reset_for_test();
    prepare_good_curves();
    for (int i = 0; i < bank_count; i++) {
        *banks[i] = good_bank[i];
        base_banks[i] = good_bank[i];
    }
    update_graph();
    update_text();
    update_cursors();
    std::memcpy(base_screen, framebuffer, sizeof framebuffer);
    for (int i = 0; i < buffer_size; i++) {
        filler[i] = char(good_reply[0][i % good_reply_length[0]]);
    }
    return 0;
}

static int byte_at(const uint8_t *data, size_t size, size_t i) {
    return i < size ? data[i] : 0;
}

// The graph, the settings lines and the readout drawn from the banks as they are, over the
// screen as it was before the decode.
static void require_drawn_from_banks(const uint8_t *data, size_t size) {
    int c1 = (byte_at(data, size, 1) << 8 | byte_at(data, size, 2)) % 500;
    int c2 = c1 + 1 + (byte_at(data, size, 3) << 8 | byte_at(data, size, 4)) % (500 - c1);
    cursor_1.position = short(c1);
    cursor_2.position = short(c2);

    std::memcpy(framebuffer, base_screen, sizeof framebuffer);
    screen_snapshot();
    update_graph();
    update_text();
    update_cursors();
    require_cursors_sane();

    int valid_banks = 0;
    bool colour_allowed[16] = {};
    colour_allowed[0] = colour_allowed[7] = true;  // background, grid
    for (int i = 0; i < bank_count; i++) {
        if (banks[i]->valid == 1) {
            valid_banks++;
            colour_allowed[trace_colour[i]] = true;
        }
    }
    require_screen_unchanged_outside({33, 33 + valid_banks, false, false});
    require_graph_colours(colour_allowed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int choice = byte_at(data, size, 0);
    int target = (choice & 7) % bank_count;
    const waveform *before[bank_count];
    for (int i = 0; i < bank_count; i++) {
        bool empty = (i == target && (choice & 8)) || (i != target && (choice & 16));
        before[i] = empty ? &empty_bank : &base_banks[i];
        *banks[i] = *before[i];
    }

    const unsigned char *reply = size > 5 ? data + 5 : data;
    int n = size > 5 ? int(size - 5) : 0;
    if (n > buffer_size - 1) {
        n = buffer_size - 1;
    }
    std::memcpy(reply_text, filler, sizeof reply_text);
    std::memcpy(reply_text, reply, size_t(n));
    reply_text[n] = 0;
    static char reply_before[buffer_size];
    std::memcpy(reply_before, reply_text, sizeof reply_text);

    wavebank = banks[target];
    signed char decoded = decode_reply(reply_text, target, wavebank);

    require(std::memcmp(reply_text, reply_before, sizeof reply_text) == 0,
            "decode_reply wrote the reply");
    int settings = 0, samples = 0, length = 0;
    bool well_formed = reply_well_formed(reply_text, &settings, &samples, &length);
    require(decoded == (well_formed ? 1 : 0), "decode_reply's result disagrees with the limits");
    for (int i = 0; i < bank_count; i++) {
        if (decoded == 1 && i == target) {
            require_decoded(banks[i], *before[i], *banks[i], reply_text);
        } else {
            require(std::memcmp(banks[i], before[i], sizeof(waveform)) == 0,
                    "a bank changed that the decode must leave alone");
        }
    }
    require_banks_sane();

    if (full_check_chosen(data, size)) {
        require_drawn_from_banks(data, size);
    }
    return 0;
}
