// load.cpp - F3 Load: curves back from a file that F4 saved.
//
// The "#" lines at the top and the header row after them are read:
//
//   # dsoview waveforms 1          must be the first line: version 1 or 2; another
//                                  version is refused
//   # comment <text>               sets the comment (UTF-8; cut to 70 characters, a byte
//                                  that is not UTF-8 or a character the screen lacks "?")
//   # <bank> reply <reply>         CH1, CH2, REF1 ... REF4, each at most once; the reply
//                                  with \xHH for the bytes written so
//   # <bank> average <N>           version 2: the bank holds a mean of N curves (2 to 4096),
//                                  after its reply line, which gives its settings
//   # anything else                passed over ("# saved ..." among them; in version 1 an
//                                  average line too)
//   sample,CH1_s,CH1_V,...         the header row: the banks the file holds, each of which
//                                  must have its reply line, and no reply line besides
//
// The sample rows of a plain curve are not read back: they follow from its reply. An
// average's are: its samples are the mean in its volts column, each sample's whole sum
// recovered as round(code x N), so that every one of them must be a number written with
// ".". Every reply is decoded
// by the instrument's decoder, the one a fetch uses, into a scratch copy of its bank, so that a
// field whose index has no table row keeps the bank's value as it would in a fetch. Nothing on the
// screen or in a bank changes until every line of the file has been read and every reply decoded:
// a file that fails anywhere leaves all as it was.
//
// A file a spreadsheet saved again loads too. What such a save keeps is undone: a UTF-8
// byte-order mark, CR LF line ends, separators and spaces padding a line, a cell in double
// quotes (a quote inside doubled), and ";" or a tab as the separator of the header row. A
// "#" line is one text, never split: its outer quotes are taken off and its doubled quotes
// undone, and a reply ends at its first ";" when only separators and spaces follow it.

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "instrument/instrument.h"
#include "platform/platform.h"
#include "store/store.h"

// Bytes a load reads from the start of a file: the longest file F4 writes, with room for
// a spreadsheet's quotes and line ends, whose average's rows a load reads back.  The "#"
// lines and the header row must still stand within the first load_room bytes.
static constexpr int load_read_room = 512 * 1024;

static char file_start[load_read_room];
static waveform scratch[bank_count];
static char reply_text[buffer_size];  // one reply put back as received, for the decoder

static const char format_line[] = "# dsoview waveforms 1";
static const char format_line_2[] = "# dsoview waveforms 2";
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

// The next line from *at within count bytes: it ends at LF, CR LF (a program writing
// CR LF) or a CR alone (a spreadsheet's "CSV (Macintosh)"); a saved file has no CR inside
// a line, a reply's control bytes being written \xHH. False at the end, and for a last
// line the read cut off (the file goes on past what was read): it may not be whole.
static bool next_line(int *at, int count, bool whole, text_line *line) {
    if (*at >= count) {
        return false;
    }
    const char *start = file_start + *at;
    const int rest = count - *at;
    int length = 0;
    while (length < rest && start[length] != '\n' && start[length] != '\r') {
        length++;
    }
    int end = length < rest ? 1 : 0;  // the bytes of the line end
    if (end == 1 && start[length] == '\r') {
        if (length + 1 < rest) {
            end += start[length + 1] == '\n' ? 1 : 0;
        } else if (!whole) {
            return false;  // a CR as the last byte read: its LF may be the next one
        }
    }
    if (end == 0 && !whole) {
        return false;
    }
    *at += length + end;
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

// ---------------------------------------------------------------- a line as saved again

// What a spreadsheet pads a row with: its separators and spaces.
static bool is_padding(char c) {
    return c == ',' || c == ';' || c == '\t' || c == ' ';
}

static bool only_padding(const char *text, int length) {
    for (int i = 0; i < length; i++) {
        if (!is_padding(text[i])) {
            return false;
        }
    }
    return true;
}

// The line without the padding at its end; true when there was any.
static bool drop_padding(text_line *line) {
    int length = line->length;
    while (length > 0 && is_padding(line->text[length - 1])) {
        length--;
    }
    bool padded = length != line->length;
    line->length = length;
    return padded;
}

// A cell in double quotes, in place: the outer quotes taken off, each doubled quote made
// one; what follows the closing quote is kept behind the text. True when the line was quoted.
// DESIGN: F3 loads all of a file or nothing; only the banks it names change
static bool take_quotes(text_line *line) {
    char *text = const_cast<char *>(line->text);  // a line of file_start, the load's own copy
    if (line->length < 2 || text[0] != '"') {
        return false;
    }
    int out = 0;
    int i = 1;
    bool closed = false;
    while (i < line->length && !closed) {
        if (text[i] == '"' && i + 1 < line->length && text[i + 1] == '"') {
            text[out++] = '"';
            i += 2;
        } else if (text[i] == '"') {
            closed = true;
            i++;
        } else {
            text[out++] = text[i++];
        }
    }
    if (!closed) {
        return false;  // not a quoted cell after all: read as it stands
    }
    while (i < line->length) {
        text[out++] = text[i++];
    }
    line->length = out;
    return true;
}

// ---------------------------------------------------------------- "#" lines

// "# comment" and its text.
static bool is_comment_line(const text_line &line) {
    return equals(line, comment_mark) || starts_with(line, "# comment ");
}

// The comment's text, cut to comment_length_max characters: UTF-8 read as the screen's
// characters; a byte that is not UTF-8, a control character or one the screen lacks is "?".
// DESIGN: One comment for the whole screen, on row 40
static void take_comment(const text_line &line, char out[comment_length_max + 1]) {
    int n = 0;
    int at = int(sizeof comment_mark);
    unsigned code_point = 0;
    for (int used = 0; n < comment_length_max &&
                       (used = read_utf8(line.text + at, line.length - at, &code_point)) > 0;
         at += used) {
        int c = screen_character_of(code_point);
        out[n++] = c > 0 ? char(c) : '?';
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

static bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A "#" line meant as a reply line but not written as one: "#", a bank's name and "reply"
// as its next word, with tabs or other gaps between them. Other "#" lines are notes.
// DESIGN: F3 loads all of a file or nothing; only the banks it names change
static bool looks_like_reply_line(const text_line &line) {
    int i = 1;
    while (i < line.length && is_blank(line.text[i])) {
        i++;
    }
    text_line word = {line.text + i, 0};
    while (i < line.length && !is_blank(line.text[i])) {
        i++;
    }
    word.length = int(line.text + i - word.text);
    if (bank_named(word) < 0) {
        return false;
    }
    while (i < line.length && is_blank(line.text[i])) {
        i++;
    }
    static const char reply_word[] = "reply";
    const int n = int(sizeof reply_word - 1);
    return line.length - i >= n && std::memcmp(line.text + i, reply_word, size_t(n)) == 0 &&
           (line.length - i == n || is_blank(line.text[i + n]));
}

// The reply up to its first ";" when only padding follows: the rest of a padded row.
static void drop_padding_after_reply(text_line *reply) {
    const char *end =
        static_cast<const char *>(std::memchr(reply->text, ';', size_t(reply->length)));
    if (end != nullptr) {
        int through = int(end - reply->text) + 1;
        if (only_padding(reply->text + through, reply->length - through)) {
            reply->length = through;
        }
    }
}

// Text from the file as row 41 may show it: at most 20 characters, "?" for a control
// character or one the screen lacks.
static const char *shown_part(const text_line &text) {
    static char shown[20 + 1];
    char whole[4 * 20 + 1];
    int n = text.length < 4 * 20 ? text.length : 4 * 20;
    std::memcpy(whole, text.text, size_t(n));
    whole[n] = 0;
    shown_name(whole, shown, int(sizeof shown));
    return shown;
}

// ---------------------------------------------------------------- the header row

// Where the header row puts each bank's volts: the separator of its cells and the number
// of each bank's "_V" cell (the "sample" cell is 0).
struct header_cells {
    char separator;
    int volts_cell[bank_count];
};

// The banks the header row names ("sample", then "<bank>_s" and "<bank>_V" for each), its
// cells split at the separator that follows "sample": ",", ";" or a tab. 1 read; 0 when
// the line is no header row; -1 refused, row 41 saying why.
// DESIGN: F3 loads all of a file or nothing; only the banks it names change
static int read_header_row(text_line line, bool named[bank_count], header_cells *cells,
                           load_result *destin) {
    take_quotes(&line);  // a quoted first cell: only "sample" is looked at in it
    drop_padding(&line);
    static const char first[] = "sample";
    const int n = int(sizeof first - 1);
    if (!starts_with(line, first) ||
        (line.length > n && line.text[n] != ',' && line.text[n] != ';' && line.text[n] != '\t')) {
        return 0;
    }
    char separator = line.length > n ? line.text[n] : ',';
    cells->separator = separator;
    int at = n;
    char column[16];
    int expected = -1;  // the bank whose "_V" cell comes next
    int cell_number = 0;
    while (at < line.length) {
        cell_number++;
        at++;  // the separator
        const char *end = static_cast<const char *>(
            std::memchr(line.text + at, separator, size_t(line.length - at)));
        text_line cell = {line.text + at, end ? int(end - (line.text + at)) : line.length - at};
        at += cell.length;
        take_quotes(&cell);
        int bank = -1;
        for (int i = 0; i < bank_count && bank < 0; i++) {
            std::snprintf(column, sizeof column, "%s_%c", bank_table[i].file_name,
                          expected == i ? 'V' : 's');
            bank = equals(cell, column) ? i : -1;
        }
        if (bank < 0 || (expected >= 0 && bank != expected)) {
            refuse(destin, "unknown column %s in the header row", shown_part(cell));
            return -1;
        }
        if (expected == bank) {
            cells->volts_cell[bank] = cell_number;
            expected = -1;
        } else if (named[bank]) {
            refuse(destin, "%s named twice in the header row", bank_table[bank].file_name);
            return -1;
        } else {
            named[bank] = true;
            expected = bank;
        }
    }
    if (expected >= 0) {
        refuse(destin, "%s_V missing in the header row", bank_table[expected].file_name);
        return -1;
    }
    return 1;
}

// ---------------------------------------------------------------- an average

// "# <name> average <N>": true with the name and N's text.
static bool is_average_line(const text_line &line, text_line *name, text_line *count) {
    static const char average_mark[] = " average ";
    const int mark = int(sizeof average_mark - 1);
    if (!starts_with(line, "# ")) {
        return false;
    }
    const char *end = line.text + line.length;
    const char *space = line.text + 2;
    while (space < end && *space != ' ') {
        space++;
    }
    if (end - space < mark || std::memcmp(space, average_mark, size_t(mark)) != 0) {
        return false;
    }
    *name = {line.text + 2, int(space - (line.text + 2))};
    *count = {space + mark, int(end - (space + mark))};
    return true;
}

// The whole number text holds, all of it, or -1.
static long whole_number(const text_line &text) {
    long value = -1;
    std::from_chars_result r = std::from_chars(text.text, text.text + text.length, value);
    return r.ec == std::errc() && r.ptr == text.text + text.length && text.length > 0 ? value : -1;
}

// Cell number cell of line (split at separator), without its quotes and the spaces around it.
static text_line cell_of(const text_line &line, char separator, int cell) {
    int at = 0;
    for (int k = 0; k < cell && at <= line.length; k++) {
        const char *next = static_cast<const char *>(
            std::memchr(line.text + at, separator, size_t(line.length - at)));
        at = next != nullptr ? int(next - line.text) + 1 : line.length + 1;
    }
    if (at > line.length) {
        return {line.text + line.length, 0};
    }
    const char *next =
        static_cast<const char *>(std::memchr(line.text + at, separator, size_t(line.length - at)));
    text_line c = {line.text + at,
                   next != nullptr ? int(next - (line.text + at)) : line.length - at};
    while (c.length > 0 && c.text[0] == ' ') {
        c = {c.text + 1, c.length - 1};
    }
    while (c.length > 0 && c.text[c.length - 1] == ' ') {
        c.length--;
    }
    take_quotes(&c);
    return c;
}

// The average banks hold: N for a bank whose file gives an average line, 0 for the others.
// Reads the sample rows after the header row (from *at, the header row on line
// header_line) into the sums of each averaged bank of scratch: for each of its samples the
// volts cell, a number written with ".", as code x N rounded.  false refused, with why.
// DESIGN: A waveform file keeps an average's mean, and says so in version 2
static bool read_average_rows(int at, int count, bool whole, int header_line,
                              const header_cells *cells, const int average[bank_count],
                              load_result *destin) {
    int rows = 0;  // rows any average needs
    for (int i = 0; i < bank_count; i++) {
        if (average[i] > 0) {
            if (exact_volts_per_division(&scratch[i]) == 0) {
                refuse(destin, "%s average has no volts per division", bank_table[i].file_name);
                return false;
            }
            int samples = curve_samples(&scratch[i]);
            rows = samples > rows ? samples : rows;
        }
    }
    text_line line = {file_start + at, 0};
    int line_number = header_line;
    for (int k = 0; k < rows; k++) {
        bool got = next_line(&at, count, whole, &line);
        line_number++;
        if (got) {
            drop_padding(&line);
            text_line first = cell_of(line, cells->separator, 0);
            if (whole_number(first) != k) {
                refuse(destin, "line %d is not sample %d", line_number, k);
                return false;
            }
        }
        for (int i = 0; i < bank_count; i++) {
            if (average[i] == 0 || k >= curve_samples(&scratch[i])) {
                continue;
            }
            double volts = 0;
            text_line cell = got ? cell_of(line, cells->separator, cells->volts_cell[i])
                                 : text_line{file_start, 0};
            std::from_chars_result r = std::from_chars(cell.text, cell.text + cell.length, volts);
            if (!got || cell.length == 0 || r.ec != std::errc() ||
                r.ptr != cell.text + cell.length || !std::isfinite(volts)) {
                refuse(destin, "%s_V at line %d is not a number", bank_table[i].file_name,
                       line_number);
                return false;
            }
            const double code =
                volts * counts_per_division / exact_volts_per_division(&scratch[i]) + zero_line;
            const long long sum = std::llround(code * average[i]);
            if (!(code > -0.5 && code < 255.5) || sum < 0 || sum > 255LL * average[i]) {
                refuse(destin, "%s_V at line %d lies off the codes 0 to 255",
                       bank_table[i].file_name, line_number);
                return false;
            }
            scratch[i].average_sum[k] = int(sum);
        }
    }
    for (int i = 0; i < bank_count; i++) {
        if (average[i] > 0) {
            // Past the curve's samples nothing reads the sums: they stay whole as its own.
            for (int k = curve_samples(&scratch[i]); k < trace_samples; k++) {
                scratch[i].average_sum[k] = scratch[i].sample_value[k] * average[i];
            }
            // Which curves touched a rail is not in the file: only the mean's own codes say it.
            std::memset(scratch[i].average_clipped, 0, sizeof scratch[i].average_clipped);
            scratch[i].average_count = short(average[i]);
        }
    }
    return true;
}

// ---------------------------------------------------------------- the file

// DESIGN: F3 loads all of a file or nothing; only the banks it names change
signed char load_file(const char *path, load_result *destin) {
    destin->loaded = 0;  // until every line has been read and every reply decoded
    destin->banks = 0;
    destin->comment = false;
    int count = 0;
    int error = files.read_start(path, file_start, load_read_room, &count);
    if (error != 0) {
        // The file named, cut in its middle when the row is short for it: which file a
        // typing mistake named is what the reason is about.
        static char shown[host_path_size];
        static long_notice notice;
        shown_name(path, shown, int(sizeof shown));
        clear_long_notice(&notice);
        add_to_long_notice(&notice, "Cannot load: ", 0);
        add_to_long_notice(&notice, shown, 1);
        add_to_long_notice(&notice, error == file_not_regular ? " is not a regular file" : ": ", 0);
        if (error != file_not_regular) {
            add_to_long_notice(&notice, std::strerror(error), 0);
        }
        fit_long_notice(&notice, destin->text);
        destin->loaded = 0;
        return 0;
    }
    // The "#" lines and the header row are read within the first load_room bytes, the rows
    // of an average's samples within all that was read.
    const bool read_whole = count < load_read_room;  // the read reached the end of the file
    const int rows_count = count;
    count = count < load_room ? count : load_room;
    bool whole = rows_count < load_room;

    // A byte-order mark, which some programs put before UTF-8 text, is no part of line 1.
    static const char byte_order_mark[] = "\xEF\xBB\xBF";
    int at = count >= 3 && std::memcmp(file_start, byte_order_mark, 3) == 0 ? 3 : 0;
    text_line line = {file_start, 0};
    bool padded = false;  // saved again by a program that pads its rows
    if (next_line(&at, count, whole, &line)) {
        padded = take_quotes(&line);
        padded = drop_padding(&line) || padded;
    }
    const int version = at == 0                       ? 0
                        : equals(line, format_line)   ? 1
                        : equals(line, format_line_2) ? 2
                                                      : 0;
    if (version == 0) {
        if (at > 0 && starts_with(line, format_name)) {
            int n = int(sizeof format_name - 1);
            return refuse(destin, "unknown version %s (reads 1 and 2)",
                          shown_part({line.text + n, line.length - n}));
        }
        return refuse(destin, "not a dsoview waveform file");
    }
    int average[bank_count] = {};  // N of each bank's average line, 0 for none
    bool any_average = false;

    bool named[bank_count] = {};
    bool any = false;
    bool has_comment = false;
    char new_comment[comment_length_max + 1] = "";
    bool header_ended = false;
    int line_number = 1;
    while (next_line(&at, count, whole, &line)) {
        line_number++;
        take_quotes(&line);
        if (line.length == 0 || line.text[0] != '#') {
            header_ended = true;
            break;
        }
        text_line name = {line.text, 0}, reply = name;
        if (is_comment_line(line)) {
            if (padded) {
                drop_padding(&line);
            }
            take_comment(line, new_comment);
            has_comment = true;
        } else if (is_reply_line(line, &name, &reply)) {
            int bank = bank_named(name);
            if (bank < 0) {
                return refuse(destin, "unknown bank %s", shown_part(name));
            }
            if (named[bank]) {
                return refuse(destin, "%s named twice", bank_table[bank].file_name);
            }
            named[bank] = true;
            any = true;
            drop_padding_after_reply(&reply);
            scratch[bank] = *banks[bank];
            if (!unescape_reply(reply.text, reply.length) ||
                instrument.decode(reply_text, bank, &scratch[bank]) == 0) {
                return refuse(destin, "%s reply does not decode", bank_table[bank].file_name);
            }
        } else if (version == 2 && is_average_line(line, &name, &reply)) {
            int bank = bank_named(name);
            if (bank < 0) {
                return refuse(destin, "unknown bank %s", shown_part(name));
            }
            if (!named[bank]) {
                return refuse(destin, "%s average before its reply line",
                              bank_table[bank].file_name);
            }
            if (average[bank] != 0) {
                return refuse(destin, "%s average named twice", bank_table[bank].file_name);
            }
            if (padded) {
                drop_padding(&reply);
            }
            long curves = whole_number(reply);
            if (curves < 2 || curves > average_curves_max) {
                return refuse(destin, "%s average of %s curves (2 to %d)",
                              bank_table[bank].file_name, shown_part(reply), average_curves_max);
            }
            average[bank] = int(curves);
            any_average = true;
        } else if (looks_like_reply_line(line)) {
            return refuse(destin, "line %d is not a reply line", line_number);
        }
    }
    if (!header_ended && !whole) {
        // The "#" lines run on past the longest header dsoview writes.
        return refuse(destin, "no header row in the first 64 KiB");
    }

    // The header row names the banks the file holds: a reply line cut away, or one that
    // no longer reads as a reply line, must not leave a bank missing without a word.
    bool in_header[bank_count] = {};
    header_cells cells = {};
    int header = 0;
    while (header_ended && only_padding(line.text, line.length)) {
        header_ended = next_line(&at, count, whole, &line);  // rows of nothing but padding
        line_number++;
        if (!header_ended && !whole) {
            return refuse(destin, "no header row in the first 64 KiB");
        }
    }
    if (header_ended) {
        header = read_header_row(line, in_header, &cells, destin);
        if (header < 0) {
            return 0;
        }
    }
    bool header_names_any = false;
    for (bool b : in_header) {
        header_names_any = header_names_any || b;
    }
    if (!any && !header_names_any) {
        return refuse(destin, "no curve in the file");
    }
    if (header == 0) {
        return refuse(destin, "no header row");
    }
    for (int i = 0; i < bank_count; i++) {
        if (in_header[i] && !named[i]) {
            return refuse(destin, "%s has no reply line", bank_table[i].file_name);
        }
        if (named[i] && !in_header[i]) {
            return refuse(destin, "%s reply not named in the header row", bank_table[i].file_name);
        }
    }
    if (any_average &&
        !read_average_rows(at, rows_count, read_whole, line_number, &cells, average, destin)) {
        return 0;
    }

    destin->banks = 0;
    for (int i = 0; i < bank_count; i++) {
        if (named[i]) {
            *banks[i] = scratch[i];
            destin->banks |= bank_bit(i);
        }
    }
    destin->comment = has_comment;
    if (has_comment) {
        std::memcpy(comment, new_comment, sizeof comment);
    }
    static const char loaded[] = "Loaded ";
    std::memcpy(destin->text, loaded, sizeof loaded);
    shown_name(path, destin->text + sizeof loaded - 1,
               int(sizeof destin->text - (sizeof loaded - 1)));
    if (std::strlen(path) <= size_t(file_name_length_max)) {
        std::memcpy(last_file_name, path, std::strlen(path) + 1);
    }
    destin->loaded = 1;
    return 1;
}

signed char load_waveform_file(const char *path) {
    static load_result loaded;
    if (load_file(path, &loaded)) {
        banks_changed(loaded.banks, change_loaded);
        show_comment();
    }
    show_notice(loaded.text);
    return loaded.loaded;
}

void load_at_start_up(const char *path) {
    load_waveform_file(path);
}

// A name without a "/" typed into the Load editor is looked for in the folder saves go
// into, where the name it starts with was saved.
// DESIGN: F3 loads all of a file or nothing; only the banks it names change
// DESIGN: Saves go into the current folder, or the documents folder from a desktop start
void load_waveforms(void) {
    // The editor holds the name in the screen's characters; the file is named in UTF-8.
    char offered[file_name_length_max + 1];
    shown_name(last_file_name, offered, int(sizeof offered));
    char name[file_name_length_max + 1];
    std::memcpy(name, offered, sizeof name);
    signed char enter = edit_line("Load: ", name, file_name_length_max);
    show_comment();
    if (!enter) {
        return;
    }
    // The name offered and left as it was is the file it came from, whatever bytes its
    // name holds that the screen shows as "?".
    char typed[4 * file_name_length_max + 1];
    if (std::strcmp(name, offered) == 0) {
        std::memcpy(typed, last_file_name, sizeof last_file_name);
    } else {
        name_of_shown(name, typed, int(sizeof typed));
    }
    static char path[host_path_size];
    expand_home(typed, path, int(sizeof path));  // "~/runs/x.csv", as a shell would read it
    static char folder[host_path_size], shown[host_path_size];
    static char in_folder[2 * host_path_size];
    if (std::strchr(path, '/') != nullptr || files.folder(folder, shown) != 0 || folder[0] == 0) {
        load_waveform_file(path);
        return;
    }
    std::snprintf(in_folder, sizeof in_folder, "%s%s", folder, path);
    if (load_waveform_file(in_folder)) {
        // The notice names the folder; F3 offers the name alone again.
        static char named[2 * host_path_size];
        static long_notice notice;
        std::snprintf(named, sizeof named, "%s", shown);
        shown_name(path, named + std::strlen(named), int(sizeof named - std::strlen(named)));
        clear_long_notice(&notice);
        add_to_long_notice(&notice, "Loaded ", 0);
        add_to_long_notice(&notice, named, 1);
        show_long_notice(&notice);
        if (std::strlen(path) <= size_t(file_name_length_max)) {
            std::memcpy(last_file_name, path, std::strlen(path) + 1);
        }
    }
}
