// names.cpp - names as people type and read them: "~/" at the start of a path is the home
// folder, and a name echoed on a terminal shows its control characters as "?".

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

const char *home_folder(void) {
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd *pw = getpwuid(getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/";
}

void expand_home(const char *path, char *out, int room) {
    if (path[0] == '~' && (path[1] == '/' || path[1] == 0)) {
        std::snprintf(out, size_t(room), "%s%s", home_folder(), path + 1);
    } else {
        std::snprintf(out, size_t(room), "%s", path);
    }
}

void make_printable(char *text) {
    int length = int(std::strlen(text));
    int out = 0;
    for (int at = 0; at < length;) {
        unsigned code_point = 0;
        int used = read_utf8(text + at, length - at, &code_point);
        bool broken = code_point == 0xFFFD && used == 1;  // a byte that starts no character
        if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0) || broken) {
            text[out++] = '?';
        } else {
            std::memmove(text + out, text + at, size_t(used));
            out += used;
        }
        at += used;
    }
    text[out] = 0;
}
