// statistics.cpp - the statistics of a bank's values over the curves gathered: count, mean,
// sample standard deviation, least and greatest, each value with its own count.
//
// The mean and the spread are Welford's running update, not a sum and a sum of squares: a
// value of 1000000 that wanders by a thousandth keeps its spread exact, where the sum of
// squares (1e12 and more) would have lost every digit of it.

#include <cmath>

#include "measure/measure.h"
#include "platform/platform.h"

// clang-format off
const value_slot_entry value_slots[value_slot_count] = {
    {column_max,            false},  // measure_max
    {column_max + 1,        false},  // measure_min
    {column_max + 2,        false},  // measure_pk_pk
    {column_max + 3,        false},  // measure_mean
    {column_max + 4,        false},  // measure_rms
    {column_max + 5,        false},  // measure_top
    {column_max + 6,        false},  // measure_base
    {column_max + 7,        false},  // measure_amplitude
    {column_max + 8,        false},  // measure_frequency
    {column_max + 9,        false},  // measure_period
    {column_max + 10,       false},  // measure_rise
    {column_max + 11,       false},  // measure_fall
    {column_max + 12,       false},  // measure_pos_width
    {column_max + 13,       false},  // measure_neg_width
    {column_max + 14,       true},   // measure_duty
    {column_sine_frequency, false},  // slot_sine_frequency
    {column_sine_amplitude, false},
    {column_sine_offset,    false},
    {column_sine_phase,     true},
    {column_sinad,          true},
    {column_enob,           true},
    {column_thd,            true},
    {column_delay,          false},  // slot_delay
    {column_pair_phase,     true},
    {column_gain,           true},
    {-1,                    true},   // slot_gain_db
    {column_lag,            false},
    {column_correlation,    true},
};
// clang-format on

static_assert(int(slot_delay) == int(slot_sine_frequency) + int(sine_item_count) &&
                  value_slot_count == slot_delay + 6,
              "the Sine page's seven slots, then the Pair page's six");

void values_of_log_row(const log_row *row, measure_value destin[value_slot_count]) {
    for (int slot = 0; slot < value_slot_count; slot++) {
        const int column = value_slots[slot].column;
        destin[slot] = column >= 0 ? row->cells[column] : measure_value{0, false};
    }
    const measure_value &gain = row->cells[column_gain];
    if (gain.known && gain.value > 0 && std::isfinite(gain.value)) {
        destin[slot_gain_db] = {20 * std::log10(gain.value), true};
    }
}

void add_statistics_value(value_statistics *destin, double x) {
    if (!std::isfinite(x)) {
        return;
    }
    destin->count++;
    if (destin->count == 1) {
        *destin = {1, x, 0, x, x};
        return;
    }
    const double d = x - destin->mean;
    destin->mean += d / destin->count;
    destin->m2 += d * (x - destin->mean);
    destin->min = x < destin->min ? x : destin->min;
    destin->max = x > destin->max ? x : destin->max;
}

void add_curve_values(curve_statistics *destin, const measure_value values[value_slot_count]) {
    destin->curves++;
    for (int slot = 0; slot < value_slot_count; slot++) {
        if (values[slot].known) {
            add_statistics_value(&destin->values[slot], values[slot].value);
        }
    }
}

measure_value statistic_of(const value_statistics *v, statistic which) {
    switch (which) {
        case statistic_count:
            return {double(v->count), true};
        case statistic_mean:
            return {v->count > 0 ? v->mean : 0, v->count > 0};
        case statistic_sigma:
            // Each step adds d (x - m), and m lies between the old mean and x: a product of
            // two like-signed numbers, so M2 never goes below 0.
            return v->count > 1 ? measure_value{std::sqrt(v->m2 / (v->count - 1)), true}
                                : measure_value{0, false};
        case statistic_min:
            return {v->count > 0 ? v->min : 0, v->count > 0};
        default:
            return {v->count > 0 ? v->max : 0, v->count > 0};
    }
}

void statistic_cell(const curve_statistics *s, int slot, statistic which,
                    char destin[measure_cell_size]) {
    const measure_value value = statistic_of(&s->values[slot], which);
    measure_cell(&value, value_slots[slot].plain, destin);
}

void start_statistics_row(const local_clock *time, const char *bank, const curve_statistics *s,
                          statistic which, log_row *destin) {
    *destin = {};
    destin->time = *time;
    destin->bank = bank;
    set_log_cell(destin, column_curves, s->curves);
    for (int slot = 0; slot < value_slot_count; slot++) {
        const int column = value_slots[slot].column;
        const measure_value value = statistic_of(&s->values[slot], which);
        if (column >= 0 && value.known) {
            set_log_cell(destin, log_column(column), value.value);
        }
    }
}
