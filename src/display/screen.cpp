// screen.cpp - the screen's start: the graphics mode, 43 text rows, the graph viewport, and
// each part of the display in its start state.

#include "display/display.h"
#include "platform/platform.h"

void start_display(void) {
    set_mode(mode_graphics);
    notice_shown[0] = 0;  // the new mode cleared the screen, notice row and all
    log_mark_shown = false;
    set_text_rows(text_grid_rows);
    set_graph_viewport();
    full_grid = 1;
    show_graph_view(view_time);
    gate_views_by(nullptr);
    graph_redraws = 0;
    forget_grid_images();
    forget_print_notice();
    start_tables();
    start_bank_marks();
    start_bank_changes();
    display_grid();
}
