// soak_test.cpp - a long run of fetches over a real pseudo-terminal from a simulated
// instrument that answers each query well or in one of many bad ways.
//
// The instrument is the simulator's server, in a child process on the master side of
// the pty, following its seeded plan (sim_fault_planned); the viewer talks to the slave
// side through the termios serial port, in this process. The test draws the same plans
// with sim_next_plan from the same seed, so it knows before every fetch whether it must
// succeed and what it must then hold.
//
//   DSOVIEW_SOAK_FETCHES  number of fetches (200 by default; ctest runs 50 for each of the
//                         seeds 1 to 4; scripts/soak.sh long: 5000)
//   DSOVIEW_SOAK_SEED     seed of the generator (1 by default)
//
// Checked after every fetch: a fetch that must succeed fills exactly its own bank with
// the curve sent; any other leaves every bank byte for byte as it was and shows why on
// the notice row; no fetch takes longer than its silences allow. At the end: every bank
// holds the last good curve fetched for it, and the peak memory has not grown.

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "link/link.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

namespace {

constexpr int soak_timeout_ms = 300;  // the receive time-out during the soak
constexpr int pause_ms = 150;         // a slow answer's silence, a dribbled one's pauses
constexpr int late_ms = 400;          // a late answer comes only after the time-out

// What a fetch answered so must end in.
enum outcome : int { fetch_succeeds, fetch_times_out, fetch_bad_reply };

const outcome outcome_of[sim_fault_count] = {
    fetch_succeeds,   // none
    fetch_times_out,  // silent
    fetch_times_out,  // truncated
    fetch_times_out,  // late
    fetch_bad_reply,  // garbage
    fetch_bad_reply,  // no-colon
    fetch_bad_reply,  // endless
    fetch_bad_reply,  // nul-inside
    fetch_succeeds,   // jitter
    fetch_succeeds,   // slow
    fetch_succeeds,   // dribble
    fetch_succeeds,   // planned: never a plan's fault
};

long long now_us(void) {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

const char *const queries[bank_count] = {"CURV? CH1;",  "CURV? CH2;",  "CURV? REF1;",
                                         "CURV? REF2;", "CURV? REF3;", "CURV? REF4;"};

TEST(soak, every_bank_keeps_its_last_good_curve) {
    const int fetches = env_number("DSOVIEW_SOAK_FETCHES", 200);
    const unsigned seed = unsigned(env_number("DSOVIEW_SOAK_SEED", 1));
    reset_for_test();

    int master = -1, slave = -1;
    char path[256] = {};
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    sim_make_raw(slave);
    pid_t instrument = fork();
    ASSERT_GE(instrument, 0);
    if (instrument == 0) {
        // Unpaced: the soak is about faults, not the line rate.  The child keeps its copy
        // of the slave open, so the master never reads EIO.
        sim_options options = {0, sim_fault_planned, 0, -1, late_ms, pause_ms, seed, 0};
        sim_serve(master, &options, nullptr);
        _exit(0);
    }
    close(master);
    serial_device_path = path;
    use_termios_serial();
    init_serial();
    close(slave);
    receive_timeout_ms = soak_timeout_ms;

    // Each bank as the test expects it, and the same plans as the instrument draws.
    static waveform expected[bank_count];
    static waveform good_settings[bank_count];  // the fields a clean reply gives, from empty
    for (int i = 0; i < bank_count; i++) {
        unsigned char reply[sim_reply_max];
        int length = sim_reply(queries[i], reply, int(sizeof reply));
        ASSERT_GT(length, 0);
        std::memcpy(buffer, reply, size_t(length));
        buffer[length] = 0;
        ASSERT_EQ(decode_scope(banks[i]), 1);
        good_settings[i] = *banks[i];
        // A good curve's followers once before the peak is read: the first measurement of a
        // record's length plans its transform and pages in the measuring code, once.
        banks_changed(bank_bit(i), change_new_curve);
        std::memset(banks[i], 0, sizeof *banks[i]);
        expected[i] = *banks[i];
    }
    banks_changed(all_banks_mask, change_erased);
    unsigned generator = seed;
    unsigned source_choice = seed * 2654435761u + 7;
    int injected[sim_fault_count] = {};
    long long longest_us[sim_fault_count] = {};
    long peak_start_kb = status_kb("VmHWM:");

    int late_source = -1;  // the source whose answer is still on its way
    for (int n = 0; n < fetches; n++) {
        int source = int(sim_next_random(&source_choice) % bank_count);
        // A late answer comes during the next fetch and names its own source, so
        // that fetch passes over it; were it the same source, nothing could tell the
        // late answer from the awaited one, so the next fetch asks another source.
        if (source == late_source) {
            source = (source + 1) % bank_count;
        }
        sim_plan p = sim_next_plan(&generator);
        static unsigned char sent[sim_answer_max];
        int count = sim_faulty_reply(&p, queries[source], sent, int(sizeof sent));
        injected[p.fault]++;
        late_source = p.fault == sim_fault_late ? source : -1;

        unsigned char keys[2] = {0, (unsigned char)(0x3B + source)};
        queue_key(keys, 2);
        long long start_us = now_us();
        talk_scope();
        long long took_us = now_us() - start_us;
        if (took_us > longest_us[p.fault]) {
            longest_us[p.fault] = took_us;
        }

        SCOPED_TRACE("fetch " + std::to_string(n) + ": " + sim_fault_names[p.fault] + " from " +
                     queries[source]);
        outcome want = outcome_of[p.fault];
        if (want == fetch_succeeds) {
            waveform &e = expected[source];
            std::memcpy(&e, &good_settings[source], offsetof(waveform, wave_data));
            const unsigned char *colon =
                (const unsigned char *)std::memchr(sent, ':', size_t(count));
            int samples = int(colon - sent) + 17;
            std::memcpy(e.wave_data, sent + samples, size_t(count - samples));
            e.sample_count = short((count - samples - 3) / 2);  // the pairs before the checksum
            for (int k = 0; k < e.sample_count; k++) {
                e.sample_value[k] = (unsigned char)hex_to_int(&e.wave_data[2 * k]);
            }
            std::memcpy(e.reply, sent, size_t(count));
            e.reply[count] = 0;
            EXPECT_EQ(reply_status, reply_complete);
            EXPECT_STREQ(screen_text(notice_row, 1, 27), "                           ");
        } else if (want == fetch_times_out) {
            EXPECT_EQ(reply_status, reply_timed_out);
            EXPECT_STREQ(screen_text(notice_row, 1, 27), "No reply from oscilloscope ");
        } else {
            EXPECT_STREQ(screen_text(notice_row, 1, 27), "Bad reply from oscilloscope");
        }
        for (int i = 0; i < bank_count; i++) {
            ASSERT_EQ(std::memcmp(banks[i], &expected[i], sizeof(waveform)), 0)
                << "bank " << i << " is not what the fetches so far leave in it";
        }
        // A hang, not a speed goal: the longest a fetch may wait is its own silences
        // plus one time-out, far below this bound.
        ASSERT_LT(took_us, 10LL * soak_timeout_ms * 1000) << "the fetch hung";
    }
    long peak_end_kb = status_kb("VmHWM:");

    kill(instrument, SIGKILL);
    waitpid(instrument, nullptr, 0);

    std::printf("soak: %d fetches, seed %u\n", fetches, seed);
    for (int k = 0; k < sim_fault_count; k++) {
        if (k != sim_fault_planned) {
            std::printf("soak:   %-10s %5d   longest fetch %4lld ms\n", sim_fault_names[k],
                        injected[k], longest_us[k] / 1000);
        }
    }
    std::printf("soak: peak RSS %ld kB at the start, %ld kB at the end\n", peak_start_kb,
                peak_end_kb);
    RecordProperty("fetches", fetches);
    RecordProperty("peak_rss_start_kb", int(peak_start_kb));
    RecordProperty("peak_rss_end_kb", int(peak_end_kb));
    // No allocation happens in the fetch path: the peak may move by a page or two of
    // stack and stdio, never by the size of a reply per fetch.
    EXPECT_LT(peak_end_kb - peak_start_kb, 2048);
}

}  // namespace
