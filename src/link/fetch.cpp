// fetch.cpp - the curve fetch: the source menu, one query, one reply, one bank.

#include <cstring>

#include "display/display.h"
#include "link/link.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/store.h"

// One source of the instrument: the key that selects it, the query that asks for its
// curve (no line end: the ";" closes the command) and the bank its reply goes into.
struct source {
    unsigned char funkey;
    const char *query;
    waveform *bank;
};

static const source sources[] = {
    {0x3B, "CURV? CH1;", &chanel_1},  // F1 "CH 1"
    {0x3C, "CURV? CH2;", &chanel_2},  // F2 "CH 2"
    {0x3D, "CURV? REF1;", &ref_1},    // F3 "REF1"
    {0x3E, "CURV? REF2;", &ref_2},    // F4 "REF2"
    {0x3F, "CURV? REF3;", &ref_3},    // F5 "REF3"
    {0x40, "CURV? REF4;", &ref_4},    // F6 "REF4"
};

static const source *source_of(unsigned char funkey) {
    for (const source &s : sources) {
        if (s.funkey == funkey) {
            return &s;
        }
    }
    return nullptr;  // F7 to F10, a cursor key: used up, no fetch
}

void talk_scope(void) {
    fun_key_menu(menu_source);
    // Plain keys, and both bytes of an 0xE0 key, are passed over until a function key.
    while (read_key_byte() != 0) {
    }
    signed char funkey = (signed char)read_key_byte();
    const source *s = source_of((unsigned char)funkey);
    if (s == nullptr) {
        return;
    }
    show_notice("");
    std::memcpy(buffer, s->query, std::strlen(s->query) + 1);
    send_serial_string();
    rec_serial_string();
    wavebank = s->bank;
    // The old program decoded whatever had come and marked the bank valid, so a silent
    // or garbled instrument wiped a good curve; a failed fetch now leaves every bank and
    // the graph as they were and says why on the notice row.
    if (reply_status == reply_timed_out) {
        show_notice("No reply from oscilloscope");
        return;
    }
    if (reply_status == reply_overflowed || decode_scope(wavebank) == 0) {
        drop_input_before_next_query();  // the good part of it may still be coming
        show_notice("Bad reply from oscilloscope");
        return;
    }
    update_graph();
    update_text();
}
