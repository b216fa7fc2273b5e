// average_soak_test.cpp - an average of 4096 curves over a real pseudo-terminal, from the
// simulated instrument with its noise on, with a log open.
//
// The instrument (sim_serve, unpaced, in a child process) puts seeded noise on every CH1
// answer; the test draws the same noise from the same seed (sim_reply, sim_add_noise), so
// it knows every curve and the sums they must add up to.
//
//   DSOVIEW_SOAK_CURVES  curves averaged (4096 by default; ctest runs 600, about 30 s;
//                        scripts/average_soak.sh 4096, about 3.5 min)
//   DSOVIEW_SOAK_SEED    seed of the noise (1 by default)
//
// Checked: every curve comes and none restarts the mean; the bank's sums are the curves'
// sums exactly; the log holds one row, of all the curves; the resident memory at the end
// before the last curve is within 1 % of what it was after the first 100 curves (folding a
// curve allocates nothing, and nothing grows with the curves).

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/link.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

namespace {

struct soak_state {
    average_run *run;
    long resident_100_kb;   // after the first 100 curves
    long resident_last_kb;  // before the last curve (the end's row measures, once, after it)
};

int stop_never(void *context) {
    soak_state *s = static_cast<soak_state *>(context);
    if (s->run->curves == 100 && s->resident_100_kb < 0) {
        s->resident_100_kb = status_kb("VmRSS:");
    }
    // Once, before the last curve: reading the status allocates, so never in between.
    if (s->run->curves == s->run->wanted - 1 && s->resident_last_kb < 0) {
        s->resident_last_kb = status_kb("VmRSS:");
    }
    return 0;
}

TEST(average_soak, thousands_of_curves_add_up_exactly_in_flat_memory) {
    const int curves = env_number("DSOVIEW_SOAK_CURVES", average_curves_max);
    const unsigned seed = unsigned(env_number("DSOVIEW_SOAK_SEED", 1));
    ASSERT_GE(curves, 2);
    ASSERT_LE(curves, average_curves_max);
    reset_for_test();

    // The sums the curves must add up to, from the instrument's own noise.
    std::vector<long> sums(trace_samples, 0);
    unsigned noise = seed;
    for (int n = 0; n < curves; n++) {
        unsigned char answer[sim_reply_max];
        int count = sim_reply("CURV? CH1;", answer, int(sizeof answer));
        sim_add_noise(answer, count, &noise);
        const char *samples = std::strchr(reinterpret_cast<const char *>(answer), ':') + 17;
        for (int k = 0; k < trace_samples; k++) {
            sums[size_t(k)] += hex_to_int(samples + 2 * k);
        }
    }

    const std::string folder = make_scratch_folder("average");
    ASSERT_FALSE(folder.empty());
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    use_posix_files();
    ASSERT_EQ(open_log(), 0);

    int master = -1, slave = -1;
    char path[256] = {};
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    sim_make_raw(slave);
    pid_t instrument = fork();
    ASSERT_GE(instrument, 0);
    if (instrument == 0) {
        sim_options options = sim_default_options;
        options.paced = 0;
        options.noise_seed = seed;
        sim_serve(master, &options, nullptr);
        _exit(0);
    }
    close(master);
    serial_device_path = path;
    use_termios_serial();
    ASSERT_EQ(start_link(), 0);
    close(slave);

    static average_run run;
    run = {};
    run.source = 0;
    run.wanted = curves;
    soak_state s = {&run, -1, -1};
    run.stop = stop_never;
    run.context = &s;
    average_fetches(&run);
    const long resident_end_kb = status_kb("VmRSS:");
    const std::string name = log_name();
    const int rows = log_rows();
    EXPECT_EQ(close_log(), 0);
    kill(instrument, SIGKILL);
    waitpid(instrument, nullptr, 0);

    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.failed, 0);
    EXPECT_EQ(run.fetches, curves) << "no curve restarted the mean";
    EXPECT_EQ(chanel_1.average_count, curves);
    int wrong = 0;
    for (int k = 0; k < trace_samples; k++) {
        wrong += chanel_1.average_sum[k] != sums[size_t(k)];
    }
    EXPECT_EQ(wrong, 0) << "samples whose sum is not the curves' sum";
    EXPECT_EQ(rows, 1) << "one row for the whole average";
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
    // The curves cell, the sine fit's seven (the demo's 40 Hz), the reference (itself).
    std::vector<std::string> cells;
    std::stringstream row(last);
    for (std::string c; std::getline(row, c, ',');) {
        cells.push_back(c);
    }
    ASSERT_GT(cells.size(), size_t(column_reference)) << last;
    EXPECT_EQ(cells[column_curves], std::to_string(curves)) << last;
    for (int c = column_sine_frequency; c <= column_thd; c++) {
        EXPECT_NE(cells[size_t(c)], "") << "column " << c << ": " << last;
    }
    EXPECT_NEAR(std::atof(cells[column_sine_frequency].c_str()), 40.0, 0.05) << last;
    EXPECT_EQ(cells[column_reference], "CH1") << last;
    std::printf("average soak: %d curves, seed %u: %d fetches, %d failed\n", curves, seed,
                run.fetches, run.failed);
    std::printf(
        "average soak: resident %ld kB after 100 curves, %ld kB before the last, %ld kB "
        "after the average's log row\n",
        s.resident_100_kb, s.resident_last_kb, resident_end_kb);
    if (curves > 100) {
        EXPECT_LE(s.resident_last_kb, s.resident_100_kb + s.resident_100_kb / 100);
    }
    std::remove(name.c_str());
    EXPECT_EQ(chdir(here), 0);
    rmdir(folder.c_str());
}

}  // namespace
