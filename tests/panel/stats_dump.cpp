// stats_dump - a repeat of 50 noisy curves of CH1, then 50 of REF3 (CH1's signal and
// settings with noise of its own, so that the Pair page measures it against CH1), with the
// window's log open, and the Measure table's cells of every statistic on the Levels, Timing,
// Sine and Pair pages, for stats_pandas_test.py to hold against pandas over the log's columns.
//
//   stats_dump LOG_PATH > cells.txt
//
// The log the window wrote (in the memory folder) is copied to LOG_PATH. Each line of
// standard output is one table as F9 and F5 showed it:
//   PAGE|ROW 33, columns 1 to 28|CH1's cells, columns 30 to 78|REF3's cells

#include <cstdio>
#include <cstring>
#include <string>

#include "display/display.h"
#include "link/link.h"
#include "panel/panel.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

static constexpr int curves_each = 50;

static struct {
    int (*send)(unsigned char, int);  // the memory port's own
    unsigned noise;                   // the generator of each sample's noise
    const char *name;                 // the source being repeated, as its reply names it
    int sent;                         // characters of its query sent so far
} dump;

// The instrument's reply for CH1, named as the source asked, every sample moved by -3 to +3
// counts of noise and kept off the rails (a clipped curve has no sine figures, and would
// not be this test's).
static void answer_with_noise(void) {
    unsigned char out[sim_reply_max];
    const int length = sim_reply("CURV? CH1;", out, sizeof out);
    std::string reply((const char *)out, size_t(length));
    reply.replace(reply.find("CH1"), 3, dump.name);
    const size_t first = reply.find(':') + 1 + 16;
    for (int k = 0; k < trace_samples; k++) {
        char *digits = &reply[first + 2 * size_t(k)];
        unsigned code = 0;
        std::sscanf(digits, "%2X", &code);
        int noisy = int(code) + int(sim_next_random(&dump.noise) % 7) - 3;
        noisy = noisy < 1 ? 1 : noisy > 254 ? 254 : noisy;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", noisy);
        digits[0] = hex[0];
        digits[1] = hex[1];
    }
    memory_serial_reply((const unsigned char *)reply.data(), int(reply.size()));
}

// The query's terminator brings the next reply.
static int send_and_answer(unsigned char b, int timeout_ms) {
    const int taken = dump.send(b, timeout_ms);
    if (b == ';') {
        answer_with_noise();
    }
    return taken;
}

static int stop_at_count(void *context) {
    return static_cast<const repeat_run *>(context)->curves >= curves_each;
}

static void repeat(int source, const char *name) {
    dump.name = name;
    repeat_run run = {source, stop_at_count, nullptr, 0, 0, "", false};
    run.context = &run;
    repeat_fetches(&run);
    if (run.curves != curves_each || run.failed != 0) {
        std::fprintf(stderr, "stats_dump: %d curves, %d failed\n", run.curves, run.failed);
    }
}

// The Measure menu with keys typed (each a function key's second byte), then F10.
static void measure_keys(std::initializer_list<unsigned char> keys) {
    for (unsigned char key : keys) {
        const unsigned char pair[2] = {0, key};
        queue_key(pair, 2);
    }
    const unsigned char f10[2] = {0, F10};
    queue_key(f10, 2);
    measure_menu();
}

static void print_table(const char *page) {
    std::printf("%s|%s", page, screen_text(readout_heading_row, 1, 28));
    std::printf("|%s", screen_text(first_settings_row, 30, 78));
    std::printf("|%s\n", screen_text(first_settings_row + 1, 30, 78));
}

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stats_dump LOG_PATH\n");
        return 2;
    }
    reset_for_test();
    set_graph_viewport();
    dump.send = serial.send_byte;
    dump.noise = 12345;
    serial.send_byte = send_and_answer;

    measure_keys({F4});  // the log, and the statistics from its first curve
    repeat(0, "CH1");
    repeat(4, "REF3");
    for (unsigned char page : {F1, F2, F6, F7}) {
        const char *name = page == F1   ? "levels"
                           : page == F2 ? "timing"
                           : page == F6 ? "sine"
                                        : "pair";
        measure_keys({page});
        for (int statistic = 0; statistic < 4; statistic++) {
            measure_keys({F5});
            print_table(name);
        }
        measure_keys({F5});  // the last curve's values again
    }
    measure_keys({F4});  // closes the log

    const memory_file *log = memory_file_named("dsoview-log-001.csv");
    FILE *out = log != nullptr ? std::fopen(argv[1], "wb") : nullptr;
    if (out == nullptr || std::fwrite(log->bytes, 1, size_t(log->size), out) != size_t(log->size) ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "stats_dump: no log to copy to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
