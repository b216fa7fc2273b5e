// bank_pair.cpp - a bank against the reference bank: which bank the reference is, the Pair
// page's figures over one gate of both (the delay, lag and correlation of measure_pair, the
// phase and gain of measure_pair_sine), and the row that shows them.

#include <cstring>

#include "instrument/instrument.h"
#include "measure/measure.h"
#include "store/store.h"

int reference_bank(void) {
    if (banks[0]->valid != 0) {
        return 0;  // CH1
    }
    for (int i = 1; i < bank_count; i++) {
        if (banks[i]->valid != 0) {
            return i;
        }
    }
    return -1;
}

// DESIGN: A bank against the reference: CH1, over the shorter count of both
void measure_bank_pair(const waveform *reference, const waveform *bank, signed char gate, int p1,
                       int p2, bank_pair *destin) {
    *destin = {};
    const double seconds_per_division = exact_seconds_per_division(reference);
    if (exact_seconds_per_division(bank) != seconds_per_division) {
        return;  // sample k of one is not at the time of sample k of the other
    }
    const int reference_count = curve_samples(reference), count = curve_samples(bank);
    int first = 0, last = 0;
    gate_samples(gate, p1, p2, count < reference_count ? count : reference_count, &first, &last);
    const int n = first < 0 ? 0 : last - first + 1;
    double reference_codes[trace_samples], codes[trace_samples];
    sample_codes(reference, first < 0 ? 0 : first, n, reference_codes);
    sample_codes(bank, first < 0 ? 0 : first, n, codes);

    pair_measurement timing;
    measure_pair(reference_codes, n, codes, n, seconds_per_division, &timing);
    // The sine figures refuse a sample on a rail, and for an average one where any curve
    // averaged lay on a rail.
    const int from = first < 0 ? 0 : first;
    pair_sine sine = {};
    if (!samples_clipped(reference_codes, clipped_in_average(reference, from), n) &&
        !samples_clipped(codes, clipped_in_average(bank, from), n)) {
        measure_pair_sine(reference_codes,
                          exact_volts_per_division(reference) / counts_per_division, codes,
                          exact_volts_per_division(bank) / counts_per_division, n, from, &sine);
    }
    destin->values[pair_figure_delay] = timing.values[pair_delay];
    destin->values[pair_figure_phase] = sine.phase;
    destin->values[pair_figure_gain] = sine.gain;
    destin->values[pair_figure_db] = sine.gain_db;
    destin->values[pair_figure_lag] = timing.values[pair_lag];
    destin->values[pair_figure_correlation] = timing.values[pair_correlation];
}

void pair_row_text(const bank_pair *figures, char destin[pair_row_size]) {
    for (int i = 0; i < pair_figure_count; i++) {
        const bool prefixed = i == pair_figure_delay || i == pair_figure_lag;
        measure_cell(&figures->values[i], !prefixed, &destin[i * (measure_cell_size - 1)]);
    }
    char *blank = &destin[pair_figure_count * (measure_cell_size - 1)];
    std::memset(blank, ' ',
                size_t(pair_row_size - 1 - pair_figure_count * (measure_cell_size - 1)));
    destin[pair_row_size - 1] = 0;
}
