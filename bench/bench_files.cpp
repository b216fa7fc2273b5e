// bench_files.cpp - F4 Save and F3 Load with all six banks holding a curve, on the disk.
//
// Reported: the time of one save, both files written, synced and renamed into place in a
// scratch folder under TMPDIR (or /tmp), with the sizes of the two files as counters; and
// the time of one load of that CSV file, every reply decoded and the screen redrawn.
// The disk's own sync time is part of a save: on a slow disk it is most of it.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "display/display.h"
#include "files/files.h"
#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "sim/sim.h"
#include "store/store.h"

static const char *const queries[bank_count] = {"CURV? CH1;",  "CURV? CH2;",  "CURV? REF1;",
                                                "CURV? REF2;", "CURV? REF3;", "CURV? REF4;"};

// The memory host, the host's files, the screen as after start-up, six curves from the
// simulated instrument and a comment; the current folder a fresh one.
static std::string six_banks_in_a_scratch_folder(void) {
    use_memory_platform();
    use_posix_files();
    set_mode(mode_graphics);
    set_text_rows(text_grid_rows);
    set_graph_viewport();
    for (int i = 0; i < bank_count; i++) {
        int n = sim_reply(queries[i], (unsigned char *)buffer, buffer_size - 1);
        buffer[n] = 0;
        decode_scope(banks[i]);
    }
    update_graph();
    update_text();
    std::strcpy(comment, "Pump 3 at start-up");
    show_comment();
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/dsoview-bench-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) {
        std::perror("scratch folder");
        std::exit(1);
    }
    return dir;
}

static void leave_scratch_folder(const std::string &dir) {
    unlink("dsoview-001.csv");
    unlink("dsoview-001.png");
    if (chdir("/") != 0 || rmdir(dir.c_str()) != 0) {
        std::perror("scratch folder");
    }
}

static double file_bytes(const char *path) {
    struct stat st = {};
    return stat(path, &st) == 0 ? double(st.st_size) : 0;
}

static void bm_save(benchmark::State &state) {
    std::string dir = six_banks_in_a_scratch_folder();
    for (auto _ : state) {
        save_waveforms();
        state.PauseTiming();
        if (std::strcmp(notice_shown, "Saved dsoview-001.csv .png") != 0) {
            state.SkipWithError(notice_shown);
            break;
        }
        state.counters["csv_bytes"] = file_bytes("dsoview-001.csv");
        state.counters["png_bytes"] = file_bytes("dsoview-001.png");
        unlink("dsoview-001.csv");
        unlink("dsoview-001.png");
        state.ResumeTiming();
    }
    leave_scratch_folder(dir);
}
BENCHMARK(bm_save)->Unit(benchmark::kMillisecond);

static void bm_load(benchmark::State &state) {
    std::string dir = six_banks_in_a_scratch_folder();
    save_waveforms();
    for (auto _ : state) {
        if (load_waveform_file("dsoview-001.csv") != 1) {
            state.SkipWithError(notice_shown);
            break;
        }
        benchmark::ClobberMemory();
    }
    leave_scratch_folder(dir);
}
BENCHMARK(bm_load)->Unit(benchmark::kMillisecond);
