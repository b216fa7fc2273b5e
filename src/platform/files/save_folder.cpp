// save_folder.cpp - the folder saves, logs and the print file go into.
//
// Started from a terminal, dsoview saves where it was started, as a command-line program
// does.  Started from the desktop's menu, the current folder is the home folder (or "/"),
// and files dropped there are lost among everything else: they go into a folder of their
// own in the user's documents folder instead, the one a file manager shows.  --folder or
// the settings file's folder overrides both.

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/settings.h"

char folder_setting[host_path_size] = "";

// 1 when a and b are the same folder.
static int same_folder(const char *a, const char *b) {
    struct stat sa = {}, sb = {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The XDG_DOCUMENTS_DIR line of the user-dirs.dirs file ("$HOME/Documents" or an absolute
// path, in double quotes), into out; 0 when there is none.
static int documents_from_user_dirs(char out[host_path_size]) {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    char file_path[host_path_size];
    if (config != nullptr && config[0] == '/') {
        std::snprintf(file_path, sizeof file_path, "%s/user-dirs.dirs", config);
    } else {
        std::snprintf(file_path, sizeof file_path, "%s/.config/user-dirs.dirs", home_folder());
    }
    std::FILE *file = std::fopen(file_path, "re");
    if (file == nullptr) {
        return 0;
    }
    static const char key[] = "XDG_DOCUMENTS_DIR=\"";
    char line[host_path_size];
    int found = 0;
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
        const char *start = line + std::strspn(line, " \t");
        if (std::strncmp(start, key, sizeof key - 1) != 0) {
            continue;
        }
        const char *value = start + sizeof key - 1;
        const char *end = std::strchr(value, '"');
        if (end == nullptr) {
            continue;
        }
        int length = int(end - value);
        if (std::strncmp(value, "$HOME", 5) == 0 && (value[5] == '/' || value + 5 == end)) {
            std::snprintf(out, host_path_size, "%s%.*s", home_folder(), length - 5, value + 5);
            found = 1;
        } else if (value[0] == '/') {
            std::snprintf(out, host_path_size, "%.*s", length, value);
            found = 1;
        }
    }
    std::fclose(file);
    return found;
}

// The user's documents folder, into out.
static void documents_folder(char out[host_path_size]) {
    const char *given = std::getenv("XDG_DOCUMENTS_DIR");
    if (given != nullptr && given[0] == '/') {
        std::snprintf(out, host_path_size, "%s", given);
    } else if (!documents_from_user_dirs(out)) {
        std::snprintf(out, host_path_size, "%s/Documents", home_folder());
    }
}

// DESIGN: Saves go into the current folder, or the documents folder from a desktop start
void resolve_folder(const char *setting, char path[host_path_size], char shown[host_path_size]) {
    path[0] = shown[0] = 0;
    char folder[host_path_size] = {};
    char here[PATH_MAX] = {};
    bool here_known = getcwd(here, sizeof here) != nullptr;
    if (setting != nullptr && setting[0] != 0) {
        expand_home(setting, folder, host_path_size);
    } else if (here_known && (std::strcmp(here, "/") == 0 || same_folder(here, home_folder()))) {
        char documents[host_path_size];
        documents_folder(documents);
        size_t length = std::strlen(documents);
        while (length > 1 && documents[length - 1] == '/') {
            documents[--length] = 0;
        }
        std::snprintf(folder, sizeof folder, "%s/dsoview", documents);
    } else {
        return;  // the current folder
    }
    size_t length = std::strlen(folder);
    while (length > 1 && folder[length - 1] == '/') {
        folder[--length] = 0;
    }
    if (here_known && same_folder(folder, here)) {
        return;  // named, but the current folder all the same
    }
    // The closing "/" needs room: a folder name as long as a path can be is no folder here.
    const char *slash = std::strcmp(folder, "/") == 0 ? "" : "/";
    char named[host_path_size];
    shown_path(folder, named);
    if (std::snprintf(path, host_path_size, "%s%s", folder, slash) >= host_path_size ||
        std::snprintf(shown, host_path_size, "%s%s", named, slash) >= host_path_size) {
        path[0] = shown[0] = 0;
    }
}

// Makes folder and every folder above it that is not there; 0 or the errno.
static int make_folder(char *folder) {
    for (char *p = folder + 1; *p != 0; p++) {
        if (*p == '/') {
            *p = 0;
            int made = mkdir(folder, 0755);
            *p = '/';
            if (made != 0 && errno != EEXIST) {
                return errno;
            }
        }
    }
    if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
        return errno;
    }
    struct stat st = {};
    if (stat(folder, &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int posix_folder(char path[host_path_size], char shown[host_path_size]) {
    resolve_folder(folder_setting, path, shown);
    if (path[0] == 0) {
        return 0;
    }
    char folder[host_path_size];
    std::snprintf(folder, sizeof folder, "%s", path);
    size_t length = std::strlen(folder);
    if (length > 1 && folder[length - 1] == '/') {
        folder[length - 1] = 0;
    }
    int error = make_folder(folder);
    if (error == 0 && access(folder, W_OK | X_OK) != 0) {
        error = errno;
    }
    if (error != 0) {
        length = std::strlen(shown);
        if (length > 1 && shown[length - 1] == '/') {
            shown[length - 1] = 0;
        }
    }
    return error;
}
