// The serial line over a real pseudo-terminal, set up by the termios port, with the
// test or the simulated instrument (in a child process) on the master side.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/posix.h"
#include "pty_line.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

using namespace std::string_literals;

static const char *const queries[] = {
    "CURV? CH1;", "CURV? CH2;", "CURV? REF1;", "CURV? REF2;", "CURV? REF3;", "CURV? REF4;",
};

TEST_F(serial_line, a_query_goes_out_as_its_bytes_and_nothing_else) {
    for (const char *query : queries) {
        std::strcpy(buffer, query);
        send_serial_string();
        // Each byte is drained before the next, so all of them are across already:
        // no NUL, CR or LF follows.
        EXPECT_EQ(taken_from_line(std::strlen(query)), query);
    }
}

// What the instrument puts on the line, and what each receive after it must leave.
struct receive_case {
    const char *name;
    std::string line;
    std::vector<std::string> replies;  // buffer after each receive, up to its NUL
    std::vector<signed char> status;
};

static const receive_case receive_cases[] = {
    {"three bytes and the end", "abc;", {"abc;"}, {reply_complete}},
    {"only the end", ";", {";"}, {reply_complete}},
    {"NUL inside", "ab\0cd;"s, {"ab\0cd;"s}, {reply_complete}},
    {"bytes after the end wait", "one;two;", {"one;", "two;"}, {reply_complete, reply_complete}},
    {"stops before the end", "CURV CH1:0", {"CURV CH1:0"}, {reply_timed_out}},
    {"longer than the buffer",
     std::string(2500, 'x') + ";next;",
     {std::string(1999, 'x'), "next;"},
     {reply_overflowed, reply_complete}},
};

TEST_F(serial_line, receives_up_to_the_first_semicolon) {
    receive_timeout_ms = 200;
    for (const receive_case &c : receive_cases) {
        SCOPED_TRACE(c.name);
        put_on_line(c.line);
        for (size_t i = 0; i < c.replies.size(); i++) {
            std::memset(buffer, 0x55, sizeof buffer);
            rec_serial_string();
            const std::string &want = c.replies[i];
            EXPECT_EQ(reply_status, c.status[i]);
            EXPECT_EQ(std::string(buffer, want.size()), want);
            EXPECT_EQ(buffer[want.size()], 0);  // closed by a NUL
            if (want.size() + 1 < sizeof buffer) {
                EXPECT_EQ(buffer[want.size() + 1], 0x55);  // and nothing written after it
            }
        }
        serial.discard_input();
    }
}

TEST_F(serial_line, a_silent_line_gives_up_after_five_seconds) {
    receive_timeout_ms = 5000;
    long long start = now_ms();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_timed_out);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_GE(now_ms() - start, 4900);
}

TEST_F(serial_line, the_simulated_instrument_answers_every_query) {
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1, 0});
    for (const char *query : queries) {
        SCOPED_TRACE(query);
        std::strcpy(buffer, query);
        send_serial_string();
        rec_serial_string();
        EXPECT_EQ(reply_status, reply_complete);
        EXPECT_EQ(received(), reply_to(query));
    }
}

TEST_F(serial_line, after_an_overflow_the_next_reply_comes_whole) {
    start_instrument({0, sim_fault_endless, 0, 1, 0, 0, 1, 0});
    std::strcpy(buffer, "CURV? CH1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_overflowed);
    EXPECT_EQ(std::strlen(buffer), 1999u);
    EXPECT_EQ(std::string(buffer, 9), "CURV CH1:");

    std::strcpy(buffer, "CURV? REF1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_complete);
    EXPECT_EQ(received(), reply_to("CURV? REF1;"));
}

TEST_F(serial_line, a_late_reply_is_dropped_before_the_next_query) {
    start_instrument({0, sim_fault_late, 0, 1, 300, 0, 1, 0});
    receive_timeout_ms = 100;
    std::strcpy(buffer, "CURV? CH1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_timed_out);
    wait_for_input(int(reply_to("CURV? CH1;").size()));  // the late CH1 reply is in

    receive_timeout_ms = 2000;
    std::strcpy(buffer, "CURV? REF1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(reply_status, reply_complete);
    EXPECT_EQ(received(), reply_to("CURV? REF1;"));
}

TEST_F(serial_line, after_a_complete_reply_nothing_is_dropped) {
    put_on_line("early;");
    rec_serial_string();
    put_on_line("waiting;");
    std::strcpy(buffer, "CURV? CH1;");
    send_serial_string();
    rec_serial_string();
    EXPECT_EQ(received(), "waiting;");
}

// ---------------------------------------------------------------- a line that comes back

static void point_link(const std::string &link, const char *target) {
    std::string fresh = link + ".new";
    ASSERT_EQ(symlink(target, fresh.c_str()), 0);
    ASSERT_EQ(rename(fresh.c_str(), link.c_str()), 0);  // in one step, as udev does
}

static int count_of(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

TEST_F(serial_line, a_restarted_instrument_behind_the_same_name_is_found_by_the_next_fetch) {
    std::string folder = scratch_folder();
    std::string link = folder + "/scope";
    point_link(link, path);
    serial_device_path = link.c_str();
    ASSERT_EQ(init_serial(), 0);
    receive_timeout_ms = 300;
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1, 0});
    type_keys({0, F1});
    talk_scope();
    ASSERT_EQ(chanel_1.valid, 1);

    // The instrument goes, and its side of the pty with it: the line hangs up.
    kill(instrument, SIGKILL);
    waitpid(instrument, nullptr, 0);
    instrument = -1;
    close(master);
    type_keys({0, F1});
    talk_scope();
    EXPECT_STREQ(notice_shown, "Not connected: the line was lost");  // not the instrument

    // A new instrument on a new pty, behind the same name.
    close(slave);
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    point_link(link, path);
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1, 0});
    type_keys({0, F3});
    talk_scope();
    EXPECT_STREQ(notice_shown, "");
    EXPECT_EQ(reply_status, reply_complete);
    EXPECT_EQ(received(), reply_to("CURV? REF1;"));
    EXPECT_EQ(ref_1.valid, 1);
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST_F(serial_line, a_device_missing_at_start_up_is_tried_once_a_fetch_until_it_is_there) {
    std::string folder = scratch_folder();
    std::string link = folder + "/ttyUSB0";  // the adapter is not plugged in yet
    serial_device_path = link.c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_serial(), ENOENT);
    for (int fetch = 0; fetch < 2; fetch++) {
        type_keys({0, F1});
        talk_scope();
        EXPECT_EQ(std::string(notice_shown).rfind("Not connected: No serial port ", 0), 0u);
    }
    std::string told = testing::internal::GetCapturedStderr();
    // Start-up, then one attempt for each fetch.
    EXPECT_EQ(count_of(told, "No serial port " + link + " "), 3) << told;

    point_link(link, path);  // plugged in
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1, 0});
    type_keys({0, F1});
    talk_scope();
    EXPECT_STREQ(notice_shown, "");
    EXPECT_EQ(received(), reply_to("CURV? CH1;"));
    EXPECT_EQ(chanel_1.valid, 1);
    std::system(("rm -rf '" + folder + "'").c_str());
}

// A misbehaving instrument, its second answer faulty: what the fetch must show.
struct fault_case {
    sim_fault fault;
    const char *notice;  // null: the curve may change, but nothing breaks
};

// A fetch that came whole leaves the notice row blank and the same curve in the bank.
static const char blank_notice[] = "                           ";

static const fault_case fault_cases[] = {
    {sim_fault_silent, "No reply from oscilloscope on "},
    {sim_fault_truncated, "No reply from oscilloscope on "},
    {sim_fault_late, "No reply from oscilloscope on "},
    {sim_fault_no_colon, "Bad reply from oscilloscope"},
    {sim_fault_endless, "Bad reply from oscilloscope"},
    {sim_fault_nul_inside, "Bad reply from oscilloscope"},
    {sim_fault_garbage, "Bad reply from oscilloscope"},
    {sim_fault_jitter, nullptr},
    {sim_fault_slow, blank_notice},
    {sim_fault_dribble, blank_notice},
};

TEST_F(serial_line, a_misbehaving_instrument_leaves_a_good_curve_and_the_line_in_step) {
    receive_timeout_ms = 150;
    for (const fault_case &c : fault_cases) {
        SCOPED_TRACE(sim_fault_names[c.fault]);
        if (instrument > 0) {
            kill(instrument, SIGKILL);
            waitpid(instrument, nullptr, 0);
        }
        serial.discard_input();
        start_instrument({0, c.fault, 1, 1, 300, 50, 7, 0});
        // The second answer is faulty: the first fills chanel_1 with a good curve.
        type_keys({0, F1});
        talk_scope();
        ASSERT_EQ(chanel_1.valid, 1);
        waveform good = chanel_1;

        type_keys({0, F1});
        talk_scope();
        if (c.notice != nullptr) {
            EXPECT_EQ(std::memcmp(&chanel_1, &good, sizeof good), 0);
            EXPECT_STREQ(screen_text(notice_row, 1, int(std::strlen(c.notice))), c.notice);
        }
        if (c.fault == sim_fault_late) {
            wait_for_input(int(reply_to("CURV? CH1;").size()));
        }
        // The fault touched only that answer: the next fetch comes whole.
        type_keys({0, F3});
        talk_scope();
        EXPECT_EQ(reply_status, reply_complete);
        EXPECT_EQ(received(), reply_to("CURV? REF1;"));
        EXPECT_EQ(ref_1.valid, 1);
    }
}

TEST_F(serial_line, after_a_bad_reply_its_leftovers_are_dropped_before_the_next_query) {
    start_instrument({0, sim_fault_none, 0, -1, 0, 0, 1, 0});
    put_on_line("junk;");  // noise on the line ahead of the answer to CH1
    type_keys({0, F1});
    talk_scope();
    EXPECT_STREQ(screen_text(notice_row, 1, 27), "Bad reply from oscilloscope");
    // The CH1 answer came after it.
    wait_for_quiet_input(int(reply_to("CURV? CH1;").size()) - serial_block_size);

    type_keys({0, F3});
    talk_scope();
    std::string ref_1_reply = reply_to("CURV? REF1;");
    size_t samples = ref_1_reply.find(':') + 17;
    EXPECT_EQ(std::string(ref_1.wave_data, ref_1_reply.size() - samples),
              ref_1_reply.substr(samples));  // REF1's own curve, not channel 1's
    EXPECT_EQ(chanel_1.valid, 0);
}

TEST_F(serial_line, a_hundred_jittered_answers_leave_the_line_in_step) {
    receive_timeout_ms = 150;
    start_instrument({0, sim_fault_noise, 0, 100, 0, 0, 12345, 0});
    static const unsigned char keys[] = {F1, F2, F3, F4, F5, F6};
    for (int i = 0; i < 100; i++) {
        type_keys({0, keys[i % 6]});
        talk_scope();  // decodes or not, but always comes back
    }
    // The instrument is clean again; after one round to settle, every answer comes whole.
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 6; i++) {
            type_keys({0, keys[i]});
            talk_scope();
            if (round == 1) {
                EXPECT_EQ(reply_status, reply_complete);
                EXPECT_EQ(received(), reply_to(queries[i]));
            }
        }
    }
}
