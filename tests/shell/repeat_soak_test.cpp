// repeat_soak_test.cpp - a long repeat of one source's fetch, with a log open, over a real
// pseudo-terminal from an instrument that answers each query well or in one of many bad
// ways.
//
// The instrument is a child process on the master side of the pty that draws each answer's
// plan with sim_next_plan from a seed and builds it with sim_faulty_reply; a slow answer
// comes after a pause, a dribbled one in two pieces with a pause between them. A late
// answer is left out (the instrument stays silent instead): the repeat asks the same source
// again at once, so a late answer to it would be, rightly, the next fetch's curve, and
// nothing could tell which. The test draws the same plans from the same seed, so it knows
// what every fetch must come to. The repeat is the source menu's (repeat_fetches), and the
// log is the Measure menu's, kept by the shell's hook after every fetch that brings a curve.
//
//   DSOVIEW_SOAK_FETCHES  fetches of the repeat (2000 by default; ctest runs 150 for each of
//                         the seeds 1 and 2; scripts/repeat_soak.sh: 2000)
//   DSOVIEW_SOAK_SEED     seed of the plans (1 by default)
//
// Checked after every fetch: a good answer is counted as a curve, fills CH1 with it and adds
// exactly one row to the log; a faulty one is counted as failed, leaves every bank as it was
// and adds no row. At the end: CH1 holds the last good curve, the log holds one row for
// each good curve, in order, and the resident memory is within 1 % of what it was after
// the first 100 fetches.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator(void);  // the sanitizer's own: its quarantine let go
#endif

#include "cursors/cursors.h"
#include "display/display.h"
#include "link/link.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

namespace {

constexpr int soak_timeout_ms = 300;  // the receive time-out during the soak
constexpr int pause_ms = 150;         // a slow answer's silence, a dribbled one's pause

// The plan of the next answer as this instrument gives it: a late one is a silent one.
sim_plan next_plan(unsigned *state) {
    sim_plan p = sim_next_plan(state);
    if (p.fault == sim_fault_late) {
        p.fault = sim_fault_silent;
    }
    return p;
}

bool brings_a_curve(sim_fault f) {
    return f == sim_fault_none || f == sim_fault_jitter || f == sim_fault_slow ||
           f == sim_fault_dribble;
}

void write_all(int fd, const unsigned char *bytes, int count) {
    if (count > 0 && !sim_write_all(fd, bytes, count, nullptr)) {
        _exit(1);
    }
}

// The instrument: answers every "CURV? CH1;" on fd after its plan, until the line is gone.
[[noreturn]] void serve(int fd, unsigned seed) {
    unsigned state = seed;
    char command[64];
    int length = 0;
    static unsigned char answer[sim_answer_max];
    for (;;) {
        unsigned char c = 0;
        if (read(fd, &c, 1) != 1) {
            _exit(0);
        }
        if (length < int(sizeof command) - 1) {
            command[length++] = char(c);
        }
        if (c != ';') {
            continue;
        }
        command[length] = 0;
        length = 0;
        sim_plan p = next_plan(&state);
        int count = sim_faulty_reply(&p, command, answer, int(sizeof answer));
        if (p.fault == sim_fault_slow) {
            usleep(pause_ms * 1000);
        }
        int first = p.fault == sim_fault_dribble ? count / 2 : count;
        write_all(fd, answer, first);
        if (first < count) {
            usleep(pause_ms * 1000);
            write_all(fd, answer + first, count - first);
        }
    }
}

// What the repeat's stop sees: the fetches so far and what each must have come to.
struct soak_state {
    repeat_run *run;
    int fetches;               // to make
    int checked;               // fetches checked so far
    unsigned plans;            // the same generator as the instrument's
    sim_fault fault;           // the plan of the fetch under way
    std::string sent;          // what the instrument answers it
    std::string expected;      // CH1's reply as the last good answer left it
    int good;                  // good answers so far
    std::vector<size_t> rows;  // a hash of each row the good fetches added to the log, in order
    long resident_100_kb;      // after the first 100 fetches
};

std::string log_text(void) {
    std::ifstream in(log_name(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log's last line, without its "\n", read from the file's end into a buffer of its
// own, so that checking a fetch allocates nothing.
std::string_view last_row(void) {
    static char tail[2048];
    int fd = open(log_name(), O_RDONLY);
    off_t size = fd >= 0 ? lseek(fd, 0, SEEK_END) : 0;
    off_t from = size > off_t(sizeof tail) ? size - off_t(sizeof tail) : 0;
    ssize_t n = fd >= 0 ? pread(fd, tail, size_t(size - from), from) : 0;
    if (fd >= 0) {
        close(fd);
    }
    std::string_view text(tail, size_t(n > 0 ? n : 0));
    if (text.size() < 2) {
        return {};
    }
    size_t end = text.size() - 1;
    size_t start = text.rfind('\n', end - 1) + 1;
    return text.substr(start, end - start);
}

// Draws the plan of the next fetch, as the instrument will, and what it will send.
void draw_next(soak_state *s) {
    sim_plan p = next_plan(&s->plans);
    static unsigned char answer[sim_answer_max];
    int count = sim_faulty_reply(&p, "CURV? CH1;", answer, int(sizeof answer));
    s->fault = p.fault;
    s->sent.assign((const char *)answer, size_t(count));
}

// Checks the fetch that has just ended against its plan, then draws the next one's.
void check_fetch(soak_state *s) {
    repeat_run *r = s->run;
    // The fetch, named in a failure's message only: checking allocates nothing.
#define WHICH "fetch " << s->checked << ": " << sim_fault_names[s->fault]
    if (brings_a_curve(s->fault)) {
        s->good++;
        s->expected = s->sent;
        s->rows.push_back(std::hash<std::string_view>()(last_row()));
    }
    EXPECT_EQ(r->curves, s->good) << WHICH;
    EXPECT_EQ(r->failed, s->checked + 1 - s->good) << WHICH;
    EXPECT_EQ(log_rows(), s->good)
        << WHICH << ": one row for each good curve, none for a faulty one";
    EXPECT_TRUE(s->expected == chanel_1.reply) << WHICH << ": CH1 holds the last good curve";
    for (int i = 1; i < bank_count; i++) {
        EXPECT_EQ(banks[i]->valid, 0) << WHICH << ": bank " << i;
    }
#undef WHICH
    s->checked++;
    if (s->checked == 100) {
        s->resident_100_kb = status_kb("VmRSS:");
    }
}

int stop_when_done(void *context) {
    soak_state *s = static_cast<soak_state *>(context);
    repeat_run *r = s->run;
    int done = r->curves + r->failed;
    if (done == s->checked) {
        return s->checked >= s->fetches;  // asked again, in the same fetch or before the next
    }
    check_fetch(s);
    if (s->checked < s->fetches) {
        draw_next(s);
    }
    return s->checked >= s->fetches;
}

TEST(repeat_soak, every_good_curve_gives_one_log_row_and_memory_stays_flat) {
    const int fetches = env_number("DSOVIEW_SOAK_FETCHES", 2000);
    const unsigned seed = unsigned(env_number("DSOVIEW_SOAK_SEED", 1));
    reset_for_test();  // the shell's start-up: each fetched curve goes to the log and tables

    const std::string folder = make_scratch_folder("soak");
    ASSERT_FALSE(folder.empty());
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    use_posix_files();
    ASSERT_EQ(open_log(), 0);
    // The transform of each length a record can give is planned before the count starts:
    // every curve is measured with its sine fit, whose spectrum plans its length on first
    // use and keeps the plan (511 lengths, about 6 MB at most), a cost once a length and not
    // one that grows with the fetches.
    static double samples[trace_samples], bins[trace_samples];
    for (int n = 2; n <= trace_samples; n++) {
        amplitude_spectrum(samples, n, window_hann, bins);
    }
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();  // the planner's freed memory, kept in quarantine, let go
#endif

    int master = -1, slave = -1;
    char path[256] = {};
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    sim_make_raw(slave);
    pid_t instrument = fork();
    ASSERT_GE(instrument, 0);
    if (instrument == 0) {
        serve(master, seed);  // the child keeps its copy of the slave: the master never EIOs
    }
    close(master);
    serial_device_path = path;
    use_termios_serial();
    ASSERT_EQ(start_link(), 0);
    close(slave);
    receive_timeout_ms = soak_timeout_ms;

    repeat_run run = {0, stop_when_done, nullptr, 0, 0, "", false};
    soak_state s = {&run, fetches, 0, seed, sim_fault_none, "", "", 0, {}, -1};
    s.rows.reserve(size_t(fetches));  // no allocation that grows with the fetches
    s.sent.reserve(sim_answer_max);
    s.expected.reserve(sim_answer_max);
    draw_next(&s);
    run.context = &s;
    repeat_fetches(&run);
    const long resident_end_kb = status_kb("VmRSS:");
    const std::string text = log_text();
    const std::string name = log_name();
    EXPECT_EQ(close_log(), 0);

    kill(instrument, SIGKILL);
    waitpid(instrument, nullptr, 0);

    EXPECT_EQ(s.checked, fetches);
    EXPECT_EQ(std::string(chanel_1.reply), s.expected) << "CH1 ends with the last good curve";
    EXPECT_GE(fetches - s.good, fetches * 3 / 10) << "at least 30 % of the answers faulty";
    // The log: its two header lines, then the rows the good fetches added, in their order.
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), size_t(2 + s.good));
    for (int k = 0; k < s.good; k++) {
        ASSERT_EQ(std::hash<std::string_view>()(lines[size_t(2 + k)]), s.rows[size_t(k)])
            << "row " << k;
        ASSERT_EQ(lines[size_t(2 + k)].find(",CH1,"), size_t(29)) << lines[size_t(2 + k)];
        if (k > 0) {
            ASSERT_LE(lines[size_t(1 + k)].substr(0, 23), lines[size_t(2 + k)].substr(0, 23));
        }
    }
    std::printf("repeat soak: %d fetches, seed %u: %d curves, %d failed; log %s, %zu rows\n",
                fetches, seed, run.curves, run.failed, name.c_str(), lines.size() - 2);
    std::printf("repeat soak: resident %ld kB after 100 fetches, %ld kB at the end\n",
                s.resident_100_kb, resident_end_kb);
    if (fetches >= 100) {
        EXPECT_LE(resident_end_kb, s.resident_100_kb + s.resident_100_kb / 100);
    }

    std::remove(name.c_str());
    EXPECT_EQ(chdir(here), 0);
    rmdir(folder.c_str());
}

}  // namespace
