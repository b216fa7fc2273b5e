// printer_path.cpp - whether a print may create the file it is given.
//
// A print goes to a device or into a file, and a file that is not there yet is made by
// the first print.  That must never happen to a device: a USB printer that is switched
// off has no /dev/usb/lp0, and a file made in its place would swallow every print and
// keep the device from appearing when the printer is switched on.  So only a path whose
// folder exists outside /dev, and which is a regular file or nothing yet, may be created.

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix.h"

// 1 when the real path of folder is /dev or lies below it.
static int in_dev(const char *folder) {
    char real[PATH_MAX] = {};
    if (realpath(folder, real) == nullptr) {
        return 1;  // a folder that cannot be resolved is not a place to make files in
    }
    return std::strcmp(real, "/dev") == 0 || std::strncmp(real, "/dev/", 5) == 0;
}

// DESIGN: The printer device is opened per print and waited on to the last byte
int printer_may_create_file(const char *path) {
    size_t length = path == nullptr ? 0 : std::strlen(path);
    if (length == 0 || path[length - 1] == '/') {
        return 0;  // no name, or "name/", which names a folder
    }
    struct stat st = {};
    if (lstat(path, &st) == 0) {
        // There already: a regular file (or a link to one) may be made again if it is
        // removed between prints; a device, FIFO, folder or dangling link never.
        if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) {
            return 0;
        }
        if (!S_ISREG(st.st_mode)) {
            return 0;
        }
    } else if (errno != ENOENT) {
        return 0;  // not looked into (no permission, a file where a folder should be)
    }

    // The folder the file is (or would be) in: up to the last "/", or "." for a bare name.
    char folder[PATH_MAX] = ".";
    const char *slash = std::strrchr(path, '/');
    if (slash != nullptr) {
        size_t folder_length = slash == path ? 1 : size_t(slash - path);  // "/x" is in "/"
        if (folder_length >= sizeof folder) {
            return 0;
        }
        std::snprintf(folder, sizeof folder, "%.*s", int(folder_length), path);
    }
    struct stat folder_st = {};
    if (stat(folder, &folder_st) != 0 || !S_ISDIR(folder_st.st_mode)) {
        return 0;
    }
    return !in_dev(folder);
}
