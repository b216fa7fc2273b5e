// long_notice.cpp - a notice the host words, with the paths in it marked.

#include <cstring>

#include "platform/platform.h"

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
    for (int i = 0; i < long_notice_paths; i++) {
        if (destin->path_length[i] == 0) {
            destin->path_start[i] = used;
            destin->path_length[i] = length;
            return;
        }
    }
}
