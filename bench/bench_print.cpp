// bench_print.cpp - one screen print: reading the whole screen into the ESC/P stream, and
// the same with the hand-over to the (memory) printer, on a busy screen.
//
// Beside the time per print it reports printer_ratio: how many times longer the printer
// itself takes for the stream than the program takes to make it.  A parallel port takes
// about 150 KB/s, so 30,457 bytes keep it busy for about 0.2 s.  And vs_memcpy: the time
// over that of copying the whole framebuffer with memcpy in the same iterations
// (bench_support.h), the floor for anything that reads every pixel once.

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_support.h"

#include "display/display.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "shell/shell.h"

static constexpr double port_bytes_per_s = 150000.0;  // parallel port, typical
static constexpr double printer_time_s = print_stream_size / port_bytes_per_s;

// Start-up screen with the menu bar, and every third pixel of the rest lit, so that each
// column byte takes several bits.
static void set_up_screen(void) {
    use_memory_platform();
    start_up();
    fun_key_menu(menu_main);
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            if ((x + y) % 3 == 0 && framebuffer[y][x] == 0) {
                framebuffer[y][x] = (unsigned char)(1 + (x ^ y) % 15);
            }
        }
    }
}

static unsigned char copied[screen_height][screen_width];

static void copy_framebuffer(void) {
    std::memcpy(copied, framebuffer, sizeof copied);
    benchmark::DoNotOptimize(copied);
}

template <typename F>
static void time_prints(benchmark::State &state, F one_print) {
    set_up_screen();
    auto print = [&one_print] {
        one_print();
        benchmark::DoNotOptimize(print_stream);
    };
    double per_print_s = time_against_reference(state, "vs_memcpy", print, copy_framebuffer);
    state.counters["printer_ratio"] = printer_time_s / per_print_s;
    state.counters["bytes"] = print_stream_size;
    state.SetBytesProcessed(int64_t(state.iterations()) * print_stream_size);
}

static void build_stream(benchmark::State &state) {
    time_prints(state, [] { build_print_stream(); });
}
BENCHMARK(build_stream)->UseManualTime()->Unit(benchmark::kMicrosecond);

static void print_to_memory_printer(benchmark::State &state) {
    time_prints(state, [] {
        memory_printer_count = 0;
        print_screen();
    });
}
BENCHMARK(print_to_memory_printer)->UseManualTime()->Unit(benchmark::kMicrosecond);
