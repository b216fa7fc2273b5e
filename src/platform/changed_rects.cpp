// changed_rects.cpp - the record of what the surface wrote since the host last looked,
// and of what the text grid's cells are known to show.
//
// The host presents only what was written since it last looked, so every write of the
// surface and the text grid notes its rectangle here.  A few rectangles are kept apart (a
// cursor step writes two columns and the readout rows); those that overlap or touch are
// merged, and once there would be more than dirty_rect_max the whole screen counts as
// written.

#include <cstdint>

#include "platform/platform.h"

static screen_rect dirty[dirty_rect_max];
static int dirty_count = 0;

static bool touch(const screen_rect &a, const screen_rect &b) {
    return a.left <= b.right + 1 && b.left <= a.right + 1 && a.top <= b.bottom + 1 &&
           b.top <= a.bottom + 1;
}

// What each cell of the text grid shows, as far as is known: the character and colour the
// text grid last drew there, for a cell whose bit in cells_known[row] is set; a write of
// the framebuffer by anything else (mark_dirty) clears the bits of the cells it touches.
// The text grid leaves a cell known to show what it puts again as it is without reading
// its pixels: the readout, printed again on every cursor step, mostly repeats itself,
// and its cells' pixels are cold by then.
static std::uint16_t cell_shows[text_grid_rows][text_grid_columns];
static std::uint64_t cells_known[text_grid_rows][2];  // bit c % 64 of word c / 64: cell c

static inline bool cell_known(int row, int column) {
    return (cells_known[row][column / 64] >> (column % 64) & 1u) != 0;
}

// The bits of cells first..last (0-based, both inclusive) that lie in word w of a row.
static std::uint64_t known_bits(int first, int last, int w) {
    const int low = first > 64 * w ? first - 64 * w : 0;
    const int high = last < 64 * w + 63 ? last - 64 * w : 63;
    if (low > high) {
        return 0;
    }
    const std::uint64_t up_to_high =
        high == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (high + 1)) - 1;
    return up_to_high & ~((std::uint64_t(1) << low) - 1);
}

// Forgets what the cells the screen rectangle touches show: something else wrote them.
static void forget_text_cells(int left, int top, int right, int bottom) {
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > screen_width - 1 ? screen_width - 1 : right;
    bottom = bottom > text_grid_rows * cell_size - 1 ? text_grid_rows * cell_size - 1 : bottom;
    if (left > right || top > bottom) {
        return;
    }
    const int first = left / cell_size, last = right / cell_size;
    const std::uint64_t keep[2] = {~known_bits(first, last, 0), ~known_bits(first, last, 1)};
    for (int row = top / cell_size; row <= bottom / cell_size; row++) {
        cells_known[row][0] &= keep[0];
        cells_known[row][1] &= keep[1];
    }
}

bool text_cell_shows(int row, int column, unsigned short content) {
    return cell_known(row, column) && cell_shows[row][column] == content;
}

void text_cell_put(int row, int column, unsigned short content) {
    cell_shows[row][column] = std::uint16_t(content);
    cells_known[row][column / 64] |= std::uint64_t(1) << (column % 64);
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
