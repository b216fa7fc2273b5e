// fetch_bench.cpp - one fetch from the key to the redrawn screen, over a pseudo-terminal
// whose far side is the simulated instrument paced at 9600 baud (10 bits a byte).
//
// Reported: the wall time of talk_scope and "line_ratio", that time divided by the time
// the query and the reply alone need on the line (1.00 is the line's own speed);
// "cpu_ms", the CPU time of the viewer's process for one fetch (the instrument runs in
// a child process of its own), goal <= 3 ms; and "event_checks", how often the window's
// events were looked at during one fetch (every 20 ms, not every byte).

#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "bench_support.h"
#include "display/display.h"
#include "link/link.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/posix.h"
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

static long event_checks = 0;
static void counting_wait_events(int) {
    event_checks++;
}

static void fetch_over_paced_line(benchmark::State &state) {
    attach_instrument();
    const unsigned char funkey = (unsigned char)state.range(0);
    const char *query = funkey == 0x3B ? "CURV? CH1;" : "CURV? REF1;";
    unsigned char reply[sim_reply_max];
    int line_bytes = int(std::strlen(query)) + sim_reply(query, reply, sizeof reply);
    double line_s = line_bytes * (sim_byte_time_ns * 1e-9);
    double total_s = 0, cpu_s = 0;
    event_checks = 0;
    host.wait_events = counting_wait_events;
    for (auto _ : state) {
        const unsigned char keys[2] = {0, funkey};
        queue_key(keys, 2);
        unsigned long redraws = graph_redraws;
        double start = now_s(), cpu_start = process_cpu_s();
        talk_scope();
        double elapsed = now_s() - start;
        cpu_s += process_cpu_s() - cpu_start;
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
    state.counters["event_checks"] = double(event_checks) / fetches;
    state.counters["line_ms"] = line_s * 1e3;
    state.counters["over_ms"] = (mean_s - line_s) * 1e3;
}

// F1 (CH1: 10 + 1052 bytes) and F3 (REF1: 11 + 1053 bytes).
BENCHMARK(fetch_over_paced_line)
    ->Arg(0x3B)
    ->Arg(0x3D)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
