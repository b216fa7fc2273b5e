// append.cpp - a row appended to a log whole or not at all, through the files table, beside
// any other run appending to the same log.
//
// Every writer of a log opens it to append (each write lands at the end, wherever the other
// writers have put it) and holds the file's lock for one row's write, its sync and, when
// that failed, its cut. So the file between two rows always ends with a whole row, and a
// row that did not go in whole is cut off again without touching the rows others wrote.

#include <cerrno>

#include "platform/platform.h"

// Bytes read at a time while looking back for the last line end.
static constexpr int look_back_bytes = 256;

// The size of file up to and including its last line end ('\n'): 0 when it holds none.
static int end_of_last_row(int file, long *end) {
    long size = 0;
    int error = files.size_now(file, &size);
    if (error != 0) {
        return error;
    }
    char bytes[look_back_bytes];
    while (size > 0) {
        const int count = size < look_back_bytes ? int(size) : look_back_bytes;
        error = files.read_at(file, size - count, bytes, count);
        if (error != 0) {
            return error;
        }
        for (int i = count - 1; i >= 0; i--) {
            if (bytes[i] == '\n') {
                *end = size - count + i + 1;
                return 0;
            }
        }
        size -= count;
    }
    *end = 0;
    return 0;
}

// Writes the row at the end of file, which the caller holds locked and which is size bytes
// long: a line end first when the last row lacks one, then the row, then the sync. What a
// failure left of it is cut off again, back to the end of the last whole row the file holds
// now (the line end given to a row before it stays).
static int write_locked(int file, long size, const char *bytes, int length) {
    int error = 0;
    if (size > 0) {
        char last = '\n';
        error = files.read_at(file, size - 1, &last, 1);
        if (error == 0 && last != '\n') {
            error = files.write(file, "\n", 1);  // the row before it was cut off in its middle
        }
    }
    if (error == 0) {
        error = files.write(file, bytes, length);
    }
    if (error == 0) {
        error = files.sync(file);
    }
    if (error != 0) {
        long end = 0;
        if (end_of_last_row(file, &end) == 0) {
            files.cut(file, end);
        }
    }
    return error;
}

// DESIGN: The measurement log keeps whole rows, each synced before the next fetch
int append_whole(int file, const char *bytes, int length) {
    int error = files.lock(file, 1);
    if (error != 0) {
        return error;
    }
    long size = 0;
    error = files.size_now(file, &size);
    if (error == 0) {
        error = write_locked(file, size, bytes, length);
    }
    files.lock(file, 0);
    return error;
}

int append_first(int file, const char *bytes, int length) {
    int error = files.lock(file, 1);
    if (error != 0) {
        return error;
    }
    long size = 0;
    error = files.size_now(file, &size);
    if (error == 0) {
        error = size != 0 ? EEXIST : write_locked(file, 0, bytes, length);
    }
    files.lock(file, 0);
    return error;
}
