// files.cpp - what the file keys share: the last file name, a name as the screen shows it.

#include "files/files.h"

#include <cstring>

#include "platform/platform.h"
#include "store/store.h"

char last_file_name[file_name_length_max + 1];

void start_files(void) {
    comment[0] = 0;
    last_file_name[0] = 0;
    save_spectra_too(false);
}

// DESIGN: F3 loads all of a file or nothing; only the banks it names change
void shown_name(const char *name, char *out, int room) {
    int n = 0;
    int length = int(std::strlen(name));
    unsigned code_point = 0;
    for (int at = 0, used = 0;
         n < room - 1 && (used = read_utf8(name + at, length - at, &code_point)) > 0; at += used) {
        int c = screen_character_of(code_point);
        out[n++] = c > 0 ? char(c) : '?';  // a line end in a name must not move the text
    }
    out[n] = 0;
}

bool name_of_shown(const char *text, char *out, int room) {
    int n = 0;
    for (const char *c = text; *c != 0; c++) {
        char bytes[4];
        unsigned code_point = code_point_of((unsigned char)*c);
        int size = write_utf8(code_point != 0 ? code_point : '?', bytes);
        if (n + size > room - 1) {
            out[n] = 0;
            return false;
        }
        std::memcpy(out + n, bytes, size_t(size));
        n += size;
    }
    out[n] = 0;
    return true;
}
