// bench_decode.cpp - what the viewer does with a reply once it is in buffer: decode it,
// redraw the graph and print the settings lines, with all six banks holding a curve.
//
// Reported: the time per call of decode_scope alone, of update_graph alone, and of the
// three together as one fetch runs them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "display/display.h"
#include "link/link.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "store/store.h"

// A well-formed reply: "CURV", ":", 16 settings bytes, 512 samples of a sine wave of
// the given period, ";", NUL. Settings: coupling AC, 1 V/div, 1 ms/div, trigger MID on CH 1.
static int put_reply(double period_samples) {
    static const char hex[] = "0123456789ABCDEF";
    static const char settings[] = "AG@@M@DH@@@@@@@@";  // low four bits carry the settings
    int n = 0;
    for (const char *c = "CURV:"; *c; c++) {
        buffer[n++] = *c;
    }
    for (int i = 0; i < 16; i++) {
        buffer[n++] = settings[i];
    }
    for (int k = 0; k < 512; k++) {
        int s = 128 + int(100.0 * std::sin(2.0 * 3.14159265358979 * k / period_samples));
        buffer[n++] = hex[s >> 4];
        buffer[n++] = hex[s & 0x0F];
    }
    buffer[n++] = ';';
    buffer[n] = 0;
    return n;
}

// The memory platform, the graph viewport and six banks that each hold a curve.
static void six_banks(void) {
    use_memory_platform();
    set_mode(mode_graphics);
    set_text_rows(text_grid_rows);
    set_graph_viewport();
    for (int i = 0; i < bank_count; i++) {
        put_reply(60.0 + 40.0 * i);
        decode_scope(banks[i]);
    }
    put_reply(75.0);
}

static void bm_decode(benchmark::State &state) {
    six_banks();
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_scope(&chanel_1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_decode);

static void bm_update_graph(benchmark::State &state) {
    six_banks();
    for (auto _ : state) {
        update_graph();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_update_graph);

// One fetch's work after the reception: decode into a bank, redraw, print the settings.
static void bm_decode_graph_text(benchmark::State &state) {
    six_banks();
    int bank = 0;
    for (auto _ : state) {
        wavebank = banks[bank];
        benchmark::DoNotOptimize(decode_scope(wavebank));
        update_graph();
        update_text();
        benchmark::ClobberMemory();
        bank = (bank + 1) % bank_count;
    }
}
BENCHMARK(bm_decode_graph_text);
