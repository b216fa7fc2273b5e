// fetch.cpp - the curve fetch: the source menu, one query, one reply, one bank.

#include <cstring>

#include "display/display.h"
#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

// One source of the instrument: the key that selects it, the query that asks for its
// curve (no line end: the ";" closes the command), the name the instrument gives it in
// the reply's header ("CURV CH1:...") and the bank its reply goes into.
struct source {
    unsigned char funkey;
    const char *query;
    const char *name;
    waveform *bank;
};

static const source sources[] = {
    {0x3B, "CURV? CH1;", "CH1", &chanel_1},  // F1 "CH 1"
    {0x3C, "CURV? CH2;", "CH2", &chanel_2},  // F2 "CH 2"
    {0x3D, "CURV? REF1;", "REF1", &ref_1},   // F3 "REF1"
    {0x3E, "CURV? REF2;", "REF2", &ref_2},   // F4 "REF2"
    {0x3F, "CURV? REF3;", "REF3", &ref_3},   // F5 "REF3"
    {0x40, "CURV? REF4;", "REF4", &ref_4},   // F6 "REF4"
};

// Replies to an earlier query that may still come in ahead of the one asked for.
static constexpr int stale_replies_max = 2;

static const source *source_of(unsigned char funkey) {
    for (const source &s : sources) {
        if (s.funkey == funkey) {
            return &s;
        }
    }
    return nullptr;  // F7 to F10, a cursor key: used up, no fetch
}

// The source whose name the complete reply in buffer gives just before its first ":"
// ("CURV CH1:..." names CH1), or null when it names none of them.
static const source *source_named_in_reply(void) {
    int colon = 1;
    while (colon < buffer_size && buffer[colon] != 0 && buffer[colon] != ':') {
        colon++;
    }
    if (colon >= buffer_size || buffer[colon] != ':') {
        return nullptr;
    }
    for (const source &s : sources) {
        int length = int(std::strlen(s.name));
        int start = colon - length;
        if (start >= 0 && std::memcmp(&buffer[start], s.name, size_t(length)) == 0 &&
            (start == 0 || buffer[start - 1] == ' ')) {
            return &s;
        }
    }
    return nullptr;
}

// Receives the reply to the query of s. A reply that names another source is the late
// answer to an earlier query that timed out, and the answer to this one comes behind it:
// up to stale_replies_max of them are passed over, so that a late answer never lands in
// the bank of the source asked for now. A reply that names no source at all is taken as
// it comes. True when buffer then holds a complete reply that names no other source.
static bool receive_reply_for(const source *s) {
    rec_serial_string();
    for (int stale = 0; reply_status == reply_complete; stale++) {
        const source *named = source_named_in_reply();
        if (named == nullptr || named == s) {
            return true;
        }
        if (stale == stale_replies_max) {
            return false;
        }
        rec_serial_string();
    }
    return false;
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
    bool own_reply = receive_reply_for(s);
    wavebank = s->bank;
    // A silent or garbled instrument must not wipe a good curve, so a failed fetch
    // leaves every bank and the graph as they were and says why on the notice row.
    if (reply_status == reply_timed_out) {
        show_notice("No reply from oscilloscope");
        return;
    }
    if (!own_reply || decode_scope(wavebank) == 0) {
        drop_input_before_next_query();  // the good part of it may still be coming
        show_notice("Bad reply from oscilloscope");
        return;
    }
    update_graph();
    update_text();
}
