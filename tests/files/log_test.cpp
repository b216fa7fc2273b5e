// The measurement log: its name, its rows, "LOG" on row 40, a log that cannot be made or
// stops on a full disk, a crash between rows, and the file read back by Python's csv
// module under a German locale.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cursors/cursors.h"
#include "display/display.h"
#include "files/files.h"
#include "files_fixture.h"
#include "measure/measure.h"
#include "panel/panel.h"
#include "platform/memory/memory.h"
#include "platform/posix.h"
#include "test_support.h"

static const char header[] =
    "# dsoview log 2\n"
    "time,bank,first_sample,last_sample,max_V,min_V,pk_pk_V,mean_V,rms_V,top_V,base_V,"
    "amplitude_V,frequency_Hz,period_s,rise_s,fall_s,pos_width_s,neg_width_s,duty_percent,"
    "curves,sine_frequency_Hz,sine_amplitude_V,sine_offset_V,sine_phase_deg,sinad_dB,"
    "enob_bits,thd_percent,reference,delay_s,pair_phase_deg,gain,lag_s,correlation,clipped\n";

static const char header_1[] =
    "# dsoview log 1\n"
    "time,bank,first_sample,last_sample,max_V,min_V,pk_pk_V,mean_V,rms_V,top_V,base_V,"
    "amplitude_V,frequency_Hz,period_s,rise_s,fall_s,pos_width_s,neg_width_s,duty_percent\n";

static std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The row bank's curve makes, measured as the log measures it, at time. The demo's banks
// these tests fetch all stand at another time base than CH1, the reference: a pair's
// figures are all empty.
static std::string row_of(int bank, const char *label, const local_clock &at,
                          int version = log_version_newest) {
    measurement m;
    measure_with_gate(banks[bank], &m);
    log_row r;
    start_log_row(&at, label, &m, &r);
    set_log_cell(&r, column_curves, 1);
    sine_figures sine;
    measure_bank_sine(banks[bank], measure_gate_chosen(), cursor_1.position, cursor_2.position,
                      &sine);
    for (int i = 0; i < sine_item_count; i++) {
        if (sine.values[i].known) {
            set_log_cell(&r, log_column(int(column_sine_frequency) + i), sine.values[i].value);
        }
    }
    r.reference = "CH1";
    char row[log_row_size];
    log_row_text(&r, version, row);
    return row;
}

class measure_log : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_F(measure_log, rows_of_fetched_curves_under_the_next_free_name) {
    fetch_banks(0x09);  // CH1 and REF2
    memory_file_put("dsoview-log-001.csv", "someone's", 9);

    toggle_log();
    EXPECT_STREQ(notice_shown, "Logging to dsoview-log-002.csv");
    EXPECT_EQ(std::string(screen_text(comment_row, 78, 80)), "LOG");
    EXPECT_EQ(memory_text("dsoview-log-002.csv"), header) << "the header is there at once";

    log_fetched_curve(0);
    const std::string ch1_row = row_of(0, "CH1", {2026, 12, 22, 14, 3, 7, 512, 60});
    memory_local_clock = {2027, 1, 2, 3, 4, 5, 6, -300};
    choose_measure_gate(gate_between_cursors);
    log_fetched_curve(3);
    toggle_log();
    EXPECT_STREQ(notice_shown, "Closed dsoview-log-002.csv: 2 rows");
    EXPECT_EQ(std::string(screen_text(comment_row, 78, 80)), "   ");

    const std::string text = memory_text("dsoview-log-002.csv");
    std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].substr(0, 40), "2026-12-22T14:03:07.512+01:00,CH1,0,511,");
    // CH1 is a sine of 125 samples a period at 0.2 ms a sample, 80 codes at 1 V/div; REF2
    // a sawtooth, whose sine fit is still a figure.
    std::vector<std::string> cells;
    std::istringstream ch1(lines[2]);
    for (std::string cell; std::getline(ch1, cell, ',');) {
        cells.push_back(cell);
    }
    ASSERT_GE(cells.size(), 27u);
    EXPECT_NEAR(std::stod(cells[20]), 40.0, 0.01) << "sine_frequency_Hz";
    EXPECT_NEAR(std::stod(cells[21]), 80 / 30.0, 0.01) << "sine_amplitude_V";
    EXPECT_NEAR(std::stod(cells[22]), 0.0, 0.02) << "sine_offset_V";
    EXPECT_GT(std::stod(cells[25]), 7.5) << "enob_bits: a quantised sine";
    EXPECT_LT(std::stod(cells[26]), 0.2) << "thd_percent";
    EXPECT_EQ(lines[3].substr(0, 42), "2027-01-02T03:04:05.006-05:00,REF2,13,493,");
    EXPECT_EQ(text, header + ch1_row + row_of(3, "REF2", {2027, 1, 2, 3, 4, 5, 6, -300}));
    EXPECT_EQ(memory_text("dsoview-log-001.csv"), "someone's") << "never written over";

    // The next log takes the next number; a log of no row says so.
    toggle_log();
    EXPECT_STREQ(notice_shown, "Logging to dsoview-log-003.csv");
    toggle_log();
    EXPECT_STREQ(notice_shown, "Closed dsoview-log-003.csv: 0 rows");
    // No log open: a fetched curve writes nothing.
    log_fetched_curve(0);
    EXPECT_EQ(memory_text("dsoview-log-003.csv"), header);
}

static int clock_looks = 0;
static void (*counted_clock)(local_clock *);

// A change of banks writes a row for each new curve it names, in bank order, and none for a
// load, an erase or the mean so far of an average. Each new curve is measured once: its row
// is the one its statistics gathered (one look at the clock a curve, not one for the
// statistics and another for the log).
TEST_F(measure_log, gets_a_row_for_each_new_curve_a_change_of_banks_names) {
    fetch_banks(0x09);  // CH1 and REF2
    toggle_log();
    banks_changed(bank_bit(0), change_mean);
    banks_changed(bank_bit(3), change_loaded);
    counted_clock = files.local_clock_now;
    files.local_clock_now = [](local_clock *out) {
        clock_looks++;
        counted_clock(out);
    };
    clock_looks = 0;
    banks_changed(bank_bit(0) | bank_bit(3), change_new_curve);
    EXPECT_EQ(clock_looks, 2);
    files.local_clock_now = counted_clock;
    banks_changed(bank_bit(3), change_erased);
    EXPECT_EQ(log_rows(), 2);
    const local_clock at = memory_local_clock;
    EXPECT_EQ(memory_text("dsoview-log-001.csv"),
              header + row_of(0, "CH1", at) + row_of(3, "REF2", at));
    toggle_log();
}

// A run's --log: a missing or an empty file gets the version 2 header; a version 1 log goes
// on in its 19 columns, a version 2 one in its 34; a file that is no log is refused and left.
TEST_F(measure_log, a_run_appends_to_a_log_in_the_version_it_holds) {
    fetch_banks(0x01);
    const local_clock at = memory_local_clock;
    const std::string old_row = row_of(0, "CH1", at, 1);
    memory_file_put("old.csv", (std::string(header_1) + old_row).c_str(),
                    int(std::strlen(header_1) + old_row.size()));
    memory_file_put("empty.csv", "", 0);
    memory_file_put("notes.txt", "not a log\n", 10);
    // A log whose last row a run cut off in its middle: that row gets its line end first.
    const std::string cut = std::string(header) + row_of(0, "CH1", at).substr(0, 40);
    memory_file_put("cut.csv", cut.c_str(), int(cut.size()));
    struct append_case {
        const char *path;
        std::string before;  // "" for a file that is missing
        int version;
        std::string between = "";  // what goes in before the row
    };
    const append_case cases[] = {
        {"old.csv", std::string(header_1) + old_row, 1},
        {"empty.csv", "", 2},
        {"new.csv", "", 2},
        {"new.csv", std::string(header) + row_of(0, "CH1", at), 2},  // the one just made
        {"cut.csv", cut, 2, "\n"},
    };
    for (const append_case &c : cases) {
        SCOPED_TRACE(c.path);
        log_file log;
        char reason[256] = "";
        ASSERT_EQ(open_log_file(&log, c.path, reason, int(sizeof reason)), 0) << reason;
        EXPECT_EQ(log.version, c.version);
        log_row row;
        make_log_row(0, gate_whole_record, &row);
        ASSERT_EQ(write_log_row(&log, &row), 0);
        EXPECT_EQ(close_log_file(&log), 0);
        const std::string start = c.before.empty() ? std::string(header) : c.before;
        EXPECT_EQ(memory_text(c.path), start + c.between + row_of(0, "CH1", at, c.version));
    }
    log_file log;
    char reason[256] = "";
    EXPECT_EQ(open_log_file(&log, "notes.txt", reason, int(sizeof reason)), EINVAL);
    EXPECT_STREQ(reason,
                 "notes.txt is no dsoview log: its first line is neither '# dsoview log 2' nor "
                 "'# dsoview log 1'");
    EXPECT_FALSE(log.open);
    EXPECT_EQ(memory_text("notes.txt"), "not a log\n");
}

TEST_F(measure_log, that_cannot_be_made_or_written_says_why) {
    fetch_banks(0x01);
    memory_files_fail_from = memory_files_calls + 1;
    memory_files_error = EACCES;
    toggle_log();
    EXPECT_STREQ(notice_shown, "Cannot log: Permission denied");
    EXPECT_FALSE(log_open());
    EXPECT_EQ(std::string(screen_text(comment_row, 78, 80)), "   ");
    EXPECT_EQ(memory_file_count(), 0);

    // The header does not go in: nothing is left of the log.
    memory_files_fail_from = memory_files_calls + 2;  // the create works, the write fails
    memory_files_error = ENOSPC;
    toggle_log();
    EXPECT_STREQ(notice_shown, "Cannot log: No space left on device");
    EXPECT_EQ(memory_file_count(), 0);

    // A row that does not go in stops the log; the rows before it stay.
    memory_files_fail_from = 0;
    toggle_log();
    log_fetched_curve(0);
    memory_files_fail_from = memory_files_calls + 1;
    log_fetched_curve(0);
    EXPECT_STREQ(notice_shown, "Log stopped: No space left on device");
    EXPECT_FALSE(log_open());
    EXPECT_EQ(std::string(screen_text(comment_row, 78, 80)), "   ");
    memory_files_fail_from = 0;
    EXPECT_EQ(lines_of(memory_text("dsoview-log-001.csv")).size(), 3u);
}

TEST_F(measure_log, goes_into_the_folder_a_save_goes_into) {
    std::snprintf(memory_folder_path, sizeof memory_folder_path, "%s",
                  "/home/b/Documents/dsoview/");
    std::snprintf(memory_folder_shown, sizeof memory_folder_shown, "%s", "~/Documents/dsoview/");
    toggle_log();
    EXPECT_STREQ(notice_shown, "Logging to ~/Documents/dsoview/dsoview-log-001.csv");
    EXPECT_EQ(memory_text("/home/b/Documents/dsoview/dsoview-log-001.csv"), header);
    toggle_log();
    EXPECT_STREQ(notice_shown, "Closed ~/Documents/dsoview/dsoview-log-001.csv: 0 rows");

    // A folder that cannot be made is named with the reason.
    std::snprintf(memory_folder_shown, sizeof memory_folder_shown, "%s", "~/Documents/dsoview");
    memory_folder_error = EACCES;
    toggle_log();
    EXPECT_STREQ(notice_shown, "Cannot log: ~/Documents/dsoview: Permission denied");
    EXPECT_FALSE(log_open());
}

TEST_F(measure_log, its_mark_comes_back_after_the_comment_and_its_editor) {
    toggle_log();
    std::snprintf(comment, sizeof comment, "%s", std::string(70, 'x').c_str());
    show_comment();
    EXPECT_EQ(std::string(screen_text(comment_row, 1, 80)), std::string(70, 'x') + "       LOG");
    type_keys({'y', 0x0D});
    edit_comment();
    EXPECT_EQ(std::string(screen_text(comment_row, 78, 80)), "LOG");
}

// ---------------------------------------------------------------- on the disk

// The host's files, but a clock that stands still, so that each row's text is known.
class measure_log_on_disk : public on_disk {
protected:
    static void fixed_clock(local_clock *out) {
        *out = {2026, 12, 22, 14, 3, 7, 512, 60};
    }
    void (*real_clock)(local_clock *) = nullptr;
    void SetUp() override {
        on_disk::SetUp();
        real_clock = files.local_clock_now;
        files.local_clock_now = fixed_clock;
    }
};

TEST_F(measure_log_on_disk, python_reads_every_cell_as_a_float_under_a_german_locale) {
    files.local_clock_now = real_clock;  // the time as the host gives it
    fetch_banks(all_six);
    std::string locale_dir = folder.path + ".locale";
    mkdir(locale_dir.c_str(), 0755);
    const bool german = use_german_locale(locale_dir);
    toggle_log();
    ASSERT_STREQ(notice_shown, "Logging to dsoview-log-001.csv");
    for (int i = 0; i < bank_count; i++) {
        log_fetched_curve(i);
    }
    choose_measure_gate(gate_between_cursors);
    log_fetched_curve(2);
    toggle_log();
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::system(("rm -rf '" + locale_dir + "'").c_str());
    EXPECT_STREQ(notice_shown, "Closed dsoview-log-001.csv: 7 rows");

    std::vector<std::string> got =
        lines_of(output_of(DSOVIEW_PYTHON " '" READ_LOG_SCRIPT "' dsoview-log-001.csv"));
    ASSERT_EQ(got.size(), 4u) << "python3 ran the script";
    EXPECT_EQ(got[0], "# dsoview log 2");
    EXPECT_EQ(got[1],
              "time|bank|first_sample|last_sample|max_V|min_V|pk_pk_V|mean_V|rms_V|top_V|base_V|"
              "amplitude_V|frequency_Hz|period_s|rise_s|fall_s|pos_width_s|neg_width_s|"
              "duty_percent|curves|sine_frequency_Hz|sine_amplitude_V|sine_offset_V|"
              "sine_phase_deg|sinad_dB|enob_bits|thd_percent|reference|delay_s|pair_phase_deg|"
              "gain|lag_s|correlation|clipped");
    EXPECT_EQ(got[2], "7");
    EXPECT_EQ(got[3], "cells ok");
    EXPECT_EQ(disk_text("dsoview-log-001.csv").find(','), std::string(header).find(','))
        << "no decimal comma";
    if (!german) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale here: the log was written in the C locale";
    }
}

// A child opens a log, writes three rows and is killed before a fourth: the three are there,
// whole, and nothing after them.
TEST_F(measure_log_on_disk, a_crash_between_rows_leaves_every_row_before_it_whole) {
    fetch_banks(0x01);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        toggle_log();
        for (int i = 0; i < 3; i++) {
            log_fetched_curve(0);
        }
        kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string row = row_of(0, "CH1", {2026, 12, 22, 14, 3, 7, 512, 60});
    EXPECT_EQ(disk_text("dsoview-log-001.csv"), header + row + row + row);
}

// Runs that find a log missing at the same moment: each creates it or, finding it made, opens
// it, and appends its rows beside the others'. The log holds one header, which the run that
// made it wrote, and every row of every run, each whole.
TEST_F(measure_log_on_disk, runs_starting_together_on_a_missing_log_share_it) {
    fetch_banks(0x01);
    const std::string row = row_of(0, "CH1", {2026, 12, 22, 14, 3, 7, 512, 60});
    constexpr int runs = 8, rows_each = 40;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[runs];
    for (pid_t &child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            char b;
            (void)!read(go[0], &b, 1);  // all start at once: when the pipe closes
            log_file log;
            char reason[256] = "";
            if (open_log_file(&log, "shared.csv", reason, int(sizeof reason)) != 0) {
                std::fprintf(stderr, "%s\n", reason);
                _exit(1);
            }
            for (int i = 0; i < rows_each; i++) {
                log_row r;
                make_log_row(0, gate_whole_record, &r);
                if (write_log_row(&log, &r) != 0) {
                    _exit(2);
                }
            }
            _exit(close_log_file(&log) == 0 ? 0 : 3);
        }
    }
    close(go[0]);
    close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::string want = header;
    for (int i = 0; i < runs * rows_each; i++) {
        want += row;
    }
    EXPECT_EQ(disk_text("shared.csv"), want);
}

// Two logs open on one file, as two runs share it: each row lands at the end whoever wrote
// last, and when the disk is full a row that did not go in whole is cut off back to the
// last whole row in the file as it is then, the other run's rows after this run's own last
// one among them.
TEST_F(measure_log_on_disk, a_failed_row_beside_another_run_cuts_back_only_itself) {
    fetch_banks(0x01);
    std::string dir = folder.path + "/small";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    if (!mount_private_tmpfs(dir.c_str(), "size=16k", 0)) {
        rmdir(dir.c_str());
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root or user namespaces)";
    }
    ASSERT_NO_FATAL_FAILURE(fill_leaving_pages(dir, 1));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    log_file first, second;
    char reason[256] = "";
    ASSERT_EQ(open_log_file(&first, "shared.csv", reason, int(sizeof reason)), 0) << reason;
    ASSERT_EQ(open_log_file(&second, "shared.csv", reason, int(sizeof reason)), 0) << reason;
    log_row r;
    make_log_row(0, gate_whole_record, &r);
    ASSERT_EQ(write_log_row(&first, &r), 0);
    int written = 1;
    while (write_log_row(&second, &r) == 0) {
        written++;
    }
    EXPECT_EQ(write_log_row(&first, &r), ENOSPC);
    close_log_file(&first);
    close_log_file(&second);
    const std::string row = row_of(0, "CH1", {2026, 12, 22, 14, 3, 7, 512, 60});
    std::string want = header;
    for (int i = 0; i < written; i++) {
        want += row;
    }
    EXPECT_GT(written, 2) << "some rows fit";
    EXPECT_EQ(disk_text("shared.csv"), want) << "every whole row of both, no part of another";
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    unmount_private(dir.c_str());
    rmdir(dir.c_str());
}

// A tmpfs with room for the header and a row and a half: the second row is cut off again,
// the log stops, and the file holds the header and the first row.
TEST_F(measure_log_on_disk, a_full_file_system_stops_the_log_with_no_half_row) {
    fetch_banks(0x01);
    std::string dir = folder.path + "/small";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    if (!mount_private_tmpfs(dir.c_str(), "size=16k", 0)) {
        rmdir(dir.c_str());
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root or user namespaces)";
    }
    // Fill it, then free one page: the log's first page holds the header and a few rows,
    // then the disk is full.
    ASSERT_NO_FATAL_FAILURE(fill_leaving_pages(dir, 1));
    ASSERT_EQ(chdir(dir.c_str()), 0);

    toggle_log();
    ASSERT_STREQ(notice_shown, "Logging to dsoview-log-001.csv");
    int rows = 0;
    for (; rows < 100 && log_open(); rows++) {
        log_fetched_curve(0);
    }
    EXPECT_STREQ(notice_shown, "Log stopped: No space left on device");
    EXPECT_EQ(std::string(screen_text(comment_row, 78, 80)), "   ");
    const std::string text = disk_text("dsoview-log-001.csv");
    const std::string row = row_of(0, "CH1", {2026, 12, 22, 14, 3, 7, 512, 60});
    std::string whole = header;
    for (int i = 0; i < rows - 1; i++) {
        whole += row;
    }
    EXPECT_GT(rows, 1) << "some rows fit";
    EXPECT_EQ(text, whole) << "the rows that fit, each whole, and no part of the next";

    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    unmount_private(dir.c_str());
    rmdir(dir.c_str());
}
