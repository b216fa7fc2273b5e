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
// KEPT: A reply that starts with ":" is framed by its next ":"
// DESIGN: A reply that names another source is passed over only after a failed fetch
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

// The source of the fetch before this one when it failed (a time-out or a bad reply), null
// after a good one or none.
static const source *failed_fetch = nullptr;

void forget_failed_fetch(void) {
    failed_fetch = nullptr;
}

// Receives the reply to the query of s.  After a failed fetch its answer may still come,
// late, after this query has gone out where no flush can catch it, and the answer to
// this query behind it.  So a reply that names the failed fetch's source, not this one,
// is passed over, up to stale_replies_max of them, so that a late answer never lands in
// the bank of the source asked for now.  Any other reply is taken as it comes, as the
// instrument sends it: one that names no source, one that names this one, and one that
// names another source when no late answer can be on its way (an instrument may name a
// reference memory's curve after the channel it was stored from).  True when buffer then
// holds a complete reply that is not passed over.
//
// The receives share the fetch's one deadline (begin_fetch_deadline): a line that drips,
// or answers late again and again, holds the viewer no longer than 7083 ms in all, however
// many replies it passes over.  A late answer and the answer behind it from an instrument
// that answers at once (1,052 bytes each, 2.2 s) are both in well before it.
// DESIGN: A reply that names another source is passed over only after a failed fetch
static bool receive_reply_for(const source *s) {
    rec_serial_string();
    for (int stale = 0; reply_status == reply_complete; stale++) {
        const source *named = source_named_in_reply();
        if (failed_fetch == nullptr || named != failed_fetch || named == s) {
            return true;
        }
        if (stale == stale_replies_max) {
            return false;
        }
        rec_serial_string();
    }
    return false;
}

// ---------------------------------------------------------------- the device that will not open

// The notice is "Cannot open " and the device as it was named.  A path too long for the
// row keeps its start and its end, with "..." between them: code page 437 has no
// ellipsis glyph.  A control character shows as "?", so that no name can move the text
// off the row.
// DESIGN: A serial device that cannot be opened: "Cannot open" and the path on row 41
void show_cannot_open(const char *device) {
    static const char prefix[] = "Cannot open ";
    constexpr int prefix_length = int(sizeof prefix) - 1;
    constexpr int room = notice_width - prefix_length;  // 68 characters of the path
    constexpr int head = (room - 3) / 2;                // 32 before the "...",
    constexpr int tail = room - 3 - head;               // 33 after it
    char text[notice_width + 1] = {};
    std::memcpy(text, prefix, size_t(prefix_length));
    int length = int(std::strlen(device));
    int n = prefix_length;
    for (int i = 0; i < length; i++) {
        if (length > room && i == head) {
            std::memcpy(&text[n], "...", 3);
            n += 3;
            i = length - tail;
        }
        unsigned char c = (unsigned char)device[i];
        text[n++] = c < 0x20 || c == 0x7F ? '?' : char(c);
    }
    text[n] = 0;
    show_notice(text);
}

// DESIGN: A silent instrument gives "No reply", and no bank changes
// DESIGN: A garbled reply gives "Bad reply", and no bank changes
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
    begin_fetch_deadline();
    bool own_reply = receive_reply_for(s);
    end_fetch_deadline();
    wavebank = s->bank;
    // A silent or garbled instrument must not wipe a good curve, so a failed fetch
    // leaves every bank and the graph as they were and says why on the notice row.
    if (reply_status == reply_timed_out) {
        failed_fetch = s;
        show_notice("No reply from oscilloscope");
        return;
    }
    if (!own_reply || decode_scope(wavebank) == 0) {
        failed_fetch = s;
        drop_input_before_next_query();  // the good part of it may still be coming
        show_notice("Bad reply from oscilloscope");
        return;
    }
    failed_fetch = nullptr;
    update_graph();
    update_text();
}
