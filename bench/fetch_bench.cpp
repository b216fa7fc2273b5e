// fetch_bench.cpp - one fetch from the key to the redrawn screen, over a pseudo-terminal
// whose far side is the simulated instrument paced at 9600 baud (10 bits a byte).
//
// Reported: the wall time of talk_scope and "line_ratio", that time divided by the time
// the query and the reply alone need on the line (1.00 is the line's own speed);
// "cpu_ms", the CPU time of the viewer's process for one fetch (the instrument runs in
// a child process of its own), its mean, and "cpu_median_ms"; and "event_checks", how
// often the window's events were looked at during one fetch (about every 50 ms, not
// every byte).
//
// fetch_over_paced_line runs on the memory host, without a window.  fetch_in_window runs
// the same fetch with the window host, on the display DISPLAY names (a private Xvfb
// will do), and presents the redrawn screen after it as the key loop does; before each
// fetch, untimed, the bank is emptied and the graph shown without it, so that every
// fetch brings a curve the window does not show yet.  Its goal is cpu_median_ms <= 1.2
// over 20 fetches.  Without a display it is skipped.

#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "bench_support.h"
#include "display/display.h"
#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/window/sdl_host.h"
#include "shell/shell.h"
#include "sim/sim.h"
#include "store/store.h"

static char slave_path[256];

// The instrument in a child process, the viewer's core in this one on the memory host.
static void attach_instrument(void) {
    static bool attached = false;
    if (attached) {
        return;
    }
    attached = true;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, slave_path, nullptr, nullptr) != 0) {
        return;
    }
    sim_make_raw(slave);
    if (fork() == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        sim_serve(master, &sim_default_options, nullptr);
        _exit(0);
    }
    close(master);
    use_memory_platform();
    serial_device_path = slave_path;
    use_termios_serial();
    start_up();
}

static double now_s(void) {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

static double process_cpu_s(void) {
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The host's own wait for events, which the count passes each look on to (none on the
// memory host, where nothing comes).
static void (*host_wait_events)(int) = nullptr;
static long event_checks = 0;
static void counting_wait_events(int timeout_ms) {
    event_checks++;
    if (host_wait_events != nullptr) {
        host_wait_events(timeout_ms);
    }
}

static void fetch(benchmark::State &state, bool in_window) {
    const unsigned char funkey = (unsigned char)state.range(0);
    const char *query = funkey == 0x3B ? "CURV? CH1;" : "CURV? REF1;";
    unsigned char reply[sim_reply_max];
    int line_bytes = int(std::strlen(query)) + sim_reply(query, reply, sizeof reply);
    double line_s = line_bytes * (sim_byte_time_ns * 1e-9);
    double total_s = 0, cpu_s = 0;
    static double cpu_each_s[64];
    int measured = 0;
    event_checks = 0;
    if (host.wait_events != counting_wait_events) {
        host_wait_events = in_window ? host.wait_events : nullptr;
        host.wait_events = counting_wait_events;
    }
    for (auto _ : state) {
        if (in_window) {
            // The curve the fetch brings is not on the screen yet, so its present hands
            // the trace over as a fetch of a changed signal does.
            state.PauseTiming();
            (funkey == 0x3B ? chanel_1 : ref_1).valid = 0;
            update_graph();
            host.present();
            state.ResumeTiming();
        }
        const unsigned char keys[2] = {0, funkey};
        queue_key(keys, 2);
        unsigned long redraws = graph_redraws;
        double start = now_s(), cpu_start = process_cpu_s();
        talk_scope();
        host.present();
        double elapsed = now_s() - start;
        const double cpu_one_s = process_cpu_s() - cpu_start;
        cpu_s += cpu_one_s;
        if (measured < 64) {
            cpu_each_s[measured++] = cpu_one_s;
        }
        if (reply_status != reply_complete || graph_redraws != redraws + 1) {
            state.SkipWithError("the fetch did not end in a redrawn graph");
            break;
        }
        state.SetIterationTime(elapsed);
        total_s += elapsed;
    }
    double fetches = double(state.iterations() ? state.iterations() : 1);
    double mean_s = total_s / fetches;
    state.counters["line_ratio"] = mean_s / line_s;
    state.counters["cpu_ms"] = cpu_s / fetches * 1e3;
    std::sort(cpu_each_s, cpu_each_s + measured);
    const double median_s =
        measured == 0 ? 0 : (cpu_each_s[(measured - 1) / 2] + cpu_each_s[measured / 2]) / 2;
    state.counters["cpu_median_ms"] = median_s * 1e3;
    state.counters["event_checks"] = double(event_checks) / fetches;
    state.counters["line_ms"] = line_s * 1e3;
    state.counters["over_ms"] = (mean_s - line_s) * 1e3;
}

static void fetch_over_paced_line(benchmark::State &state) {
    attach_instrument();
    fetch(state, false);
}

// The window is opened at the first run of this benchmark, after the runs without it,
// and stays: from then on every fetch presents into it.
static void fetch_in_window(benchmark::State &state) {
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == 0) {
        state.SkipWithError("no display (DISPLAY is not set): run it in an X server");
        return;
    }
    attach_instrument();
    static bool window_open = false;
    if (!window_open) {
        use_sdl_host("dsoview");
        window_open = true;
        host.present();  // the whole window once, before the fetches present what they drew
    }
    fetch(state, true);
}

// F1 (CH1: 10 + 1052 bytes) and F3 (REF1: 11 + 1053 bytes).
BENCHMARK(fetch_over_paced_line)
    ->Arg(0x3B)
    ->Arg(0x3D)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fetch_in_window)
    ->Arg(0x3B)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
