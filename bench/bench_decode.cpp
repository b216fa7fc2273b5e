// bench_decode.cpp - what the viewer does with a reply once it is received: decode it,
// redraw the graph and print the settings lines, with all six banks holding a curve.
//
// Reported: the time per call of decode_reply alone; of update_graph alone; of the six
// traces alone, drawn over the graph as it stands (without the graticule image put back
// first); and of the three together as one fetch runs them.  The graph and the traces
// also report vs_bresenham: their time over that of a plain drawer doing the same work,
// measured in the same iterations (bench_support.h).  The plain drawer keeps its own
// image of the graticule, made once, and puts it back with one copy a row, as the viewer
// does; it draws each trace from the bank's hex digits with a straightforward integer
// Bresenham into a plain byte array, every pixel tested against the viewport.  The
// traces' ratio is the one that says how good the viewer's drawer is; the graph's adds
// the two same-sized copies.  Below 1 the viewer is faster than the plain drawer.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bench_support.h"

#include "display/display.h"
#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "store/store.h"

// The reply the benchmarks decode.
static char reply[buffer_size];

// A well-formed reply into reply: 512 samples of a sine wave of the given period.
static int put_reply(double period_samples) {
    int samples[512];
    for (int k = 0; k < 512; k++) {
        samples[k] = 128 + int(100.0 * std::sin(2.0 * 3.14159265358979 * k / period_samples));
    }
    return put_curve_reply(reply, samples);
}

// The memory platform, the graph viewport and six banks that each hold a curve.
static void six_banks(void) {
    use_memory_platform();
    set_mode(mode_graphics);
    set_text_rows(text_grid_rows);
    set_graph_viewport();
    for (int i = 0; i < bank_count; i++) {
        put_reply(60.0 + 40.0 * i);
        decode_reply(reply, i, banks[i]);
    }
    put_reply(75.0);
}

// ---------------------------------------------------------------- the plain reference

static unsigned char plain[screen_height][screen_width];

// A line from (x0, y0) to (x1, y1) in graph view coordinates, integer Bresenham, each
// pixel tested against the graph viewport.
static void plain_line(int x0, int y0, int x1, int y1, unsigned char colour) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        if (x0 >= 0 && x0 <= graph_right - graph_left && y0 >= 0 && y0 <= graph_bottom) {
            plain[graph_top + y0][graph_left + x0] = colour;
        }
        if (x0 == x1 && y0 == y1) {
            return;
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

static int plain_row(const char *hex) {
    return 129 - (5 * (hex_to_int(hex) - 128)) / 4;
}

// The graticule of the full grid, drawn the plain way into the cleared viewport.
static void plain_graticule(void) {
    for (int y = graph_top; y <= graph_bottom; y++) {
        std::memset(&plain[y][graph_left], 0, size_t(graph_right - graph_left + 1));
    }
    for (int i = 0; i <= 10; i++) {
        plain_line(7 + 50 * i, 9, 7 + 50 * i, 249, 7);
    }
    for (int j = 0; j <= 8; j++) {
        plain_line(7, 9 + 30 * j, 507, 9 + 30 * j, 7);
    }
    for (int t = 1; t <= 49; t++) {
        plain_line(7 + 10 * t, 131, 7 + 10 * t, 127, 7);
    }
    for (int t = 1; t <= 39; t++) {
        plain_line(255, 9 + 6 * t, 259, 9 + 6 * t, 7);
    }
    for (int t = 1; t <= 49; t++) {
        plain_line(7 + 10 * t, 57, 7 + 10 * t, 57, 7);
        plain_line(7 + 10 * t, 201, 7 + 10 * t, 201, 7);
    }
}

// The plain drawer's kept graticule: the viewport's rows once plain_graticule drew them.
constexpr int graph_columns = graph_right - graph_left + 1;
constexpr int graph_rows = graph_bottom - graph_top + 1;
static unsigned char plain_grid[graph_rows][graph_columns];

static void plain_keep_graticule(void) {
    plain_graticule();
    for (int y = 0; y < graph_rows; y++) {
        std::memcpy(plain_grid[y], &plain[graph_top + y][graph_left], graph_columns);
    }
}

static void plain_put_graticule(void) {
    for (int y = 0; y < graph_rows; y++) {
        std::memcpy(&plain[graph_top + y][graph_left], plain_grid[y], graph_columns);
    }
}

// The six traces, later banks over earlier ones, the plain way.
static void plain_traces(void) {
    for (int i = 0; i < bank_count; i++) {
        if (banks[i]->valid != 1) {
            continue;
        }
        const char *samples = banks[i]->wave_data;
        int y = plain_row(samples);
        for (int k = 1; k < 512; k++) {
            const int next = plain_row(samples + 2 * k);
            plain_line(k, y, k + 1, next, (unsigned char)trace_colour[i]);
            y = next;
        }
    }
    benchmark::DoNotOptimize(plain);
}

// The graph as update_graph draws it, full grid, drawn the plain way.
static void plain_redraw(void) {
    plain_put_graticule();
    plain_traces();
}

// The viewer's six traces as update_graph draws them, without the graticule put back.
static void viewer_traces(void) {
    for (int i = 0; i < bank_count; i++) {
        if (banks[i]->valid == 1) {
            wavebank = banks[i];
            set_colour(trace_colour[i]);
            draw_curve(wavebank);
        }
    }
}

// The reference is only a reference if it draws the picture the viewer draws.
static bool plain_draws_the_same_graph(void) {
    plain_keep_graticule();
    update_graph();
    plain_redraw();
    for (int y = graph_top; y <= graph_bottom; y++) {
        if (std::memcmp(&plain[y][graph_left], &framebuffer[y][graph_left],
                        size_t(graph_right - graph_left + 1)) != 0) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- benchmarks

static void bm_decode(benchmark::State &state) {
    six_banks();
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_reply(reply, 0, &chanel_1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_decode);

static void bm_update_graph(benchmark::State &state) {
    six_banks();
    if (!plain_draws_the_same_graph()) {
        state.SkipWithError("the plain reference draws another picture");
        return;
    }
    time_against_reference(
        state, "vs_bresenham", [] { update_graph(); }, plain_redraw);
}
BENCHMARK(bm_update_graph)->UseManualTime();

// The traces alone: each side draws its six traces over the graph it drew last.
static void bm_traces(benchmark::State &state) {
    six_banks();
    if (!plain_draws_the_same_graph()) {
        state.SkipWithError("the plain reference draws another picture");
        return;
    }
    time_against_reference(state, "vs_bresenham", viewer_traces, plain_traces);
}
BENCHMARK(bm_traces)->UseManualTime();

// One fetch's work after the reception: decode into a bank, redraw, print the settings.
// Its goal is a time (at most 50 us); the plain drawer does only a part of this work.
static void bm_decode_graph_text(benchmark::State &state) {
    six_banks();
    int bank = 0;
    for (auto _ : state) {
        wavebank = banks[bank];
        benchmark::DoNotOptimize(decode_reply(reply, bank, wavebank));
        update_graph();
        update_text();
        bank = (bank + 1) % bank_count;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_decode_graph_text);
