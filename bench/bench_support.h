// bench_support.h - timing a path against its plain reference in the same process.
//
// A shared machine makes absolute times drift from run to run; a ratio to a plain
// reference measured in the same iterations drifts much less.  Each iteration runs the
// measured path and then the reference, each timed on the monotonic clock; the benchmark
// reports the measured path's time, and the counters
//
//   <name>        measured time / reference time, summed over all iterations
//   reference_us  the reference's mean time per iteration
//
// and returns the measured path's mean time per iteration in seconds.  Register such a
// benchmark with ->UseManualTime().
//
// Every benchmark program names its build type in the context it prints first
// ("build_type: Release"): the figures hold for the build run-tests makes, a Release one.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#ifndef DSOVIEW_BUILD_TYPE
#define DSOVIEW_BUILD_TYPE "unknown"
#endif

inline const bool build_type_noted =
    (benchmark::AddCustomContext("build_type", DSOVIEW_BUILD_TYPE), true);

template <typename Measured, typename Reference>
double time_against_reference(benchmark::State &state, const char *name, Measured measured,
                              Reference reference) {
    using clock = std::chrono::steady_clock;
    double measured_s = 0, reference_s = 0;
    for (auto _ : state) {
        auto start = clock::now();
        measured();
        benchmark::ClobberMemory();
        auto middle = clock::now();
        reference();
        benchmark::ClobberMemory();
        auto end = clock::now();
        double one = std::chrono::duration<double>(middle - start).count();
        state.SetIterationTime(one);
        measured_s += one;
        reference_s += std::chrono::duration<double>(end - middle).count();
    }
    double iterations = double(state.iterations() ? state.iterations() : 1);
    state.counters[name] = reference_s > 0 ? measured_s / reference_s : 0;
    state.counters["reference_us"] = reference_s / iterations * 1e6;
    return measured_s / iterations;
}

// Writes a well-formed curve reply into destin: "CURV", ":", 16 settings bytes (coupling
// AC, 1 V/div, 1 ms/div, trigger MID on CH 1), the 512 samples as two hex digits each
// (high first), ";", NUL. Returns its length without the NUL.
inline int put_curve_reply(char *destin, const int (&samples)[512]) {
    static const char hex[] = "0123456789ABCDEF";
    static const char settings[] = "AG@@M@DH@@@@@@@@";  // low four bits carry the settings
    int n = 0;
    for (const char *c = "CURV:"; *c; c++) {
        destin[n++] = *c;
    }
    for (int i = 0; i < 16; i++) {
        destin[n++] = settings[i];
    }
    for (int s : samples) {
        destin[n++] = hex[(s >> 4) & 0x0F];
        destin[n++] = hex[s & 0x0F];
    }
    destin[n++] = ';';
    destin[n] = 0;
    return n;
}
