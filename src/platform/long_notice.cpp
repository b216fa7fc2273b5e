// long_notice.cpp - a notice the host words, with the paths in it marked.

#include <cstring>

#include "platform/platform.h"

// Builds a text of fixed size with up to long_notice_paths marked spans in it, each a start offset
// and a length; a length of 0 marks a free slot. Clearing comes first, since adding measures the
// text already there and looks for a free slot. Joining two notices shifts the second one's spans
// by the length of the first.
void clear_long_notice(long_notice *destin) {
    destin->text[0] = 0;
    for (int i = 0; i < long_notice_paths; i++) {
        destin->path_start[i] = 0;
        destin->path_length[i] = 0;
    }
}

void add_to_long_notice(long_notice *destin, const char *text, int as_path) {
    int used = int(std::strlen(destin->text));
    int room = int(sizeof destin->text) - 1 - used;
    int length = int(std::strlen(text));
    if (length > room) {
        length = room;
    }
    std::memcpy(destin->text + used, text, size_t(length));
    destin->text[used + length] = 0;
    if (!as_path || length == 0) {
        return;
    }
    // With no slot free the text stays in, unmarked.
    for (int i = 0; i < long_notice_paths; i++) {
        if (destin->path_length[i] == 0) {
            destin->path_start[i] = used;
            destin->path_length[i] = length;
            return;
        }
    }
}

void append_long_notice(long_notice *destin, const long_notice *more) {
    int offset = int(std::strlen(destin->text));
    add_to_long_notice(destin, more->text, 0);
    for (int i = 0; i < long_notice_paths; i++) {
        if (more->path_length[i] == 0 ||
            more->path_start[i] + offset >= int(sizeof destin->text) - 1) {
            continue;
        }
        for (int j = 0; j < long_notice_paths; j++) {
            if (destin->path_length[j] == 0) {
                int end = int(std::strlen(destin->text));
                int start = more->path_start[i] + offset;
                int length = more->path_length[i];
                destin->path_start[j] = start;
                // A path cut short by the end of the text is marked only as far as it goes: start
                // 90, length 20 and end 100 give 10.
                destin->path_length[j] = start + length > end ? end - start : length;
                break;
            }
        }
    }
}
