// settings_file.cpp - the settings file: read with libinih, rewritten in place of itself.
//
//   # the bench at the window
//   serial = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600-if00-port0
//   printer = cups:office
//   folder = ~/bench
//
// libinih does the reading.  Its handler is not told the line it is called for, and
// ini_parse reports only the first line it could not use, so the file is handed to it a
// line at a time through a reader of our own that counts the lines: every bad line is then
// named with its number.  Lines without "=" reach the handler as well (a value of null),
// and a line that starts with "[" is answered by the reader itself, so that the handler
// sees every line worth a word.  Indented lines are no continuations, and a comment after
// a value starts with " #", never with ";", which a device path may hold.

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/settings.h"

// Longest line the reader hands on, its end included.  A longer one is a bad line.
static constexpr int line_room = host_path_size + 256;

// The keys, in the order a new file lists them.
static constexpr int key_count = 3;
static const char *const key_names[key_count] = {"serial", "printer", "folder"};

static char *value_of_key(settings_values *values, int key) {
    char *const fields[key_count] = {values->serial, values->printer, values->folder};
    return fields[key];
}

static const char *given_value(const settings_values *values, int key) {
    const char *const fields[key_count] = {values->serial, values->printer, values->folder};
    return fields[key];
}

static int key_of(const char *name) {
    for (int k = 0; k < key_count; k++) {
        if (std::strcmp(name, key_names[k]) == 0) {
            return k;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- reading a line at a time

// The state of one pass over a file.
static struct {
    std::FILE *file;
    const char *path;       // as given, for standard error
    int line;               // number of the line last handed to libinih, from 1
    int key_lines[256][2];  // on a save's pass: each line that holds a key, and the key
    int key_lines_count;
    settings_file *destin;  // null on a save's pass
    std::FILE *err;
} pass;

static void bad_line(const char *what, const char *name) {
    pass.destin->bad_lines++;
    std::fprintf(pass.err, "dsoview: %s:%d: %s%s%.40s%s\n", pass.path, pass.line, what,
                 name[0] ? " '" : "", name, name[0] ? "'" : "");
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
    int length = 0;
    int c = 0;
    bool too_long = false;
    while ((c = std::fgetc(pass.file)) != EOF) {
        if (length < num - 2) {
            str[length++] = char(c);
        } else {
            too_long = true;
        }
        if (c == '\n') {
            break;
        }
    }
    if (length == 0 && c == EOF) {
        return nullptr;
    }
    str[length] = 0;
    pass.line++;
    const char *start = str + std::strspn(str, " \t\r\n");
    bool section = start[0] == '[';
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
    int key = key_of(name);
    if (pass.destin == nullptr) {  // a save's pass: where each key stands
        if (key >= 0 &&
            pass.key_lines_count < int(sizeof pass.key_lines / sizeof pass.key_lines[0])) {
            pass.key_lines[pass.key_lines_count][0] = pass.line;
            pass.key_lines[pass.key_lines_count][1] = key;
            pass.key_lines_count++;
        }
        return 1;
    }
    if (value == nullptr) {
        bad_line("no \"=\" after", name);
    } else if (key < 0) {
        bad_line("unknown key", name);
    } else if (value[0] == 0) {
        bad_line("no value for", name);
    } else {
        std::snprintf(value_of_key(&pass.destin->values, key), host_path_size, "%s", value);
    }
    return 1;
}

static char inline_comment[] = "#";

// One pass of libinih over file, counted by read_line.
static void parse(std::FILE *file, const char *path, settings_file *destin, std::FILE *err) {
    pass = {};
    pass.file = file;
    pass.path = path;
    pass.destin = destin;
    pass.err = err;
    ini_allow_no_value = true;         // a line without "=" reaches take_line, to be named
    ini_allow_multiline = false;       // an indented line is a line of its own
    ini_allow_inline_comments = true;  // " #" after a value starts a comment,
    ini_inline_comment_prefixes = inline_comment;  // and ";" is part of the value
    ini_use_stack = false;                         // the line buffer is ini_max_line long
    ini_max_line = line_room;
    ini_parse_stream(read_line, nullptr, take_line, nullptr);
}

// ---------------------------------------------------------------- paths

void settings_file_path(char path[host_path_size]) {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    if (config != nullptr && config[0] == '/') {
        std::snprintf(path, host_path_size, "%s/dsoview/dsoview.conf", config);
    } else {
        std::snprintf(path, host_path_size, "%s/.config/dsoview/dsoview.conf",
                      home != nullptr ? home : "");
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

// DESIGN: A settings file, read with every start, overridden by the command line
void read_settings_file(const char *path, settings_file *destin, std::FILE *err) {
    *destin = {};
    clear_long_notice(&destin->first_bad);
    std::FILE *file = std::fopen(path, "re");
    if (file == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return;  // no settings: the defaults hold
        }
        int error = errno;
        destin->bad_lines = 1;
        std::fprintf(err, "dsoview: cannot read the settings file %s: %s\n", path,
                     std::strerror(error));
        char shown[host_path_size];
        shown_path(path, shown);
        add_to_long_notice(&destin->first_bad, "Cannot read ", 0);
        add_to_long_notice(&destin->first_bad, shown, 1);
        add_to_long_notice(&destin->first_bad, ": ", 0);
        add_to_long_notice(&destin->first_bad, std::strerror(error), 0);
        return;
    }
    parse(file, path, destin, err);
    if (std::ferror(file)) {  // a folder named as the file, a read error midway
        int error = errno;
        std::fprintf(err, "dsoview: cannot read the settings file %s: %s\n", path,
                     std::strerror(error));
        if (destin->bad_lines++ == 0) {
            char shown[host_path_size];
            shown_path(path, shown);
            add_to_long_notice(&destin->first_bad, "Cannot read ", 0);
            add_to_long_notice(&destin->first_bad, shown, 1);
            add_to_long_notice(&destin->first_bad, ": ", 0);
            add_to_long_notice(&destin->first_bad, std::strerror(error), 0);
        }
    }
    std::fclose(file);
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

// The key the line numbered line holds (by the save's pass), -1 when none.
static int key_on_line(int line) {
    for (int i = 0; i < pass.key_lines_count; i++) {
        if (pass.key_lines[i][0] == line) {
            return pass.key_lines[i][1];
        }
    }
    return -1;
}

static void put_key_line(std::FILE *out, int key, const settings_values *values) {
    std::fprintf(out, "%s = %s\n", key_names[key], given_value(values, key));
}

// Copies old (null when there is none) into out with the keys of values put in.
static void write_new_file(std::FILE *old, std::FILE *out, const settings_values *values) {
    bool written[key_count] = {};
    char line[line_room];
    int number = 0;
    bool at_line_start = true;
    bool keep = true;
    while (old != nullptr && std::fgets(line, sizeof line, old) != nullptr) {
        if (at_line_start) {
            number++;
            int key = key_on_line(number);
            keep = key < 0 || given_value(values, key)[0] == 0;
            if (!keep && !written[key]) {
                put_key_line(out, key, values);  // in the place of the key's first line
                written[key] = true;
            }
        }
        if (keep) {
            std::fputs(line, out);
        }
        size_t length = std::strlen(line);
        at_line_start = length > 0 && line[length - 1] == '\n';
    }
    if (!at_line_start && keep) {
        std::fputc('\n', out);
    }
    for (int k = 0; k < key_count; k++) {
        if (given_value(values, k)[0] != 0 && !written[k]) {
            put_key_line(out, k, values);
        }
    }
}

int save_settings_file(const char *path, const settings_values *values, std::FILE *err) {
    int error = make_folders_above(path);
    char temporary[host_path_size + 16];
    std::snprintf(temporary, sizeof temporary, "%s.new", path);
    std::FILE *old = nullptr;
    if (error == 0) {
        old = std::fopen(path, "re");
        if (old == nullptr && errno != ENOENT) {
            error = errno;
        }
    }
    if (old != nullptr) {
        parse(old, path, nullptr, err);
        if (std::ferror(old)) {
            error = errno;
        }
        std::rewind(old);
    }
    std::FILE *out = nullptr;
    if (error == 0) {
        // The new file keeps the old one's permissions; a new one is the user's own.
        struct stat st = {};
        mode_t mode = old != nullptr && fstat(fileno(old), &st) == 0 ? st.st_mode & 07777 : 0600;
        int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        out = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (out == nullptr) {
            error = errno;
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    if (out != nullptr) {
        write_new_file(old, out, values);
        if (std::fflush(out) != 0 || std::ferror(out) || fsync(fileno(out)) != 0) {
            error = errno != 0 ? errno : EIO;
        }
        if (std::fclose(out) != 0 && error == 0) {
            error = errno;
        }
        if (error == 0 && std::rename(temporary, path) != 0) {
            error = errno;
        }
        if (error != 0) {
            unlink(temporary);
        }
    }
    if (old != nullptr) {
        std::fclose(old);
    }
    if (error != 0) {
        std::fprintf(err, "dsoview: cannot save the settings in %s: %s\n", path,
                     std::strerror(error));
    }
    return error;
}
