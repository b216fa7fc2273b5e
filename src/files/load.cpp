// load.cpp - F3 Load: curves back from a file that F4 saved.
//
// Only the lines that begin with "#", up to the first line that does not, are read:
//
//   # dsoview waveforms 1          must be the first line; another version is refused
//   # comment <text>               sets the comment (cut to 70, unprintable bytes as "?")
//   # <bank> reply <reply>         CH1, CH2, REF1 ... REF4, each at most once; the reply
//                                  with \xHH for the bytes written so
//   # anything else                passed over ("# saved ..." among them)
//
// The sample rows are not read back: they follow from the replies. Every reply is decoded
// by the decoder a fetch uses, into a scratch copy of its bank, so that a field whose index
// has no table row keeps the bank's value as it would in a fetch. Nothing on the screen or
// in a bank changes until every line of the file has been read and every reply decoded:
// a file that fails anywhere leaves all as it was.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "link/link.h"
#include "platform/platform.h"
#include "store/store.h"

static char file_start[load_room];
static waveform scratch[bank_count];
static char reply_text[buffer_size];  // one reply put back as received, for the decoder

static const char format_line[] = "# dsoview waveforms 1";
static const char format_name[] = "# dsoview waveforms ";
static const char comment_mark[] = "# comment";

// Puts why the file is not loaded into destin; returns 0 for the caller to pass on.
static signed char refuse(load_result *destin, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
static signed char refuse(load_result *destin, const char *format, ...) {
    static const char prefix[] = "Cannot load: ";
    char *notice = destin->text;
    std::memcpy(notice, prefix, sizeof prefix);
    va_list args;
    va_start(args, format);
    std::vsnprintf(notice + sizeof prefix - 1, sizeof destin->text - (sizeof prefix - 1), format,
                   args);
    va_end(args);
    destin->loaded = 0;
    return 0;
}

// ---------------------------------------------------------------- lines

// One line of the part read: where it starts and how long it is, without "\n" or "\r\n".
struct text_line {
    const char *text;
    int length;
};

static bool starts_with(const text_line &line, const char *prefix) {
    int n = int(std::strlen(prefix));
    return line.length >= n && std::memcmp(line.text, prefix, size_t(n)) == 0;
}

static bool equals(const text_line &line, const char *text) {
    return line.length == int(std::strlen(text)) && starts_with(line, text);
}

// The next line from *at within count bytes. False at the end, and for a last line the
// read cut off (the file goes on past what was read): it may not be whole.
static bool next_line(int *at, int count, bool whole, text_line *line) {
    if (*at >= count) {
        return false;
    }
    const char *start = file_start + *at;
    const char *end = static_cast<const char *>(std::memchr(start, '\n', size_t(count - *at)));
    if (end == nullptr && !whole) {
        return false;
    }
    int length = end == nullptr ? count - *at : int(end - start);
    *at += length + 1;
    if (length > 0 && start[length - 1] == '\r') {
        length--;  // a file that went through a program writing CR LF
    }
    *line = {start, length};
    return true;
}

// ---------------------------------------------------------------- one reply

static int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Puts the reply text back as received into reply_text, NUL-closed: \xHH becomes its byte.
// False when an escape is broken, the reply does not fit what a receive can hold (buffer),
// or its first ";" is not its last byte (a receive ends at the first ";", so no reply goes
// on after one).
static bool unescape_reply(const char *text, int length) {
    int n = 0;
    bool ok = true;
    for (int i = 0; i < length && ok; i++) {
        char c = text[i];
        if (c == '\\') {
            ok = i + 3 < length && text[i + 1] == 'x' && hex_value(text[i + 2]) >= 0 &&
                 hex_value(text[i + 3]) >= 0;
            if (!ok) {
                break;
            }
            c = char(hex_value(text[i + 2]) << 4 | hex_value(text[i + 3]));
            i += 3;
        }
        ok = n < buffer_size - 1 && (c != ';' || i == length - 1);
        if (ok) {
            reply_text[n++] = c;
        }
    }
    reply_text[n] = 0;
    return ok && n > 0 && reply_text[n - 1] == ';';
}

// ---------------------------------------------------------------- "#" lines

// "# comment" and its text.
static bool is_comment_line(const text_line &line) {
    return equals(line, comment_mark) || starts_with(line, "# comment ");
}

// The comment's text, cut to comment_length_max; an unprintable byte becomes "?".
static void take_comment(const text_line &line, char out[comment_length_max + 1]) {
    int n = 0;
    for (int i = int(sizeof comment_mark); i < line.length && n < comment_length_max; i++) {
        char c = line.text[i];
        out[n++] = (c >= 0x20 && c <= 0x7E) ? c : '?';
    }
    out[n] = 0;
}

// "# <name> reply <reply>": true with the name and the reply (which may be empty).
static bool is_reply_line(const text_line &line, text_line *name, text_line *reply) {
    static const char reply_mark[] = " reply";
    const int mark = int(sizeof reply_mark - 1);
    if (!starts_with(line, "# ")) {
        return false;
    }
    const char *end = line.text + line.length;
    const char *space = line.text + 2;
    while (space < end && *space != ' ') {
        space++;
    }
    int rest = int(end - space);
    if (rest < mark || std::memcmp(space, reply_mark, size_t(mark)) != 0 ||
        (rest > mark && space[mark] != ' ')) {
        return false;
    }
    *name = {line.text + 2, int(space - (line.text + 2))};
    const char *text = rest > mark ? space + mark + 1 : end;
    *reply = {text, int(end - text)};
    return true;
}

// The index of the bank a file calls name, or -1.
static int bank_named(const text_line &name) {
    for (int i = 0; i < bank_count; i++) {
        if (equals(name, bank_table[i].file_name)) {
            return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- the file

// DESIGN: F3 loads all of a file or nothing; only the banks it names change
signed char load_file(const char *path, load_result *destin) {
    int count = 0;
    int error = files.read_start(path, file_start, load_room, &count);
    if (error != 0) {
        return refuse(destin, "%s", std::strerror(error));
    }
    bool whole = count < load_room;  // the read reached the end of the file

    int at = 0;
    text_line line = {file_start, 0};
    if (!next_line(&at, count, whole, &line) || !equals(line, format_line)) {
        if (at > 0 && starts_with(line, format_name)) {
            int n = line.length - int(sizeof format_name - 1);
            return refuse(destin, "unknown version %.*s", n < 20 ? n : 20,
                          line.text + sizeof format_name - 1);
        }
        return refuse(destin, "not a dsoview waveform file");
    }

    bool named[bank_count] = {};
    bool any = false;
    bool has_comment = false;
    char new_comment[comment_length_max + 1] = "";
    bool header_ended = false;
    while (next_line(&at, count, whole, &line)) {
        if (line.length == 0 || line.text[0] != '#') {
            header_ended = true;
            break;
        }
        text_line name = {line.text, 0}, reply = name;
        if (is_comment_line(line)) {
            take_comment(line, new_comment);
            has_comment = true;
        } else if (is_reply_line(line, &name, &reply)) {
            int bank = bank_named(name);
            if (bank < 0) {
                return refuse(destin, "unknown bank %.*s", name.length < 20 ? name.length : 20,
                              name.text);
            }
            if (named[bank]) {
                return refuse(destin, "%s named twice", bank_table[bank].file_name);
            }
            named[bank] = true;
            any = true;
            scratch[bank] = *banks[bank];
            if (!unescape_reply(reply.text, reply.length) ||
                decode_reply(reply_text, &scratch[bank], banks[bank]) == 0) {
                return refuse(destin, "%s reply does not decode", bank_table[bank].file_name);
            }
        }
    }
    if (!header_ended && !whole) {
        // The "#" lines run on past the longest header dsoview writes.
        return refuse(destin, "not a dsoview waveform file");
    }
    if (!any) {
        return refuse(destin, "no curve in the file");
    }

    for (int i = 0; i < bank_count; i++) {
        if (named[i]) {
            *banks[i] = scratch[i];
        }
    }
    if (has_comment) {
        std::memcpy(comment, new_comment, sizeof comment);
    }
    update_graph();
    update_text();
    show_comment();
    std::snprintf(destin->text, sizeof destin->text, "Loaded %s", path);
    if (std::strlen(path) <= size_t(file_name_length_max)) {
        std::memcpy(last_file_name, path, std::strlen(path) + 1);
    }
    destin->loaded = 1;
    return 1;
}

signed char load_waveform_file(const char *path) {
    static load_result loaded;
    load_file(path, &loaded);
    show_notice(loaded.text);
    return loaded.loaded;
}

void load_at_start_up(const char *path) {
    load_waveform_file(path);
}

void load_waveforms(void) {
    char name[file_name_length_max + 1];
    std::memcpy(name, last_file_name, sizeof name);
    signed char enter = edit_line("Load: ", name, file_name_length_max);
    show_comment();
    if (enter) {
        load_waveform_file(name);
    }
}
