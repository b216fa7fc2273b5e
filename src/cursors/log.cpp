// log.cpp - the measurement log: dsoview-log-NNN.csv in the folder F4 saves into, one row
// for every curve a fetch brings while it is open.
//
// The file is made with O_EXCL, as a save's files are: an old log is never written over.
// Each row goes out in one write and is synced at once, so a crash or a pulled plug after
// it leaves it whole, and the next fetch starts only after that. A write that fails may
// have left part of its row: the file is cut back to the rows before it and closed.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "measure/measure.h"
#include "platform/platform.h"
#include "store/store.h"

static constexpr int log_number_max = 999;

static struct {
    bool open;
    int file;
    long size;                                   // bytes of the header and the whole rows written
    int rows;                                    // rows of data written
    char path[host_path_size + log_name_size];   // the folder's path and the log's name
    char shown[host_path_size + log_name_size];  // the same as a notice names it
} logging;

bool log_open(void) {
    return logging.open;
}

const char *log_name(void) {
    return logging.shown;
}

int log_rows(void) {
    return logging.rows;
}

int open_log(void) {
    if (logging.open) {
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
    int file = -1;
    char *name = logging.path;
    error = EEXIST;
    for (int number = 1; number <= log_number_max && error == EEXIST; number++) {
        std::snprintf(name, sizeof logging.path, "%sdsoview-log-%03d.csv", folder, number);
        error = files.create_new(name, &file);
    }
    if (error != 0) {
        return error;
    }
    const int length = int(std::strlen(log_header_text));
    error = files.write(file, log_header_text, length);
    if (error == 0) {
        error = files.sync(file);
    }
    if (error != 0) {
        files.close(file);
        files.remove(name);  // ours, made a moment ago, and holding no row
        return error;
    }
    logging.open = true;
    logging.file = file;
    logging.size = length;
    logging.rows = 0;
    std::snprintf(logging.shown, sizeof logging.shown, "%s%s", shown, name + std::strlen(folder));
    return 0;
}

int close_log(void) {
    if (!logging.open) {
        return 0;
    }
    logging.open = false;
    return files.close(logging.file);
}

// DESIGN: The measurement log keeps whole rows, each synced before the next fetch
int append_log_row(int bank) {
    if (!logging.open || bank < 0 || bank >= bank_count) {
        return 0;
    }
    measurement m;
    measure_with_gate(banks[bank], &m);
    local_clock now;
    files.local_clock_now(&now);
    const log_time at = {now.year,   now.month,  now.day,         now.hour,
                         now.minute, now.second, now.millisecond, now.utc_offset_minutes};
    char row[log_row_size];
    const int length = log_row_text(&at, bank_table[bank].file_name, &m, row);
    // A row that cannot be written whole is cut off again; the rows before it stay whole.
    const int error = append_whole(logging.file, row, length, &logging.size);
    if (error == 0) {
        logging.rows++;
        return 0;
    }
    logging.open = false;
    files.close(logging.file);
    return error;
}

void start_log(void) {
    logging = {};
    logging.file = -1;
}
