// lines.cpp - the two cursor lines: a white column laid over the graph and taken off again.
//
// A line never damages the graph under it: cursor_up saves the screen column it is
// about to cover into the record, and cursor_down puts that column back, every pixel
// in its own colour.  All places are view coordinates of the graph viewport; the line
// of a cursor at position p stands in the time axis's view column of it (p + 6, screen
// column p + 76), rows 0 to 255.  Row 256, the last row of the viewport, is the top pixel row of
// text row 33 and is never touched.

#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"

cursors cursor_1;
cursors cursor_2;
cursors *cursor = nullptr;
long cursor_moves = 0;

static constexpr short line_top = 0;       // first view row the line covers
static constexpr short line_bottom = 255;  // last view row the line covers
static constexpr short line_colour = 15;   // white

// ---------------------------------------------------------------- stale columns
//
// A graph redraw wipes the lines off the screen but leaves the saved columns in the
// records.  Putting such a column back would paint a strip of the old graph over
// the new one, so each cursor remembers which redraw its column belongs to, and a
// column saved before the latest redraw is not put back: the move then only saves
// and draws at the new place.

struct saved_column {
    cursors *owner;         // the cursor record
    unsigned long redraws;  // graph_redraws when it last saved its column
    bool drawn;             // its line has been drawn since start-up
};

static saved_column saved_columns[] = {
    {&cursor_1, 0, false},
    {&cursor_2, 0, false},
};

// The bookkeeping of destin, or null for a record that is neither cursor.
static saved_column *saved_column_of(const cursors *destin) {
    for (saved_column &saved : saved_columns) {
        if (saved.owner == destin) {
            return &saved;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- the line

// The time axis the view shown stands on, where the lines are drawn; null for a view that
// is not over time, which has no cursor lines.
static const time_axis *line_axis(void) {
    return graph_view_shown()->axis;
}

// DESIGN: A cursor column saved before a redraw is not put back; the left cursor is chosen first
// DESIGN: No cursor line outside the time view
void cursor_up(cursors *destin) {
    const time_axis *axis = line_axis();
    if (axis == nullptr) {
        return;  // the cursor keeps its place; its line comes back with the time view
    }
    short x = short(line_column_of(axis, destin->position));
    get_image(x, line_top, x, line_bottom, destin->data);
    saved_column *saved = saved_column_of(destin);
    if (saved != nullptr) {
        saved->redraws = graph_redraws;
        saved->drawn = true;
    }
    set_colour(line_colour);
    move_to(x, line_top);
    line_to(x, line_bottom);
}

// DESIGN: A cursor column saved before a redraw is not put back; the left cursor is chosen first
void cursor_down(cursors *destin) {
    const time_axis *axis = line_axis();
    const saved_column *saved = saved_column_of(destin);
    if (axis == nullptr || (saved != nullptr && saved->redraws != graph_redraws)) {
        return;  // the line went with the last redraw; its column shows the old graph
    }
    put_image(short(line_column_of(axis, destin->position)), line_top, destin->data, put_replace);
}

void restore_cursor_lines(void) {
    if (graph_view_shown()->axis == nullptr) {
        return;  // a view not over time (XY, a spectrum) has no cursor lines; they come back
    }
    for (saved_column &saved : saved_columns) {
        if (saved.drawn && saved.redraws != graph_redraws) {
            cursor_up(saved.owner);
        }
    }
}

void show_cursor_lines(void) {
    for (saved_column &saved : saved_columns) {
        if (!saved.drawn || saved.redraws != graph_redraws) {
            cursor_up(saved.owner);
        }
    }
}

// ---------------------------------------------------------------- start-up

void start_cursors(void) {
    cursor_1 = {};
    cursor_2 = {};
    cursor_1.position = 10;
    cursor_2.position = 490;
    cursor = nullptr;
    cursor_moves = 0;
    // The screen start-up draws holds no cursor line: each record's column counts as
    // saved before the latest redraw, so the first move puts nothing back.
    for (saved_column &saved : saved_columns) {
        saved.redraws = graph_redraws - 1;
        saved.drawn = false;
    }
}
