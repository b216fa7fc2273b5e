// changed_rects.cpp - the record of what the surface wrote since the host last looked.
//
// The host presents only what was written since it last looked, so every write of the
// surface and the text grid notes its rectangle here.  A few rectangles are kept apart (a
// cursor step writes two columns and the readout rows); those that overlap or touch are
// merged, and once there would be more than dirty_rect_max the whole screen counts as
// written.

#include "platform/platform.h"

static screen_rect dirty[dirty_rect_max];
static int dirty_count = 0;

static bool touch(const screen_rect &a, const screen_rect &b) {
    return a.left <= b.right + 1 && b.left <= a.right + 1 && a.top <= b.bottom + 1 &&
           b.top <= a.bottom + 1;
}

void mark_dirty(int left, int top, int right, int bottom) {
    forget_text_cells(left, top, right, bottom);
    note_written(left, top, right, bottom);
}

void note_written(int left, int top, int right, int bottom) {
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > screen_width - 1 ? screen_width - 1 : right;
    bottom = bottom > screen_height - 1 ? screen_height - 1 : bottom;
    if (left > right || top > bottom) {
        return;
    }
    screen_rect r = {short(left), short(top), short(right), short(bottom)};
    // Merge with every rectangle it touches; the union may touch others, so go round again.
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < dirty_count; i++) {
            if (touch(r, dirty[i])) {
                r.left = dirty[i].left < r.left ? dirty[i].left : r.left;
                r.top = dirty[i].top < r.top ? dirty[i].top : r.top;
                r.right = dirty[i].right > r.right ? dirty[i].right : r.right;
                r.bottom = dirty[i].bottom > r.bottom ? dirty[i].bottom : r.bottom;
                dirty[i] = dirty[--dirty_count];
                merged = true;
                break;
            }
        }
    }
    if (dirty_count == dirty_rect_max) {
        dirty[0] = {0, 0, short(screen_width - 1), short(screen_height - 1)};
        dirty_count = 1;
        return;
    }
    dirty[dirty_count++] = r;
}

// DESIGN: The window is drawn without OpenGL, and only what changed is presented
int take_dirty_rects(screen_rect out[dirty_rect_max]) {
    int n = dirty_count;
    for (int i = 0; i < n; i++) {
        out[i] = dirty[i];
    }
    dirty_count = 0;
    return n;
}
