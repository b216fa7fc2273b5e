// notice_fit.cpp - a notice longer than the row: the paths in it cut in their middle.
//
// A reason such as "Cannot open /dev/serial/by-id/usb-...-port0: permission denied (join
// group dialout)" is worth nothing once its end is cut off, and a path is still known by
// its start and its end.  So a notice too long for the row gives up characters from the
// middle of its longest path first, down to a few on each side of a "..." (code page 437
// has no ellipsis glyph), and only what is still too long then is cut at the row's end.

#include <cstring>

#include "display/display.h"
#include "platform/platform.h"

// Characters a cut path keeps at least: its first 3 and last 3, and the "..." between.
static constexpr int path_keep_min = 9;

void fit_long_notice(const long_notice *notice, char out[notice_width + 1]) {
    const char *text = notice->text;
    int length = int(std::strlen(text));
    int kept[long_notice_paths] = {};
    for (int i = 0; i < long_notice_paths; i++) {
        kept[i] = notice->path_length[i];
    }
    for (int over = length - notice_width; over > 0; over--) {
        int longest = -1;
        for (int i = 0; i < long_notice_paths; i++) {
            if (kept[i] > path_keep_min && (longest < 0 || kept[i] > kept[longest])) {
                longest = i;
            }
        }
        if (longest < 0) {
            break;  // every path is as short as it goes: the row's end cuts the rest
        }
        kept[longest]--;  // a cut path shows kept characters, its "..." among them
    }
    int n = 0;
    for (int at = 0; at < length && n < notice_width;) {
        int path = -1;
        for (int i = 0; i < long_notice_paths; i++) {
            if (notice->path_length[i] > 0 && notice->path_start[i] == at &&
                kept[i] < notice->path_length[i]) {
                path = i;
            }
        }
        if (path < 0) {
            unsigned char c = (unsigned char)text[at++];
            out[n++] = c < 0x20 || c == 0x7F ? '?' : char(c);  // no name moves the text off the row
            continue;
        }
        int head = (kept[path] - 3) / 2;  // the rest of the kept characters are its end
        int start = notice->path_start[path];
        int end = start + notice->path_length[path];
        for (int k = 0; k < kept[path] && n < notice_width; k++) {
            unsigned char c = k < head       ? (unsigned char)text[start + k]
                              : k < head + 3 ? '.'
                                             : (unsigned char)text[end - (kept[path] - k)];
            out[n++] = c < 0x20 || c == 0x7F ? '?' : char(c);
        }
        at = end;
    }
    out[n] = 0;
}

void show_long_notice(const long_notice *notice) {
    char text[notice_width + 1];
    fit_long_notice(notice, text);
    show_notice(text);
}
