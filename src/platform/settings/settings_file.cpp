// settings_file.cpp - the settings file: read with libinih, rewritten in place of itself.
//
//   # the bench at the window
//   serial = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600-if00-port0
//   printer = cups:office
//   folder = ~/bench
//   average = 64
//
// libinih does the reading.  Its handler is not told the line it is called for, and
// ini_parse reports only the first line it could not use, so the file is handed to it a
// line at a time through a reader of our own that counts the lines: every bad line is then
// named with its number.  Lines without "=" reach the handler as well (a value of null),
// and a line that starts with "[" is answered by the reader itself, so that the handler
// sees every line worth a word.  Indented lines are no continuations.
//
// A value is read as the line gives it after the "=", up to a comment, which starts with
// "#" after a space or a tab (never with ";", which a device path may hold); a value in
// double or single quotes is read without them, and a comment may follow the closing
// quote.  A save quotes every value that would not read back as given, so a folder named
// "run #1" stays whole.
//
// The file is read whole, at most settings_size_max bytes, from a regular file only,
// opened without waiting, as F3 opens a waveform file: a FIFO or a link to /dev/zero named
// as the settings file must not hold or flood the start.  A save keeps every byte of every
// line it does not change, NUL bytes and all.

#include <fcntl.h>
#include <ini.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/settings.h"

// Longest line the reader hands on, its end included.  A longer one is a bad line.
static constexpr int line_room = host_path_size + 256;

// The keys, in the order a new file lists them.
static constexpr int key_count = 4;
static const char *const key_names[key_count] = {"serial", "printer", "folder", "average"};
static constexpr int average_key = 3;  // a number; the others name paths

static char *value_of_key(settings_values *values, int key) {
    char *const fields[key_count] = {values->serial, values->printer, values->folder,
                                     values->average};
    return fields[key];
}

static const char *given_value(const settings_values *values, int key) {
    const char *const fields[key_count] = {values->serial, values->printer, values->folder,
                                           values->average};
    return fields[key];
}

// Whether text is a whole number of curves to average, settings_average_min to
// settings_average_max, written in digits alone.
static bool is_average_count(const char *text) {
    if (text[0] < '0' || text[0] > '9' || std::strspn(text, "0123456789") != std::strlen(text) ||
        std::strlen(text) > 5) {
        return false;
    }
    long n = std::strtol(text, nullptr, 10);
    return n >= settings_average_min && n <= settings_average_max;
}

static int key_of(const char *name) {
    for (int k = 0; k < key_count; k++) {
        if (std::strcmp(name, key_names[k]) == 0) {
            return k;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- the file's bytes

// Bytes of the largest settings file read: a few lines are all it takes, and a file that
// is something else (a log named by mistake) must not be read for long.
static constexpr long settings_size_max = 1024 * 1024;

// What read_bytes gives for a file over settings_size_max.
static constexpr int file_too_large = -2;

// The whole file at path into *bytes (malloc'ed, NUL after the last byte; the caller frees
// it) and its size.  0; ENOENT or another errno; file_not_regular for a FIFO, a device or
// a folder; file_too_large.  Opened without waiting (O_NONBLOCK: a FIFO without a writer),
// and only a regular file is read.
static int read_bytes(const char *path, char **bytes, long *size, mode_t *mode) {
    *bytes = nullptr;
    *size = 0;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat st = {};
    int error = fstat(fd, &st) != 0              ? errno
                : !S_ISREG(st.st_mode)           ? file_not_regular
                : st.st_size > settings_size_max ? file_too_large
                                                 : 0;
    char *text = error == 0 ? static_cast<char *>(std::malloc(size_t(st.st_size) + 1)) : nullptr;
    if (error == 0 && text == nullptr) {
        error = ENOMEM;
    }
    long count = 0;
    while (error == 0 && count < long(st.st_size)) {
        ssize_t n = read(fd, text + count, size_t(long(st.st_size) - count));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
        } else if (n == 0) {
            break;  // cut shorter meanwhile: what is there
        } else {
            count += long(n);
        }
    }
    close(fd);
    if (error != 0) {
        std::free(text);
        return error;
    }
    text[count] = 0;
    *bytes = text;
    *size = count;
    if (mode != nullptr) {
        *mode = st.st_mode & 07777;
    }
    return 0;
}

// ---------------------------------------------------------------- values and their quotes

static bool is_space(char c) {
    return c == ' ' || c == '\t';
}

// A value as the line gives it (raw, from the "=" on, without the blanks around it) into
// out: in quotes, what stands between them, when only blanks or a comment follow the
// closing one; otherwise up to a comment ("#" after a blank), the blanks before it taken
// off.  0 when the value opens a quote it never closes.
static int read_value(const char *raw, char out[host_path_size]) {
    const char quote = raw[0];
    if (quote == '"' || quote == '\'') {
        for (const char *close = std::strchr(raw + 1, quote); close != nullptr;
             close = std::strchr(close + 1, quote)) {
            const char *rest = close + 1;
            while (is_space(*rest)) {
                rest++;
            }
            if (*rest == 0 || *rest == '#') {
                std::snprintf(out, host_path_size, "%.*s", int(close - raw - 1), raw + 1);
                return 1;
            }
        }
        return 0;
    }
    int length = 0;
    while (raw[length] != 0 &&
           !(raw[length] == '#' && (length == 0 || is_space(raw[length - 1])))) {
        length++;
    }
    while (length > 0 && is_space(raw[length - 1])) {
        length--;
    }
    std::snprintf(out, host_path_size, "%.*s", length, raw);
    return 1;
}

// value as a line must hold it to read back as given, into out: as it is, or in quotes
// (double ones, single ones when it holds a double quote).  0 when no writing reads back
// as value.
static int written_value(const char *value, char out[host_path_size + 2]) {
    std::snprintf(out, host_path_size + 2, "%s", value);
    char back[host_path_size];
    if (read_value(out, back) && std::strcmp(back, value) == 0 && !is_space(value[0])) {
        return 1;
    }
    const char quote = std::strchr(value, '"') == nullptr ? '"' : '\'';
    std::snprintf(out, host_path_size + 2, "%c%s%c", quote, value, quote);
    return read_value(out, back) && std::strcmp(back, value) == 0;
}

// ---------------------------------------------------------------- reading a line at a time

// The state of one pass over a file's bytes.
static struct {
    const char *bytes;  // the file, whole
    long size;
    long at;                // where the next line starts
    const char *path;       // as given, for standard error
    int line;               // number of the line last handed to libinih, from 1
    signed char *line_key;  // on a save's pass: the key each line holds, -1 for none (by
                            // line number; room for every line of the file)
    settings_file *destin;  // null on a save's pass
    std::FILE *err;
} pass;

// Says a line of the file on stderr, its control characters shown as "?".
static void say_on_stderr(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void say_on_stderr(const char *format, ...) {
    char line[host_path_size + 256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    make_printable(line);
    std::fprintf(pass.err, "dsoview: %s\n", line);
}

static void bad_line(const char *what, const char *name) {
    pass.destin->bad_lines++;
    say_on_stderr("%s:%d: %s%s%.40s%s", pass.path, pass.line, what, name[0] ? " '" : "", name,
                  name[0] ? "'" : "");
    if (pass.destin->bad_lines > 1) {
        return;
    }
    char shown[host_path_size];
    shown_path(pass.path, shown);
    char words[160];
    std::snprintf(words, sizeof words, " line %d: %s%s%.24s%s", pass.line, what, name[0] ? " " : "",
                  name, "");
    long_notice *n = &pass.destin->first_bad;
    clear_long_notice(n);
    add_to_long_notice(n, shown, 1);
    add_to_long_notice(n, words, 0);
}

// libinih's reader: the next whole line of the file into str (room num), counted.  A line
// the handler must not see is handed on as a comment, and said here.
static char *read_line(char *str, int num, void *) {
    if (pass.at >= pass.size) {
        return nullptr;
    }
    const char *start = pass.bytes + pass.at;
    const char *end =
        static_cast<const char *>(std::memchr(start, '\n', size_t(pass.size - pass.at)));
    long length = end != nullptr ? long(end - start) + 1 : pass.size - pass.at;
    pass.at += length;
    pass.line++;
    bool too_long = length > num - 2;
    if (!too_long) {
        std::memcpy(str, start, size_t(length));
        str[length] = 0;
    }
    const char *first = too_long ? start : str + std::strspn(str, " \t\r\n");
    bool section = !too_long && first[0] == '[';
    if ((too_long || section) && pass.destin != nullptr) {
        bad_line(too_long ? "line too long" : "no [sections] in this file", "");
    }
    if (too_long || section) {
        std::strcpy(str, "#\n");
    }
    return str;
}

// Called for each line that holds a key; value is null when the line has no "=".
static int take_line(void *, const char *, const char *name, const char *value) {
    char key_name[line_room];
    std::snprintf(key_name, sizeof key_name, "%s", name);
    if (value == nullptr) {
        char bare[host_path_size];
        read_value(key_name, bare);  // "serial # note": the name before the comment
        std::snprintf(key_name, sizeof key_name, "%s", bare);
    }
    int key = key_of(key_name);
    if (pass.destin == nullptr) {  // a save's pass: where each key stands
        if (key >= 0) {
            pass.line_key[pass.line] = (signed char)key;
        }
        return 1;
    }
    char given[host_path_size];
    if (value == nullptr) {
        bad_line("no \"=\" after", key_name);
    } else if (key < 0) {
        bad_line("unknown key", key_name);
    } else if (!read_value(value, given)) {
        bad_line("no closing quote for", key_name);
    } else if (given[0] == 0) {
        bad_line("no value for", key_name);
    } else if (key == average_key && !is_average_count(given)) {
        bad_line("average takes 2 to 4096 curves, not", given);
    } else if (key == 2 || key == average_key) {
        // The folder keeps its "~/": the folder rule makes it the home folder.
        std::snprintf(value_of_key(&pass.destin->values, key), host_path_size, "%s", given);
    } else {
        expand_home(given, value_of_key(&pass.destin->values, key), host_path_size);
    }
    return 1;
}

// One pass of libinih over bytes (size of them), counted by read_line.
static void parse(const char *bytes, long size, const char *path, settings_file *destin,
                  signed char *line_key, std::FILE *err) {
    pass = {};
    pass.bytes = bytes;
    pass.size = size;
    pass.path = path;
    pass.line_key = line_key;
    pass.destin = destin;
    pass.err = err;
    ini_allow_no_value = true;          // a line without "=" reaches take_line, to be named
    ini_allow_multiline = false;        // an indented line is a line of its own
    ini_allow_inline_comments = false;  // read_value takes the comment off, quotes and all
    ini_use_stack = false;              // the line buffer is ini_max_line long
    ini_max_line = line_room;
    ini_parse_stream(read_line, nullptr, take_line, nullptr);
}

// ---------------------------------------------------------------- paths

void settings_file_path(char path[host_path_size]) {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    if (config != nullptr && config[0] == '/') {
        std::snprintf(path, host_path_size, "%s/dsoview/dsoview.conf", config);
    } else if (home != nullptr && home[0] != 0) {
        std::snprintf(path, host_path_size, "%s/.config/dsoview/dsoview.conf", home);
    } else {
        path[0] = 0;  // no folder to look in: not "/.config"
    }
}

void shown_path(const char *path, char shown[host_path_size]) {
    const char *home = std::getenv("HOME");
    size_t length = home != nullptr ? std::strlen(home) : 0;
    while (length > 1 && home[length - 1] == '/') {
        length--;
    }
    if (length > 1 && std::strncmp(path, home, length) == 0 &&
        (path[length] == '/' || path[length] == 0)) {
        std::snprintf(shown, host_path_size, "~%s", path + length);
    } else {
        std::snprintf(shown, host_path_size, "%s", path);
    }
}

// ---------------------------------------------------------------- read

// The file could not be read at all: said on stderr and worded for the notice row.
static void unreadable(const char *path, int error, settings_file *destin) {
    char shown[host_path_size];
    shown_path(path, shown);
    const char *what = error == file_not_regular ? " is not a regular file"
                       : error == file_too_large ? " is larger than 1 MB"
                                                 : nullptr;
    destin->bad_lines = 1;
    clear_long_notice(&destin->first_bad);
    if (what != nullptr) {
        say_on_stderr("%s%s", path, what);
        add_to_long_notice(&destin->first_bad, shown, 1);
        add_to_long_notice(&destin->first_bad, what, 0);
        return;
    }
    say_on_stderr("cannot read the settings file %s: %s", path, std::strerror(error));
    add_to_long_notice(&destin->first_bad, "Cannot read ", 0);
    add_to_long_notice(&destin->first_bad, shown, 1);
    add_to_long_notice(&destin->first_bad, ": ", 0);
    add_to_long_notice(&destin->first_bad, std::strerror(error), 0);
}

// DESIGN: A settings file, read with every start, overridden by the command line
void read_settings_file(const char *path, settings_file *destin, std::FILE *err) {
    *destin = {};
    clear_long_notice(&destin->first_bad);
    pass = {};
    pass.err = err;
    if (path[0] == 0) {
        return;  // no home folder: no settings, the defaults hold
    }
    char *bytes = nullptr;
    long size = 0;
    int error = read_bytes(path, &bytes, &size, nullptr);
    if (error == ENOENT || error == ENOTDIR) {
        return;  // no settings: the defaults hold
    }
    if (error != 0) {
        unreadable(path, error, destin);  // the defaults hold
        return;
    }
    parse(bytes, size, path, destin, nullptr, err);
    std::free(bytes);
}

// ---------------------------------------------------------------- save

// Makes every folder above path's last "/"; 0 or the errno.
static int make_folders_above(const char *path) {
    char folder[host_path_size];
    std::snprintf(folder, sizeof folder, "%s", path);
    char *slash = std::strrchr(folder, '/');
    if (slash == nullptr || slash == folder) {
        return 0;
    }
    *slash = 0;
    for (char *p = folder + 1; *p != 0; p++) {
        if (*p == '/') {
            *p = 0;
            if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
                return errno;
            }
            *p = '/';
        }
    }
    if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
        return errno;
    }
    return 0;
}

// The file a save writes for path, into target: path itself, or, when path is a symbolic
// link (a settings file kept with the user's other dotfiles, say), the file it leads to,
// which may not exist yet.  0, or ELOOP.
static int file_behind(const char *path, char target[host_path_size]) {
    std::snprintf(target, host_path_size, "%s", path);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st = {};
        if (lstat(target, &st) != 0 || !S_ISLNK(st.st_mode)) {
            return 0;
        }
        char link[host_path_size];
        ssize_t n = readlink(target, link, sizeof link - 1);
        if (n < 0) {
            return errno;
        }
        link[n] = 0;
        char *slash = std::strrchr(target, '/');
        if (link[0] == '/' || slash == nullptr) {
            std::snprintf(target, host_path_size, "%s", link);
        } else {
            slash[1] = 0;  // a relative link is read from the link's own folder
            size_t used = std::strlen(target);
            std::snprintf(target + used, host_path_size - used, "%s", link);
        }
    }
    return ELOOP;
}

// The folder of path ("." when it names none), into folder.
static void folder_of(const char *path, char folder[host_path_size]) {
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::snprintf(folder, host_path_size, ".");
    } else {
        std::snprintf(folder, host_path_size, "%.*s", slash == path ? 1 : int(slash - path), path);
    }
}

// value of key as the save writes it, into out: a relative path made absolute against the
// current folder (the settings hold for every start, wherever it is made from); "~/",
// "cups" and "cups:NAME" as they are.
static void absolute_value(int key, const char *value, char out[host_path_size]) {
    bool relative = key != average_key && value[0] != '/' &&
                    !(value[0] == '~' && (value[1] == '/' || value[1] == 0)) &&
                    !(key == 1 && names_print_system(value));
    char here[host_path_size];
    if (!relative || getcwd(here, sizeof here) == nullptr) {
        std::snprintf(out, host_path_size, "%s", value);
        return;
    }
    while (value[0] == '.' && value[1] == '/') {
        value += 2;  // "./x" is x
    }
    bool this_folder = std::strcmp(value, ".") == 0 || value[0] == 0;
    std::snprintf(out, host_path_size, "%s", here);
    size_t used = std::strlen(out);
    if (!this_folder) {
        std::snprintf(out + used, host_path_size - used, "/%s", value);
    }
}

// What a save gives for a fault it has said on stderr itself.
static constexpr int reason_said = -3;

// The lines the save writes for the keys of values, into lines[key] ("" for a key not
// given).  0, or reason_said.
static int key_lines(const settings_values *values, char lines[key_count][host_path_size + 32]) {
    for (int k = 0; k < key_count; k++) {
        lines[k][0] = 0;
        const char *given = given_value(values, k);
        if (given[0] == 0) {
            continue;
        }
        if (std::strpbrk(given, "\n\r") != nullptr) {
            say_on_stderr("cannot save the settings: the %s holds a line end", key_names[k]);
            return reason_said;
        }
        char absolute[host_path_size], written[host_path_size + 2];
        absolute_value(k, given, absolute);
        if (!written_value(absolute, written)) {
            say_on_stderr(
                "cannot save the settings: the %s %s cannot be written so that it "
                "reads back (it holds both quotes)",
                key_names[k], absolute);
            return reason_said;
        }
        std::snprintf(lines[k], sizeof lines[k], "%s = %s\n", key_names[k], written);
    }
    return 0;
}

// Writes count bytes to fd whole; 0 or the errno.
static int write_whole(int fd, const char *bytes, long count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, size_t(count));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        bytes += n;
        count -= long(n);
    }
    return 0;
}

// Writes the old file's bytes (size of them; line_key by line number) into fd with the
// key lines put in: a key's first line replaced, its later lines dropped, every other
// line byte for byte; keys not there yet at the end.  0 or the errno.
static int write_new_file(int fd, const char *old, long size, const signed char *line_key,
                          char lines[key_count][host_path_size + 32]) {
    bool written[key_count] = {};
    int error = 0;
    int number = 0;
    long at = 0;
    while (at < size && error == 0) {
        const char *start = old + at;
        const char *end = static_cast<const char *>(std::memchr(start, '\n', size_t(size - at)));
        long length = end != nullptr ? long(end - start) + 1 : size - at;
        at += length;
        number++;
        int key = line_key[number];
        if (key < 0 || lines[key][0] == 0) {
            error = write_whole(fd, start, length);
            if (error == 0 && end == nullptr) {
                error = write_whole(fd, "\n", 1);  // the last line gets its line end
            }
        } else if (!written[key]) {
            error = write_whole(fd, lines[key], long(std::strlen(lines[key])));
            written[key] = true;  // in the place of the key's first line
        }
    }
    for (int k = 0; k < key_count && error == 0; k++) {
        if (lines[k][0] != 0 && !written[k]) {
            error = write_whole(fd, lines[k], long(std::strlen(lines[k])));
        }
    }
    return error;
}

// The save once the file's folder is locked: read the old file, write the new one beside
// it under a name of its own, rename it over the old one.  0 or the errno (said on err).
static int save_locked(const char *target, const char *path,
                       char lines[key_count][host_path_size + 32], std::FILE *err) {
    char *old = nullptr;
    long size = 0;
    mode_t mode = 0600;  // a new file is the user's own; the new one keeps the old one's
    int error = read_bytes(target, &old, &size, &mode);
    if (error == ENOENT) {
        error = 0;
    }
    if (error == file_not_regular || error == file_too_large) {
        say_on_stderr("cannot save the settings in %s: %s %s", path, target,
                      error == file_not_regular ? "is not a regular file" : "is larger than 1 MB");
        return reason_said;
    }
    signed char *line_key = nullptr;
    if (error == 0) {
        long line_count = 2;  // line numbers from 1, and a last line without its end
        for (long i = 0; i < size; i++) {
            line_count += old[i] == '\n';
        }
        line_key = static_cast<signed char *>(std::malloc(size_t(line_count)));
        error = line_key == nullptr ? ENOMEM : 0;
        if (line_key != nullptr) {
            std::memset(line_key, -1, size_t(line_count));
            parse(old, size, path, nullptr, line_key, err);
        }
    }
    char temporary[host_path_size + 16];
    std::snprintf(temporary, sizeof temporary, "%s.XXXXXX", target);
    int fd = -1;
    if (error == 0) {
        fd = mkostemp(temporary, O_CLOEXEC);  // a name no other save uses at the same time
        error = fd < 0 ? errno : 0;
    }
    if (fd >= 0) {
        if (fchmod(fd, mode) != 0) {
            error = errno;
        }
        if (error == 0) {
            error = write_new_file(fd, old, size, line_key, lines);
        }
        if (error == 0 && fsync(fd) != 0) {
            error = errno;
        }
        if (close(fd) != 0 && error == 0 && errno != EINTR) {
            error = errno;
        }
        if (error == 0 && std::rename(temporary, target) != 0) {
            error = errno;
        }
        if (error != 0) {
            unlink(temporary);
        }
    }
    std::free(line_key);
    std::free(old);
    return error;
}

int save_settings_file(const char *path, const settings_values *values, std::FILE *err) {
    pass = {};
    pass.err = err;
    if (path[0] == 0) {
        say_on_stderr("cannot find the settings folder: HOME is not set");
        return ENOENT;
    }
    static char lines[key_count][host_path_size + 32];
    int error = key_lines(values, lines);
    char target[host_path_size] = "";
    if (error == 0) {
        error = file_behind(path, target);
    }
    if (error == 0) {
        error = make_folders_above(target);
    }
    // Two saves at once take turns: each reads the file the other one left.  The lock is
    // on the folder, which stays the same while the file is renamed over.
    char folder[host_path_size] = "";
    folder_of(target, folder);
    int lock = error == 0 ? open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (error == 0 && lock < 0) {
        error = errno;
    }
    while (error == 0 && flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0) {
        error = save_locked(target, path, lines, err);
        if (error == 0 && fsync(lock) != 0 && errno != EINVAL) {
            error = errno;  // the rename made durable with the folder
        }
    }
    if (lock >= 0) {
        close(lock);  // and the lock with it
    }
    if (error != 0 && error != reason_said) {
        say_on_stderr("cannot save the settings in %s: %s", path, std::strerror(error));
    }
    return error == reason_said ? EINVAL : error;
}
