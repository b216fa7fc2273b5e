// soak_test.cpp - a long run of fetches over a real pseudo-terminal from a simulated
// instrument that answers each query well or in one of many bad ways.
//
// The instrument runs in a child process on the master side of the pty; the viewer
// talks to the slave side through the termios serial port, in this process. Which
// answer each query gets comes from a generator both sides seed alike, so the test
// knows before every fetch whether it must succeed and what it must then hold.
//
//   DSOVIEW_SOAK_FETCHES  number of fetches (200 by default; scripts/soak.sh long: 5000)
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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "display/display.h"
#include "link/link.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

namespace {

constexpr int soak_timeout_ms = 300;   // the receive time-out during the soak
constexpr int late_ms = 150;           // a late answer: silent this long, then whole
constexpr int very_late_ms = 400;      // an answer that comes only after the time-out
constexpr int dribble_pause_ms = 120;  // an answer in three pieces with these pauses

// How the instrument answers one query.
enum answer_kind : int {
    answer_good,       // the reply as the instrument sends it
    answer_silent,     // nothing
    answer_truncated,  // stops before the ";"
    answer_garbage,    // bytes without ":" or ";", then ";"
    answer_jitter,     // sample characters doubled or dropped here and there
    answer_late,       // the whole reply after late_ms
    answer_dribble,    // the whole reply in three pieces, dribble_pause_ms apart
    answer_no_colon,   // the frame mark missing
    answer_overlong,   // 2000 to 3900 bytes without ";", then ";"
    answer_nul,        // a NUL where the space after "CURV" stands
    answer_very_late,  // the whole reply after very_late_ms: past the time-out
    answer_kinds
};

const char *const answer_names[answer_kinds] = {"good",     "silent",     "truncated", "garbage",
                                                "jitter",   "late",       "dribble",   "no colon",
                                                "overlong", "NUL inside", "very late"};

// What a fetch answered so must end in.
enum outcome : int { fetch_succeeds, fetch_times_out, fetch_bad_reply };

const outcome outcome_of[answer_kinds] = {
    fetch_succeeds,  fetch_times_out, fetch_times_out, fetch_bad_reply,
    fetch_succeeds,  fetch_succeeds,  fetch_succeeds,  fetch_bad_reply,
    fetch_bad_reply, fetch_bad_reply, fetch_times_out,
};

unsigned next_random(unsigned *state) {
    unsigned x = *state ? *state : 1;  // xorshift32
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

// One query's answer: its kind and the numbers its bytes are made from.
struct plan {
    answer_kind kind;
    unsigned cut;    // where a truncated answer stops, a dribble's pieces end
    unsigned shape;  // seed of garbage and jitter, length of overlong
};

// Both sides draw the same plan for the n-th query: three numbers, whatever the kind.
plan next_plan(unsigned *state) {
    unsigned k = next_random(state) % (answer_kinds + 3);
    plan p = {};
    p.kind =
        k >= unsigned(answer_kinds) ? answer_good : answer_kind(k);  // good four times as often
    p.cut = next_random(state);
    p.shape = next_random(state);
    return p;
}

// The bytes of an answer to query into out (room for 8192); their count.
int answer_bytes(const plan &p, const char *query, unsigned char *out) {
    unsigned char reply[4096];
    int length = sim_reply(query, reply, int(sizeof reply));
    if (length <= 0) {
        return 0;
    }
    const int samples = int((unsigned char *)std::memchr(reply, ':', size_t(length)) - reply) + 17;
    unsigned shape = p.shape;
    switch (p.kind) {
        case answer_silent:
            return 0;
        case answer_truncated: {
            int n = int(p.cut % unsigned(length - 1));  // never the ";"
            std::memcpy(out, reply, size_t(n));
            return n;
        }
        case answer_garbage: {
            int n = 1 + int(shape % 1500);
            for (int i = 0; i < n; i++) {
                unsigned char b = (unsigned char)next_random(&shape);
                out[i] = (b == ':' || b == ';') ? 0x7F : b;
            }
            out[n] = ';';
            return n + 1;
        }
        case answer_jitter: {
            std::memcpy(out, reply, size_t(samples));
            int at = samples;
            for (int i = samples; i < length - 1; i++) {
                unsigned r = next_random(&shape) % 64;
                if (r != 0) {
                    out[at++] = reply[i];
                }
                if (r == 1) {
                    out[at++] = reply[i];
                }
            }
            out[at++] = ';';
            return at;
        }
        case answer_no_colon:
            std::memcpy(out, reply, size_t(length));
            *(unsigned char *)std::memchr(out, ':', size_t(length)) = ' ';
            return length;
        case answer_overlong: {
            int n = 2000 + int(shape % 1900);
            std::memcpy(out, reply, size_t(samples));
            for (int i = samples; i < n; i++) {
                out[i] = reply[samples + (i - samples) % (length - 1 - samples)];
            }
            out[n] = ';';
            return n + 1;
        }
        case answer_nul:
            std::memcpy(out, reply, size_t(length));
            out[4] = 0;
            return length;
        case answer_good:
        case answer_late:
        case answer_very_late:
        case answer_dribble:
        case answer_kinds:
            break;
    }
    std::memcpy(out, reply, size_t(length));
    return length;
}

void sleep_ms(int ms) {
    timespec t = {ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// The instrument: reads queries from fd, answers each by the next plan; never returns.
[[noreturn]] void serve(int fd, unsigned seed) {
    char query[64];
    int length = 0;
    static unsigned char out[8192];
    for (;;) {
        unsigned char b = 0;
        ssize_t n = read(fd, &b, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            _exit(0);
        }
        if (length < int(sizeof query) - 1) {
            query[length++] = char(b);
        }
        if (b != ';') {
            continue;
        }
        query[length] = 0;
        length = 0;
        plan p = next_plan(&seed);
        int count = answer_bytes(p, query, out);
        if (p.kind == answer_late) {
            sleep_ms(late_ms);
        }
        if (p.kind == answer_very_late) {
            sleep_ms(very_late_ms);  // the next query is on its way meanwhile
        }
        if (p.kind == answer_dribble) {
            int first = int(p.cut % unsigned(count / 2));
            int second = first + int(p.cut / 7 % unsigned(count - first));
            sim_write_all(fd, out, first, nullptr);
            sleep_ms(dribble_pause_ms);
            sim_write_all(fd, out + first, second - first, nullptr);
            sleep_ms(dribble_pause_ms);
            sim_write_all(fd, out + second, count - second, nullptr);
        } else {
            sim_write_all(fd, out, count, nullptr);
        }
    }
}

long peak_rss_kb(void) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

long long now_us(void) {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int env_number(const char *name, int fallback) {
    const char *v = std::getenv(name);
    return v != nullptr && *v != 0 ? std::atoi(v) : fallback;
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
        serve(master, seed);  // keeps its copy of the slave open, so the master never reads EIO
    }
    close(master);
    serial_device_path = path;
    use_termios_serial();
    init_serial();
    close(slave);
    receive_timeout_ms = soak_timeout_ms;

    // Each bank as the test expects it, and the same generator as the instrument's.
    static waveform expected[bank_count];
    static waveform good_settings[bank_count];  // the fields a clean reply gives, from empty
    for (int i = 0; i < bank_count; i++) {
        unsigned char reply[4096];
        int length = sim_reply(queries[i], reply, int(sizeof reply));
        ASSERT_GT(length, 0);
        std::memcpy(buffer, reply, size_t(length));
        buffer[length] = 0;
        ASSERT_EQ(decode_scope(banks[i]), 1);
        good_settings[i] = *banks[i];
        std::memset(banks[i], 0, sizeof *banks[i]);
        expected[i] = *banks[i];
    }
    unsigned generator = seed;
    unsigned source_choice = seed * 2654435761u + 7;
    int injected[answer_kinds] = {};
    long long longest_us[answer_kinds] = {};
    long peak_start_kb = peak_rss_kb();

    int very_late_source = -1;  // the source whose answer is still on its way
    for (int n = 0; n < fetches; n++) {
        int source = int(next_random(&source_choice) % bank_count);
        // A very late answer comes during the next fetch and names its own source, so
        // that fetch passes over it; were it the same source, nothing could tell the
        // late answer from the awaited one, so the next fetch asks another source.
        if (source == very_late_source) {
            source = (source + 1) % bank_count;
        }
        plan p = next_plan(&generator);
        static unsigned char sent[8192];
        int count = answer_bytes(p, queries[source], sent);
        injected[p.kind]++;
        very_late_source = p.kind == answer_very_late ? source : -1;

        unsigned char keys[2] = {0, (unsigned char)(0x3B + source)};
        queue_key(keys, 2);
        long long start_us = now_us();
        talk_scope();
        long long took_us = now_us() - start_us;
        if (took_us > longest_us[p.kind]) {
            longest_us[p.kind] = took_us;
        }

        SCOPED_TRACE("fetch " + std::to_string(n) + ": " + answer_names[p.kind] + " from " +
                     queries[source]);
        outcome want = outcome_of[p.kind];
        if (want == fetch_succeeds) {
            waveform &e = expected[source];
            std::memcpy(&e, &good_settings[source], offsetof(waveform, wave_data));
            const unsigned char *colon =
                (const unsigned char *)std::memchr(sent, ':', size_t(count));
            int samples = int(colon - sent) + 17;
            std::memcpy(e.wave_data, sent + samples, size_t(count - samples));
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
    long peak_end_kb = peak_rss_kb();

    kill(instrument, SIGKILL);
    waitpid(instrument, nullptr, 0);

    std::printf("soak: %d fetches, seed %u\n", fetches, seed);
    for (int k = 0; k < answer_kinds; k++) {
        std::printf("soak:   %-10s %5d   longest fetch %4lld ms\n", answer_names[k], injected[k],
                    longest_us[k] / 1000);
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
