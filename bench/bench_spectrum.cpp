// bench_spectrum.cpp - the spectra and the sine figures of every bank, against redrawing the
// graph, with six banks holding a curve.
//
// Reported: the time of the flat-top spectra of all six banks over the whole record (their
// samples read as volts, the transform, the levels in dBV: what a spectrum view computes
// before it draws), and vs_update_graph: that time over the time of update_graph for the
// same six banks, measured in the same iterations (bench_support.h). The view's goal is a
// drawing of six spectra in at most 3 x update_graph; the computation is a part of it, and
// bm_spectrum_view_six_banks times the whole redraw in the flat-top view against the time
// view's. The last benchmark is the Sine page's: the sine figures of six banks.

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_support.h"

#include "display/display.h"
#include "link/link.h"
#include "measure/measure.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "store/store.h"

// Six replies of 512 samples: sines of 3.1 to 23.6 cycles a record, 100 codes peak, with a
// little ripple, 1 V/div, 1 ms/div.
static void six_banks(void) {
    use_memory_platform();
    set_mode(mode_graphics);
    set_text_rows(text_grid_rows);
    set_graph_viewport();
    for (int i = 0; i < bank_count; i++) {
        int samples[512];
        for (int k = 0; k < 512; k++) {
            const double cycles = 3.1 + 4.1 * i;
            samples[k] = 128 + int(std::lround(100 * std::cos(2 * M_PI * cycles * k / 512) +
                                               2 * std::sin(k * 1.7)));
        }
        put_curve_reply(buffer, samples);
        decode_scope(banks[i]);
    }
}

// A bank's samples as codes, and as volts on its exact scale.
static int bank_codes(const waveform *bank, double *destin) {
    const int n = curve_samples(bank);
    sample_codes(bank, 0, n, destin);
    return n;
}

static void bm_spectrum_six_banks(benchmark::State &state) {
    six_banks();
    time_against_reference(
        state, "vs_update_graph",
        [] {
            static double levels[trace_samples / 2 + 1];
            for (const waveform *bank : banks) {
                bank_spectrum(bank, 0, curve_samples(bank), window_flat_top, levels);
                benchmark::DoNotOptimize(levels);
            }
        },
        [] { update_graph(); });
}
BENCHMARK(bm_spectrum_six_banks)->UseManualTime();

// The goal: the graph redrawn in the flat-top view (six spectra computed and drawn over the
// graticule, the scale line) in at most 3 x update_graph of the time view, same six banks.
static void bm_spectrum_view_six_banks(benchmark::State &state) {
    six_banks();
    time_against_reference(
        state, "vs_update_graph",
        [] {
            show_graph_view(view_flat_top);
            update_graph();
        },
        [] {
            show_graph_view(view_time);
            update_graph();
        });
    show_graph_view(view_time);
}
BENCHMARK(bm_spectrum_view_six_banks)->UseManualTime();

static void bm_sine_figures_six_banks(benchmark::State &state) {
    six_banks();
    time_against_reference(
        state, "vs_update_graph",
        [] {
            static double codes[trace_samples];
            static sine_figures figures[bank_count];
            for (int i = 0; i < bank_count; i++) {
                const int n = bank_codes(banks[i], codes);
                measure_sine(codes, n, 0, exact_volts_per_division(banks[i]) / counts_per_division,
                             exact_seconds_per_division(banks[i]) / samples_per_division,
                             &figures[i]);
            }
            benchmark::DoNotOptimize(figures);
        },
        [] { update_graph(); });
}
BENCHMARK(bm_sine_figures_six_banks)->UseManualTime();
