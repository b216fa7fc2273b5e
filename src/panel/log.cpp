// log.cpp - the measurement log: the one writer of a log's rows, for the window's log
// (dsoview-log-NNN.csv in the folder F4 saves into, opened and closed by F9 F4) and for the
// --log file of a run without a window.
//
// A new log is made with O_EXCL, as a save's files are: an old log is never written over.
// Every log is written to append, and each row goes out in one write under the file's lock
// and is synced at once (append_whole), so a crash or a pulled plug after it leaves it
// whole, the next fetch starts only after that, and two runs sharing one log keep each
// other's rows. A write that fails may have left part of its row: the file is cut back to
// its last whole row. Two runs that find a log missing at the same moment both write to it:
// the one that made it writes the header, the other checks it.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cursors/cursors.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- one log file

// The pair's columns of each figure measure_bank_pair gives, but dB (20 log10 of the gain).
static const log_column pair_columns[pair_figure_count] = {
    column_delay, column_pair_phase, column_gain, log_column_count, column_lag, column_correlation,
};

void make_log_row(int bank, signed char gate, log_row *destin) {
    measurement m;
    measure_bank(banks[bank], gate, cursor_1.position, cursor_2.position, &m);
    local_clock now;
    files.local_clock_now(&now);
    start_log_row(&now, bank_table[bank].file_name, &m, destin);
    set_log_cell(destin, column_curves, curves_averaged(banks[bank]));  // 1: a single fetch's
    static_assert(int(column_thd) == int(column_sine_frequency) + int(sine_thd),
                  "the sine columns in order");
    sine_figures sine;
    measure_bank_sine(banks[bank], gate, cursor_1.position, cursor_2.position, &sine);
    for (int i = 0; i < sine_item_count; i++) {
        if (sine.values[i].known) {
            set_log_cell(destin, log_column(column_sine_frequency + i), sine.values[i].value);
        }
    }
    // Against the reference bank; the reference's own row names itself, its figures empty.
    const int reference = reference_bank();
    if (reference < 0) {
        return;
    }
    destin->reference = bank_table[reference].file_name;
    if (reference == bank) {
        return;
    }
    bank_pair figures;
    measure_bank_pair(banks[reference], banks[bank], gate, cursor_1.position, cursor_2.position,
                      &figures);
    for (int i = 0; i < pair_figure_count; i++) {
        if (pair_columns[i] != log_column_count && figures.values[i].known) {
            set_log_cell(destin, pair_columns[i], figures.values[i].value);
        }
    }
}

// The header's first line ("# dsoview log 2") with its line feed: as long in every version.
static int first_line_length(void) {
    const char *header = log_header(log_version_newest);
    return int(std::strchr(header, '\n') - header) + 1;
}

// The version whose first line start holds (count bytes), or 0 for none.
static int version_of_first_line(const char *start, int count) {
    for (int version = 1; version <= log_version_newest; version++) {
        if (count == first_line_length() &&
            std::memcmp(start, log_header(version), size_t(count)) == 0) {
            return version;
        }
    }
    return 0;
}

// Writes the newest version's header lines into file when it holds nothing yet, and makes
// destin the log; EEXIST when another run wrote into it meanwhile (its header is then to be
// checked); on a failure the file is cut back to nothing.
static int start_header(log_file *destin, int file) {
    const char *header = log_header(log_version_newest);
    const int error = append_first(file, header, int(std::strlen(header)));
    if (error == 0) {
        *destin = {true, file, 0, log_version_newest};
    }
    return error;
}

// start_header in file, just made at path; on a failure removes the file again (ours, made a
// moment ago, and holding no row).
static int start_new_log(log_file *destin, int file, const char *path) {
    const int error = start_header(destin, file);
    if (error != 0 && error != EEXIST) {
        files.remove(path);  // first: a removed file is closed without a sync
        files.close(file);
    }
    return error;
}

int create_log_file(log_file *destin, const char *path) {
    *destin = {false, -1, 0, log_version_newest};
    int file = -1;
    const int error = files.create_new(path, &file);
    return error != 0 ? error : start_new_log(destin, file, path);
}

// The version of the log open in file, from its first line; 0 when it holds no log's.
static int version_of_log(int file) {
    char start[64] = {};
    long size = 0;
    if (files.size_now(file, &size) != 0 || size < first_line_length() ||
        files.read_at(file, 0, start, first_line_length()) != 0) {
        return 0;
    }
    return version_of_first_line(start, first_line_length());
}

// DESIGN: A new log is version 2; a version 1 log keeps its 19 columns
int open_log_file(log_file *destin, const char *path, char *reason, int room) {
    *destin = {false, -1, 0, log_version_newest};
    int file = -1;
    long length = 0;
    int error = files.open_append(path, &file, &length);
    bool made = false;
    if (error == ENOENT) {
        // Missing: made here, unless another run made it since; then its log is opened.
        error = files.create_new(path, &file);
        made = error == 0;
        if (error == EEXIST) {
            error = files.open_append(path, &file, &length);
        }
    }
    if (error == file_not_regular) {
        // A FIFO or a device: a log is read back and cut after a failed row.
        std::snprintf(reason, size_t(room), "the log %s is not a regular file", path);
        return error;
    }
    if (error != 0) {
        std::snprintf(reason, size_t(room), "cannot open the log %s: %s", path,
                      std::strerror(error));
        return error;
    }
    if (made || length == 0) {
        // Ours, or empty: the header goes in unless another run has written it meanwhile.
        error = made ? start_new_log(destin, file, path) : start_header(destin, file);
        if (error == 0) {
            return 0;
        }
        if (error != EEXIST) {
            std::snprintf(reason, size_t(room), "cannot write the log %s: %s", path,
                          std::strerror(error));
            if (!made) {
                files.close(file);
            }
            return error;
        }
    }
    // A log of either version is appended to in its own: an old one keeps its columns.
    const int version = version_of_log(file);
    if (version == 0) {
        std::snprintf(reason, size_t(room),
                      "%s is no dsoview log: its first line is neither '# dsoview log 2' nor "
                      "'# dsoview log 1'",
                      path);
        files.close(file);
        return EINVAL;
    }
    *destin = {true, file, 0, (signed char)version};
    return 0;
}

// DESIGN: The measurement log keeps whole rows, each synced before the next fetch
int write_log_row(log_file *destin, const log_row *row) {
    if (!destin->open) {
        return 0;
    }
    char text[log_row_size];
    const int length = log_row_text(row, destin->version, text);
    // A row that cannot be written whole is cut off again; the rows before it stay whole.
    const int error = append_whole(destin->file, text, length);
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
