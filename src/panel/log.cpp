// log.cpp - the measurement log: the one writer of a log's rows, for the window's log
// (dsoview-log-NNN.csv in the folder F4 saves into, opened and closed by F9 F4) and for the
// --log file of a run without a window.
//
// A new log is made with O_EXCL, as a save's files are: an old log is never written over.
// Each row goes out in one write and is synced at once, so a crash or a pulled plug after
// it leaves it whole, and the next fetch starts only after that. A write that fails may
// have left part of its row: the file is cut back to the rows before it.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cursors/cursors.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- one log file

void make_log_row(int bank, signed char gate, log_row *destin) {
    measure_bank(banks[bank], gate, cursor_1.position, cursor_2.position, &destin->values);
    files.local_clock_now(&destin->time);
    destin->bank = bank_table[bank].file_name;
}

// The header's first line, "# dsoview log 1", with its line feed.
static int first_line_length(void) {
    return int(std::strchr(log_header_text, '\n') - log_header_text) + 1;
}

// Writes the header lines into file, just made at path, and makes destin the log; on a
// failure removes the file again (ours, made a moment ago, and holding no row).
static int start_new_log(log_file *destin, int file, const char *path) {
    long size = 0;
    const int error = append_whole(file, log_header_text, int(std::strlen(log_header_text)), &size);
    if (error != 0) {
        files.close(file);
        files.remove(path);
        return error;
    }
    *destin = {true, file, size, 0};
    return 0;
}

int create_log_file(log_file *destin, const char *path) {
    *destin = {false, -1, 0, 0};
    int file = -1;
    const int error = files.create_new(path, &file);
    return error != 0 ? error : start_new_log(destin, file, path);
}

int open_log_file(log_file *destin, const char *path, char *reason, int room) {
    *destin = {false, -1, 0, 0};
    int file = -1;
    long length = 0;
    int error = files.open_append(path, &file, &length);
    if (error == ENOENT) {
        error = files.create_new(path, &file);
        if (error == 0) {
            error = start_new_log(destin, file, path);
            if (error != 0) {
                std::snprintf(reason, size_t(room), "cannot write the log %s: %s", path,
                              std::strerror(error));
            }
            return error;
        }
    }
    if (error != 0) {
        std::snprintf(reason, size_t(room), "cannot open the log %s: %s", path,
                      std::strerror(error));
        return error;
    }
    if (length == 0) {
        error = append_whole(file, log_header_text, int(std::strlen(log_header_text)), &length);
        if (error != 0) {
            std::snprintf(reason, size_t(room), "cannot write the log %s: %s", path,
                          std::strerror(error));
        }
    } else {
        const int first_line = first_line_length();
        char start[64] = {};
        int count = 0;
        files.read_start(path, start, first_line, &count);
        if (count != first_line || std::memcmp(start, log_header_text, size_t(first_line)) != 0) {
            std::snprintf(reason, size_t(room),
                          "%s is no dsoview log: its first line is not '%.*s'", path,
                          first_line - 1, log_header_text);
            error = EINVAL;
        }
    }
    if (error != 0) {
        files.close(file);
        return error;
    }
    *destin = {true, file, length, 0};
    return 0;
}

// DESIGN: The measurement log keeps whole rows, each synced before the next fetch
int write_log_row(log_file *destin, const log_row *row) {
    if (!destin->open) {
        return 0;
    }
    char text[log_row_size];
    const int length = log_row_text(row, text);
    // A row that cannot be written whole is cut off again; the rows before it stay whole.
    const int error = append_whole(destin->file, text, length, &destin->size);
    if (error == 0) {
        destin->rows++;
    }
    return error;
}

int close_log_file(log_file *destin) {
    if (!destin->open) {
        return 0;
    }
    destin->open = false;
    return files.close(destin->file);
}

// ---------------------------------------------------------------- the window's log

static constexpr int log_number_max = 999;

static struct {
    log_file log;
    char path[host_path_size + log_name_size];   // the folder's path and the log's name
    char shown[host_path_size + log_name_size];  // the same as a notice names it
} logging;

bool log_open(void) {
    return logging.log.open;
}

const char *log_name(void) {
    return logging.shown;
}

int log_rows(void) {
    return logging.log.rows;
}

int open_log(void) {
    if (logging.log.open) {
        return 0;
    }
    // The folder F4 saves into, made now if it is not there yet.
    static char folder[host_path_size], shown[host_path_size];
    int error = files.folder(folder, shown);
    if (error != 0) {
        std::snprintf(logging.shown, sizeof logging.shown, "%s", shown);
        return error;
    }
    logging.shown[0] = 0;
    char *name = logging.path;
    error = EEXIST;
    for (int number = 1; number <= log_number_max && error == EEXIST; number++) {
        std::snprintf(name, sizeof logging.path, "%sdsoview-log-%03d.csv", folder, number);
        error = create_log_file(&logging.log, name);
    }
    if (error != 0) {
        return error;
    }
    std::snprintf(logging.shown, sizeof logging.shown, "%s%s", shown, name + std::strlen(folder));
    return 0;
}

int close_log(void) {
    return close_log_file(&logging.log);
}

int append_log_row(const log_row *row) {
    const int error = write_log_row(&logging.log, row);
    if (error != 0) {
        close_log_file(&logging.log);
    }
    return error;
}

void start_log(void) {
    logging = {};
    logging.log.file = -1;
}
