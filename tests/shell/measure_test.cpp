// F9 and the tables beside the settings lines, run from the main menu: the readout and the
// Measure table kept current by a fetch, a load and an erase; the log's row for each
// fetched curve; a click outside the cursor menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cursors/cursors.h"
#include "display/display.h"
#include "panel/panel.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

// The instrument's reply to query, with sample k's two digits made "FF" when k >= 0.
static std::string reply_to(const char *query, int k = -1) {
    unsigned char out[sim_reply_max];
    std::string reply((const char *)out, size_t(sim_reply(query, out, sizeof out)));
    if (k >= 0) {
        reply.replace(reply.find(':') + 17 + 2 * size_t(k), 2, "FF");
    }
    return reply;
}

static void answer(const std::string &reply) {
    memory_serial_reply((const unsigned char *)reply.data(), int(reply.size()));
}

static void run(std::initializer_list<unsigned char> keys) {
    type_keys(keys);
    ASSERT_EQ(run_to_end(main_command_loop), keys_exhausted_status);
}

// The text of a table row, and whether it is what printing that table now would give.
static std::string row_text(int row) {
    return screen_text(row, 28, 80);
}

static bool readout_is_current(void) {
    std::string rows[7];
    for (int r = 0; r < 7; r++) {
        rows[r] = screen_text(readout_heading_row + r);
    }
    update_cursors();
    for (int r = 0; r < 7; r++) {
        if (rows[r] != screen_text(readout_heading_row + r)) {
            return false;
        }
    }
    return true;
}

static bool measure_table_is_current(void) {
    std::string rows[7];
    for (int r = 0; r < 7; r++) {
        rows[r] = screen_text(readout_heading_row + r);
    }
    print_measure_table();
    for (int r = 0; r < 7; r++) {
        if (rows[r] != screen_text(readout_heading_row + r)) {
            return false;
        }
    }
    return true;
}

static bool line_at(short position) {
    const int x = graph_left + 6 + position;
    return count_colour(15, x, 0, x, 255) == 256;
}

class measure_from_the_main_menu : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_F(measure_from_the_main_menu, the_readout_follows_a_fetch_a_load_and_an_erase) {
    // CH1, then the cursor menu: both lines one step to the right, the readout.
    answer(reply_to("CURV? CH1;"));
    run({0, F6, 0, F1, 0, F7, 0, F3, 0, F5, 0, F10});
    ASSERT_TRUE(line_at(11) && line_at(491));
    const std::string first = row_text(first_settings_row);

    // A new curve for CH1 whose sample under the left cursor (11 + 3) is 255: its row shows
    // the new figures at once, and both lines are back over the new trace.
    answer(reply_to("CURV? CH1;", 14));
    run({0, F6, 0, F1});
    EXPECT_NE(row_text(first_settings_row), first);
    EXPECT_TRUE(line_at(11) && line_at(491));
    EXPECT_TRUE(readout_is_current());

    // Saved, erased (no bank left: no readout, no heading), loaded: its row comes back.
    run({0, F4, 0, F8, 0, F7});
    EXPECT_EQ(std::string(screen_text(readout_heading_row)), std::string(80, ' '));
    EXPECT_EQ(row_text(first_settings_row), std::string(53, ' '));
    run({0, F3, 0x0D});
    ASSERT_EQ(chanel_1.valid, 1);
    EXPECT_NE(row_text(first_settings_row), std::string(53, ' '));
    EXPECT_TRUE(readout_is_current());

    // A load that adds a bank gives it its row beside its settings line.
    answer(reply_to("CURV? REF3;"));
    run({0, F6, 0, F5, 0, F4, 0, F8, 0, F5});  // REF3 saved with CH1, then erased
    EXPECT_EQ(row_text(first_settings_row + 1), std::string(53, ' '));
    run({0, F3, 0x0D});
    EXPECT_EQ(ref_3.valid, 1);
    EXPECT_NE(row_text(first_settings_row + 1), std::string(53, ' '));
    EXPECT_TRUE(readout_is_current());
}

TEST_F(measure_from_the_main_menu, the_measure_table_and_the_log_follow_each_fetch) {
    answer(reply_to("CURV? CH1;"));
    run({0, F6, 0, F1, 0, F9, 0, F4, 0, F10});  // the table, and a log opened
    EXPECT_STREQ(notice_shown, "Logging to dsoview-log-001.csv");
    EXPECT_EQ(row_text(first_settings_row + 1), std::string(53, ' '));

    answer(reply_to("CURV? REF2;"));
    run({0, F6, 0, F4});
    EXPECT_NE(row_text(first_settings_row + 1), std::string(53, ' '));
    EXPECT_TRUE(measure_table_is_current());
    EXPECT_STREQ(screen_text(comment_row, 78, 80), "LOG");

    // A fetch that gets no reply changes no bank and adds no row.
    run({0, F6, 0, F2});
    EXPECT_STREQ(notice_shown, "No reply from oscilloscope on memory");

    // The row of REF2, the one curve fetched while the log was open; F10 closes the log.
    const memory_file *log = memory_file_named("dsoview-log-001.csv");
    ASSERT_NE(log, nullptr);
    std::string text((const char *)log->bytes, size_t(log->size));
    EXPECT_EQ(text.substr(text.find('\n', text.find('\n') + 1) + 1, 35),
              "2026-12-22T14:03:07.512+01:00,REF2,");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    type_keys({0, F10});
    EXPECT_EQ(run_to_end(main_command_loop), 0);
    EXPECT_FALSE(log_open());
}

TEST_F(measure_from_the_main_menu, a_click_outside_the_cursor_menu_does_nothing) {
    static unsigned char before[screen_height][screen_width];
    fun_key_menu(menu_main);
    std::memcpy(before, framebuffer, sizeof before);
    queue_click({276, 100});  // as if the host had taken it: its bytes have no command here
    run({});
    EXPECT_EQ(std::memcmp(before, framebuffer, sizeof before), 0);
    EXPECT_EQ(cursor_1.position, 10);
    EXPECT_FALSE(clicks_taken()) << "the host takes none outside the cursor menu";
}

// The host's events during a repeat: before its second fetch, a key is typed.
static int event_looks = 0;
static void key_before_second_fetch(int timeout_ms) {
    static const unsigned char x = 'x';
    if (timeout_ms == 0 && ++event_looks == 2) {
        queue_key(&x, 1);
    }
    if (timeout_ms < 0 && queued_key_bytes() == 0) {
        host.end_program(keys_exhausted_status);
    }
}

TEST_F(measure_from_the_main_menu, a_repeat_keeps_the_table_and_the_log_as_single_fetches_do) {
    answer(reply_to("CURV? CH1;"));
    run({0, F6, 0, F1, 0, F9, 0, F4, 0, F10});  // the table, and a log opened
    answer(reply_to("CURV? CH1;", 100));        // the repeat's one answer: a new curve
    event_looks = 0;
    host.wait_events = key_before_second_fetch;
    run({0, F6, 0, F7});
    EXPECT_STREQ(notice_shown, "Stopped after 1 curve");
    EXPECT_TRUE(measure_table_is_current());
    EXPECT_EQ(log_rows(), 1);
    EXPECT_EQ(std::string(chanel_1.reply), reply_to("CURV? CH1;", 100));
}

// A full disk during a repeat stops the window's log: the count beside the bar gives way to
// the whole reason, which says what a cut "last: Log stopped: No" would not.
static std::vector<std::string> counts_presented;
static void key_before_third_fetch(int timeout_ms) {
    static const unsigned char x = 'x';
    if (timeout_ms == 0 && ++event_looks == 3) {
        queue_key(&x, 1);
    }
    if (timeout_ms < 0 && queued_key_bytes() == 0) {
        host.end_program(keys_exhausted_status);
    }
}

TEST_F(measure_from_the_main_menu,
       a_log_stopped_by_a_full_disk_shows_its_reason_whole_in_a_repeat) {
    answer(reply_to("CURV? CH1;"));
    run({0, F6, 0, F1, 0, F9, 0, F4, 0, F10});  // a log opened
    ASSERT_TRUE(log_open());
    answer(reply_to("CURV? CH1;", 100));  // the repeat's first fetch; silence after it
    memory_files_fail_from = memory_files_calls + 1;
    memory_files_error = ENOSPC;
    event_looks = 0;
    counts_presented.clear();
    host.wait_events = key_before_third_fetch;
    host.present = [] { counts_presented.push_back(screen_text(notice_row, 36, 80)); };
    run({0, F6, 0, F7});
    memory_files_fail_from = 0;
    EXPECT_FALSE(log_open());
    const std::string whole = "Log stopped: No space left on device";
    EXPECT_NE(std::find(counts_presented.begin(), counts_presented.end(),
                        whole + std::string(45 - whole.size(), ' ')),
              counts_presented.end())
        << "the second fetch's count";
}
