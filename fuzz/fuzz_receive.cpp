// fuzz_receive.cpp - any bytes over the serial line, none included: first through
// rec_serial_string alone, then as the reply to a whole fetch, then a good reply to a
// second fetch behind whatever of the first reply came late.
//
// Input:
//   byte 0     bits 3-0: the function key of the first fetch (F1 + value mod 10, so
//              F7 to F10 fetch nothing); bits 7-4: the source of the second (mod 6)
//   bytes 1-2  big-endian: where the line falls silent once (mod the length + 1);
//              the bytes after that point come late
//   bytes 3-   the bytes on the line
//
// Checked on every input: buffer holds exactly the bytes up to the first ";", or all
// bytes before the silence, or the first 1999 bytes, then a NUL, with nothing written
// past the NUL, and reply_status says which; the fetch sends exactly its query; a fetch
// that timed out, overflowed, or ended on a reply outside the decoder's limits leaves
// every bank byte for byte as it was, draws nothing but the menu bar and the notice
// (the surface's record of what it wrote says so) and notes why as the notice; a good one
// (whatever source its reply names: no fetch failed before it) fills only its own bank
// and leaves the notice empty; nothing is ever drawn outside the graph viewport, the
// settings rows 33 to 39, the notice and the menu bar (the screen outside them is
// compared with the one the target started from); after a failed fetch what is left of
// its reply is dropped, so the second fetch gets its own curve.  On the inputs chosen
// for the full checks the fetch starts on that first screen, row 41 is read back off
// the pixels, and a failed fetch must leave the graph and the settings rows pixel for
// pixel as they were.

#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "fuzz_support.h"
#include "link/link.h"
#include "platform/platform.h"
#include "test_support.h"

static waveform base_banks[bank_count];
static unsigned char base_screen[screen_height][screen_width];

static const uint8_t *line_data = nullptr;
static int line_data_count = 0;
static int line_data_gap = 0;
static int queries_answered = 0;

// The first query is answered with the fuzz bytes, any later one with the good reply.
static void answer(const char *query) {
    if (queries_answered++ == 0) {
        line_append(line_data, line_data_count);
        line_gap = line_data_gap;
        return;
    }
    for (int i = 0; i < bank_count; i++) {
        if (std::strcmp(query, source_query[i]) == 0) {
            line_append(good_reply[i], good_reply_length[i]);
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    read_full_check_period();
    reset_for_test();
    prepare_good_curves();
    // ref_1 and ref_4 hold a curve, the others are empty.
    *banks[2] = good_bank[2];
    *banks[5] = good_bank[5];
    for (int i = 0; i < bank_count; i++) {
        base_banks[i] = *banks[i];
    }
    update_graph();
    update_text();
    std::memcpy(base_screen, framebuffer, sizeof framebuffer);
    screen_snapshot();       // what lies outside the regions a fetch draws in stays so for good
    receive_timeout_ms = 0;  // the scripted line never waits
    use_scripted_line();
    line_instrument = answer;
    return 0;
}

// The screen is left as the input before left it, unless the full checks want the first one.
static void restore(void) {
    start_link();  // no fetch before this input's first one has failed
    for (int i = 0; i < bank_count; i++) {
        *banks[i] = base_banks[i];
    }
    clear_key_queue();
    line_reset();
    queries_answered = 0;
}

static void check_reply_in_buffer(const unsigned char *bytes, int count, int gap) {
    require(buffer_closed(), "buffer not NUL-closed within its 2000 characters");
    int in_time = gap < count ? gap : count;  // bytes before the silence
    int semicolon = -1;
    for (int i = 0; i < in_time && i < buffer_size - 1; i++) {
        if (bytes[i] == ';') {
            semicolon = i;
            break;
        }
    }
    int stored = 0;
    if (semicolon >= 0) {
        require(reply_status == reply_complete, "a ; came but the reply is not complete");
        stored = semicolon + 1;
    } else if (in_time < buffer_size - 1) {
        require(reply_status == reply_timed_out, "the line fell silent but no time-out");
        stored = in_time;
    } else {
        require(reply_status == reply_overflowed, "1999 bytes without ; but no overflow");
        stored = buffer_size - 1;
    }
    require(std::memcmp(buffer, bytes, size_t(stored)) == 0, "buffer differs from the line");
    require(buffer[stored] == 0, "reply not closed by a NUL");
    for (int i = stored + 1; i < buffer_size; i++) {
        require(buffer[i] == char(0xA5), "written past the reply's NUL");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int choice = size > 0 ? data[0] : 0;
    int gap_choice = size > 2 ? (data[1] << 8 | data[2]) : 0;
    line_data = size > 3 ? data + 3 : data;
    line_data_count = size > 3 ? int(size - 3) : 0;
    if (line_data_count > line_room) {
        line_data_count = line_room;
    }
    line_data_gap = gap_choice % (line_data_count + 1);

    // The receive alone, on a line that already carries the bytes.
    restore();
    queries_answered = 1;
    line_append(line_data, line_data_count);
    line_gap = line_data_gap;
    std::memset(buffer, 0xA5, sizeof buffer);
    rec_serial_string();
    check_reply_in_buffer(line_data, line_data_count, line_data_gap);

    // A whole fetch with the bytes as its reply.
    bool full = full_check_chosen(data, size);
    restore();
    if (full) {
        std::memcpy(framebuffer, base_screen, sizeof framebuffer);
    }
    forget_drawn();
    unsigned char funkey = (unsigned char)(0x3B + (choice & 15) % 10);
    unsigned char keys[2] = {0, funkey};
    queue_key(keys, 2);
    talk_scope();
    int source = funkey - 0x3B;
    if (source >= bank_count) {
        require(line_sent_count == 0, "bytes sent without a fetch");
        for (int i = 0; i < bank_count; i++) {
            require(std::memcmp(banks[i], &base_banks[i], sizeof(waveform)) == 0,
                    "a bank changed without a fetch");
        }
        return 0;
    }
    int query_length = int(std::strlen(source_query[source]));
    require(line_sent_count == query_length &&
                std::memcmp(line_sent, source_query[source], size_t(query_length)) == 0,
            "the fetch did not send exactly its query");
    require(buffer_closed(), "buffer not NUL-closed after the fetch");
    int settings = 0, samples = 0, length = 0;
    // No fetch failed before this one, so no late answer can be on the line: the reply
    // is taken as it comes, whatever source it names, and must be complete and within
    // the decoder's limits.
    bool good =
        reply_status == reply_complete && reply_well_formed(buffer, &settings, &samples, &length);
    for (int i = 0; i < bank_count; i++) {
        if (good && i == source) {
            require_decoded(banks[i], base_banks[i], *banks[i], buffer);
        } else {
            require(std::memcmp(banks[i], &base_banks[i], sizeof(waveform)) == 0,
                    "a failed fetch changed a bank");
        }
    }
    require_banks_sane();
    const char *notice = reply_status == reply_timed_out ? "No reply from oscilloscope on scripted"
                         : !good                         ? "Bad reply from oscilloscope"
                                                         : "";
    require(std::strcmp(notice_shown, notice) == 0, "the fetch's notice is not the one it must be");
    // A failed fetch redraws nothing: graph and settings lines stay as they were.
    if (!good) {
        require_drawn_only_in_rows(notice_row, menu_label_row, "a failed fetch drew above row 41");
    }
    require_screen_unchanged_outside({33, 39, true, true});
    if (full) {
        require(notice_shows(notice), "row 41 does not show the fetch's notice");
        require_screen_unchanged_outside({good ? 33 : 0, 39, true, true, good});
    }

    // A second fetch, answered well; after a failed fetch the rest of its reply must be
    // gone first.
    bool first_failed = !good;
    waveform before_second[bank_count];
    for (int i = 0; i < bank_count; i++) {
        before_second[i] = *banks[i];
    }
    int second = (choice >> 4) % bank_count;
    unsigned char keys2[2] = {0, (unsigned char)(0x3B + second)};
    queue_key(keys2, 2);
    talk_scope();
    if (first_failed) {
        require(reply_status == reply_complete, "late bytes spoilt the next reply");
        // Every bank still holds its base contents, the good curve or nothing, and
        // decoding the good reply over either gives the good curve.
        require(std::memcmp(banks[second], &good_bank[second], sizeof(waveform)) == 0,
                "the second fetch did not get its own curve");
    }
    for (int i = 0; i < bank_count; i++) {
        if (i != second) {
            require(std::memcmp(banks[i], &before_second[i], sizeof(waveform)) == 0,
                    "the second fetch changed another bank");
        }
    }
    require_banks_sane();
    require(buffer_closed(), "buffer not NUL-closed after the second fetch");
    return 0;
}
