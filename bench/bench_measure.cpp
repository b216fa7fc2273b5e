// bench_measure.cpp - measuring every bank, against redrawing the graph, with six banks
// holding a curve; and adding each bank's curve to its statistics, against measuring them.
//
// Reported: the time of measure_bank for all six banks over the whole record, and
// vs_update_graph: that time over the time of update_graph for the same six banks,
// measured in the same iterations (bench_support.h). Goal: at most 0.5, so a refresh of
// the Measure table after a fetch costs less than half of the redraw the fetch makes.
//
// bm_gather_six_banks: the time of adding six measured curves (their log rows) to their
// banks' statistics, with the checks of gate, cursors and settings that come first
// (add_row_to_statistics); vs_measuring, that time over measure_bank for the same six banks
// in the same iterations (goal: at most 0.05); allocations, the calls of malloc, calloc and
// realloc an addition made (goal: 0).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

#include "bench_support.h"

#include "display/display.h"
#include "link/link.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "store/store.h"

// Every allocation of this program goes through these, and is counted while counting is on.
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *old, size_t size);
static bool counting = false;
static long allocations = 0;
extern "C" void *malloc(size_t size) {
    allocations += counting ? 1 : 0;
    return __libc_malloc(size);
}
extern "C" void *calloc(size_t count, size_t size) {
    allocations += counting ? 1 : 0;
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *old, size_t size) {
    allocations += counting ? 1 : 0;
    return __libc_realloc(old, size);
}

// A reply of 512 samples of a square wave with sloped edges (the hardest case for the
// timing: a transition every few dozen samples) plus a little ripple, 1 V/div, 1 ms/div.
static void put_reply(int period_samples) {
    int samples[512];
    for (int k = 0; k < 512; k++) {
        double phase = double(k % period_samples) / period_samples;
        double level = phase < 0.45   ? 60
                       : phase < 0.5  ? 60 - 2400 * (phase - 0.45)
                       : phase < 0.95 ? -60
                                      : -60 + 2400 * (phase - 0.95);
        samples[k] = 128 + int(level + 3 * std::sin(k * 1.7));
    }
    put_curve_reply(buffer, samples);
}

static void six_banks(void) {
    use_memory_platform();
    set_mode(mode_graphics);
    set_text_rows(text_grid_rows);
    set_graph_viewport();
    for (int i = 0; i < bank_count; i++) {
        put_reply(24 + 12 * i);
        decode_scope(banks[i]);
    }
}

static void bm_measure_six_banks(benchmark::State &state) {
    six_banks();
    static measurement results[bank_count];
    time_against_reference(
        state, "vs_update_graph",
        [] {
            for (int i = 0; i < bank_count; i++) {
                measure_bank(banks[i], gate_whole_record, 10, 490, &results[i]);
            }
            benchmark::DoNotOptimize(results);
        },
        [] { update_graph(); });
}
BENCHMARK(bm_measure_six_banks)->UseManualTime();

// The Pair page's figures of five banks against CH1 (the delay, lag and correlation, and
// the sine fit of both at the reference's frequency), against the same redraw. No goal:
// the page is measured when it is printed, not after every fetch unless it is on the screen.
static void bm_pair_five_banks(benchmark::State &state) {
    six_banks();
    static bank_pair results[bank_count];
    time_against_reference(
        state, "vs_update_graph",
        [] {
            for (int i = 1; i < bank_count; i++) {
                measure_bank_pair(banks[0], banks[i], gate_whole_record, 10, 490, &results[i]);
            }
            benchmark::DoNotOptimize(results);
        },
        [] { update_graph(); });
}
BENCHMARK(bm_pair_five_banks)->UseManualTime();

// A redraw in the XY view (CH1 against CH2: 511 lines, most a few pixels long) against one
// in the time view of the six banks.
static void bm_update_graph_xy(benchmark::State &state) {
    six_banks();
    time_against_reference(
        state, "vs_time_view",
        [] {
            show_graph_view(view_xy);
            update_graph();
        },
        [] {
            show_graph_view(view_time);
            update_graph();
        });
}
BENCHMARK(bm_update_graph_xy)->UseManualTime();

static void bm_gather_six_banks(benchmark::State &state) {
    six_banks();
    start_statistics();
    static log_row rows[bank_count];
    for (int i = 0; i < bank_count; i++) {
        make_log_row(i, gate_whole_record, &rows[i]);
    }
    static measurement results[bank_count];
    allocations = 0;
    time_against_reference(
        state, "vs_measuring",
        [] {
            counting = true;
            for (int i = 0; i < bank_count; i++) {
                add_row_to_statistics(i, gate_whole_record, &rows[i]);
            }
            counting = false;
            benchmark::DoNotOptimize(bank_statistics(0, gate_whole_record));
        },
        [] {
            for (int i = 0; i < bank_count; i++) {
                measure_bank(banks[i], gate_whole_record, 10, 490, &results[i]);
            }
            benchmark::DoNotOptimize(results);
        });
    state.counters["allocations"] = double(allocations);
}
BENCHMARK(bm_gather_six_banks)->UseManualTime();
