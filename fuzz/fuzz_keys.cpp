// fuzz_keys.cpp - any key bytes through the main command loop, the source menu, the
// cursor menu, the Erase menu and the two editors, with the simulated instrument answering
// each query well or badly and saves going to the memory folder.
//
// Input: the bytes, read from the front, are the keys typed, one byte per wait; read
// from the back, they choose how the instrument answers each query in turn:
//   0, 5-7  the instrument's reply            1  silence
//   2       the reply cut short (by the next byte from the back), the rest comes late
//   3       garbage without ":" or ";", then ";"
//   4       2000 + 20 x (next byte) bytes without ";", then ";"
// The run ends when the keys are used up, or on "q", "Q" or F10 in the main menu.
//
// Checked before every key and at the end: every bank is empty or holds exactly the
// instrument's curve for its source, erased or not; valid is 0 or 1; buffer is NUL-closed;
// the comment is at most 70 characters of the screen's set (no control byte); the cursors
// lie within 0..500 in order.
// Before every screen_check_keys-th key and at the end: nothing is drawn outside the graph
// viewport, the text rows 33 to 40, the notice and the menu bar (the screen outside them
// is compared with the start-up screen, which every input starts from).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cursors/cursors.h"
#include "fuzz_support.h"
#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "test_support.h"

static const uint8_t *input = nullptr;
static size_t input_size = 0;
static size_t next_key = 0;    // from the front
static size_t next_fault = 0;  // counted from the back

static int fault_byte(void) {
    if (next_fault >= input_size) {
        return 0;
    }
    return input[input_size - 1 - next_fault++];
}

// Keys between two looks at the whole screen: a key costs far less than such a look.
constexpr int screen_check_keys = 16;
static int keys_since_screen_check = 0;

// 1 when the count bytes at bytes are all 0.
static bool all_zero(const void *bytes, size_t count) {
    const unsigned char *b = (const unsigned char *)bytes;
    return count == 0 || (b[0] == 0 && std::memcmp(b, b + 1, count - 1) == 0);
}

static void require_state(bool whole_screen) {
    require(buffer_closed(), "buffer not NUL-closed");
    require_banks_sane();
    require_cursors_sane();
    for (int i = 0; i < bank_count; i++) {
        // F8 marks a bank empty and leaves the rest of it; F3 can only bring back a curve
        // that F4 saved, which is the instrument's.  Past valid, a bank is all 0 or the
        // curve; valid is 0 or 1 (checked above), and 1 only with the curve.  F6 F8 makes
        // it an average of the instrument's curves, all the same: each sum is the count
        // times the curve's code.
        const char *bank = (const char *)banks[i];
        const char *good = (const char *)&good_bank[i];
        size_t rest = sizeof(waveform) - 1;
        size_t curve_part = offsetof(waveform, average_count) - 1;
        bool curve = std::memcmp(bank + 1, good + 1, curve_part) == 0;
        const waveform *b = banks[i];
        require(b->average_count >= 0 && b->average_count <= average_curves_max,
                "an average of too many curves");
        for (int k = 0; curve && b->average_count > 0 && k < trace_samples; k++) {
            const int code = b->sample_value[k];
            curve = b->average_sum[k] == b->average_count * code &&
                    b->average_clipped[k] == (code == 0 || code == 255);
        }
        require(curve || (banks[i]->valid == 0 && all_zero(bank + 1, rest)),
                "a bank holds neither nothing nor its source's curve");
    }
    require(std::strlen(comment) <= size_t(comment_length_max), "comment too long");
    for (const char *c = comment; *c; c++) {
        unsigned char b = (unsigned char)*c;
        require((b >= 0x20 && b <= 0x7E) || b >= 0x80, "a control character in the comment");
    }
    if (whole_screen || ++keys_since_screen_check == screen_check_keys) {
        keys_since_screen_check = 0;
        require_screen_unchanged_outside({33, 40, true, true});
    }
}

static void answer(const char *query) {
    int source = -1;
    for (int i = 0; i < bank_count; i++) {
        if (std::strcmp(query, source_query[i]) == 0) {
            source = i;
        }
    }
    require(source >= 0, "a query the fetch never sends");
    const unsigned char *reply = good_reply[source];
    int length = good_reply_length[source];
    static unsigned char made[line_room];
    switch (fault_byte() % 8) {
        case 1:
            return;
        case 2:
            line_gap = line_count + fault_byte() * length / 256;
            line_append(reply, length);
            return;
        case 3: {
            unsigned seed = unsigned(fault_byte()) * 2654435761u + 1;
            int n = 1 + int(seed >> 24) * 4;
            for (int i = 0; i < n; i++) {
                seed = seed * 1103515245u + 12345u;
                unsigned char b = (unsigned char)(seed >> 16);
                made[i] = (b == ':' || b == ';') ? 'x' : b;
            }
            made[n] = ';';
            line_append(made, n + 1);
            return;
        }
        case 4: {
            int n = 2000 + 20 * fault_byte();
            for (int i = 0; i < n; i++) {
                made[i] = reply[i % (length - 1)] == ';' ? '0' : reply[i % (length - 1)];
            }
            made[n] = ';';
            line_append(made, n + 1);
            return;
        }
        default:
            line_append(reply, length);
            return;
    }
}

// The keyboard: one input byte per wait, checking the state first; no byte left ends it.
static void fuzz_wait_events(int) {
    require_state(false);
    if (next_key >= input_size) {
        throw program_ended{keys_exhausted_status};
    }
    unsigned char key = input[next_key++];
    queue_key(&key, 1);
}

static void fuzz_end_program(int status) {
    throw program_ended{status};
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    read_full_check_period();
    prepare_good_curves();
    reset_for_test();
    screen_snapshot();  // the start-up screen, as every input starts from it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    reset_for_test();
    receive_timeout_ms = 0;  // the scripted line never waits
    use_scripted_line();
    line_reset();
    line_instrument = answer;
    host.wait_events = fuzz_wait_events;
    host.end_program = fuzz_end_program;
    input = data;
    input_size = size;
    next_key = next_fault = 0;
    keys_since_screen_check = 0;

    int status = -1;
    try {
        main_command_loop();
    } catch (const program_ended &end) {
        status = end.status;
    }
    require(status == 0 || status == keys_exhausted_status,
            "the main command loop returned or ended with another status");
    require_state(true);
    return 0;
}
