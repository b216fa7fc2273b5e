// stats.cpp - every bank's statistics over the curves it was given: each good curve's values,
// measured as its log row measures them, added to its bank's; and when they start again.
//
// Values measured over different samples, or under different settings, are not mixed: a
// bank's statistics start again, empty, when its curve's settings change, when it is
// erased or loaded, and every bank's when the gate is switched or, with the gate between
// the cursors, a cursor moves, and when a log is opened (so that the log and the
// statistics cover the same curves). Nothing else ends them: a repeat stopped and started
// again goes on gathering.

#include "cursors/cursors.h"
#include "display/display.h"
#include "instrument/instrument.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "store/store.h"

// The statistics of the six banks and what they were gathered over.
struct gathering {
    curve_statistics banks[bank_count];
    curve_settings settings[bank_count];  // of the curves gathered, once a bank has one
    signed char gate;                     // the gate they were measured over
    short p1, p2;                         // the cursors' positions then
    long moves;                           // cursor_moves then
};

static struct {
    gathering now;
    gathering kept;  // as keep_statistics found it
} statistics;

// Empties every bank's statistics, gathered over gate between the cursors where they stand.
static void restart_all(signed char gate) {
    for (curve_statistics &bank : statistics.now.banks) {
        bank = {};
    }
    statistics.now.gate = gate;
    statistics.now.p1 = cursor_1.position;
    statistics.now.p2 = cursor_2.position;
    statistics.now.moves = cursor_moves;
}

// Starts every bank's statistics again when they were gathered over another gate, or, with
// the gate between the cursors, when a cursor has moved since.
static void follow_gate(signed char gate) {
    const gathering &now = statistics.now;
    const bool moved =
        cursor_1.position != now.p1 || cursor_2.position != now.p2 || cursor_moves != now.moves;
    if (gate != now.gate || (gate == gate_between_cursors && moved)) {
        restart_all(gate);
    }
}

void start_statistics(void) {
    restart_all(gate_whole_record);
    statistics.kept = statistics.now;
}

void restart_statistics(int mask) {
    for (int i = 0; i < bank_count; i++) {
        if (mask & bank_bit(i)) {
            statistics.now.banks[i] = {};
        }
    }
}

// DESIGN: The statistics gather each good curve's log-row values until the samples change
void add_row_to_statistics(int bank, signed char gate, const log_row *row) {
    if (bank < 0 || bank >= bank_count) {
        return;
    }
    follow_gate(gate);
    curve_settings settings;
    take_curve_settings(banks[bank], &settings);
    curve_statistics &gathered = statistics.now.banks[bank];
    if (gathered.curves > 0 && !same_curve_settings(&settings, &statistics.now.settings[bank])) {
        gathered = {};
    }
    statistics.now.settings[bank] = settings;
    measure_value values[value_slot_count];
    values_of_log_row(row, values);
    add_curve_values(&gathered, values);
}

void gather_curve(int bank, signed char gate) {
    if (bank < 0 || bank >= bank_count || banks[bank]->valid == 0) {
        return;
    }
    log_row row;
    make_log_row(bank, gate, &row);
    add_row_to_statistics(bank, gate, &row);
}

const curve_statistics *bank_statistics(int bank, signed char gate) {
    follow_gate(gate);
    return &statistics.now.banks[bank < 0 || bank >= bank_count ? 0 : bank];
}

void keep_statistics(void) {
    statistics.kept = statistics.now;
}

void undo_statistics(void) {
    statistics.now = statistics.kept;
}
