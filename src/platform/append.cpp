// append.cpp - a row appended to a log whole or not at all, through the files table.

#include "platform/platform.h"

int append_whole(int file, const char *bytes, int length, long *size) {
    int error = files.write(file, bytes, length);
    if (error == 0) {
        error = files.sync(file);
    }
    if (error != 0) {
        files.cut(file, *size);  // what the failed write left of the row goes again
        return error;
    }
    *size += length;
    return 0;
}
