// view_gate.cpp - which samples of a record the views drawn over the gate draw (the XY
// view): the Measure gate's, as the panel hands it down at its start, or the whole record.

#include "display/display.h"

// How the views pick their samples; null: the whole record.
static struct { view_gate gate; } views_gate = {nullptr};

void gate_views_by(view_gate gate) {
    views_gate.gate = gate;
}

void view_samples(int count, int *first, int *last) {
    if (views_gate.gate != nullptr) {
        views_gate.gate(count, first, last);
        return;
    }
    *first = count > 0 ? 0 : -1;
    *last = count > 0 ? count - 1 : -1;
}
