// The curve fetch over the memory serial port, whose instrument answers once the
// query's closing ";" has gone out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "link/link.h"
#include "panel/panel.h"
#include "platform/memory/memory.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

using namespace std::string_literals;

// ---------------------------------------------------------------- the instrument

static std::string next_answer;                 // what the instrument says to the next query
static int (*memory_send)(unsigned char, int);  // the memory port's own send

static int answering_send(unsigned char b, int timeout_ms) {
    const int taken = memory_send(b, timeout_ms);
    if (b == ';' && taken == 1) {
        memory_serial_reply((const unsigned char *)next_answer.data(), int(next_answer.size()));
    }
    return taken;
}

static std::string reply_to(const char *query) {
    unsigned char out[sim_reply_max];
    int n = sim_reply(query, out, sizeof out);
    return std::string((const char *)out, size_t(n));
}

// A fetch as a caller without a menu runs one: fetch_curve, then a good one drawn with the
// one redraw after a change of banks.
static fetch_result fetched;
static fetch_outcome fetch_and_draw(int source, const fetch_watch *watch) {
    fetch_outcome outcome = fetch_curve(source, watch, &fetched);
    if (outcome == fetch_done) {
        banks_changed(bank_bit(source), change_new_curve);
    }
    return outcome;
}

static std::string sent(void) {
    return std::string((const char *)memory_serial_sent, size_t(memory_serial_sent_count));
}

// A copy of every bank, to show which ones a fetch touched.
struct bank_copy {
    waveform bank[bank_count];
};

static bank_copy copy_banks(void) {
    bank_copy c;
    for (int i = 0; i < bank_count; i++) {
        c.bank[i] = *banks[i];
    }
    return c;
}

static bool same_bank(const waveform &a, const waveform &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class fetch : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        memory_send = serial.send_byte;
        serial.send_byte = answering_send;
        next_answer.clear();
    }

    // F6 has been pressed: keys, then the source menu's one fetch.
    static void fetch_with(std::initializer_list<unsigned char> keys, const std::string &answer) {
        next_answer = answer;
        memory_serial_sent_count = 0;
        type_keys(keys);
        talk_scope();
    }
};

// ---------------------------------------------------------------- keys

struct source_case {
    unsigned char funkey;
    const char *query;
    waveform *bank;
};

static const source_case source_cases[] = {
    {F1, "CURV? CH1;", &chanel_1}, {F2, "CURV? CH2;", &chanel_2}, {F3, "CURV? REF1;", &ref_1},
    {F4, "CURV? REF2;", &ref_2},   {F5, "CURV? REF3;", &ref_3},   {F6, "CURV? REF4;", &ref_4},
};

TEST_F(fetch, each_key_asks_for_its_source_and_fills_only_its_bank) {
    for (const source_case &c : source_cases) {
        SCOPED_TRACE(c.query);
        bank_copy before = copy_banks();
        fetch_with({0, c.funkey}, reply_to(c.query));
        EXPECT_EQ(sent(), c.query);
        EXPECT_EQ(c.bank->valid, 1);
        EXPECT_EQ(std::memcmp(c.bank->wave_data,
                              reply_to(c.query).c_str() + reply_to(c.query).find(':') + 17, 1024),
                  0);
        for (int i = 0; i < bank_count; i++) {
            if (banks[i] != c.bank) {
                EXPECT_TRUE(same_bank(*banks[i], before.bank[i])) << "bank " << i << " changed";
            }
        }
    }
}

TEST_F(fetch, keys_without_a_source_send_nothing) {
    for (unsigned char funkey : {F7, F8, F10, (unsigned char)0x48}) {
        SCOPED_TRACE(int(funkey));
        bank_copy before = copy_banks();
        fetch_with({0, funkey}, reply_to("CURV? CH1;"));
        EXPECT_EQ(memory_serial_sent_count, 0);
        EXPECT_EQ(queued_key_bytes(), 0);  // the key is used up
        for (int i = 0; i < bank_count; i++) {
            EXPECT_TRUE(same_bank(*banks[i], before.bank[i]));
        }
    }
}

TEST_F(fetch, plain_keys_are_passed_over_while_the_menu_waits) {
    // "a", "q", and Up (0xE0 0x48: both bytes go), then F3.
    fetch_with({'a', 'q', 0xE0, 0x48, 0, F3}, reply_to("CURV? REF1;"));
    EXPECT_EQ(sent(), "CURV? REF1;");
    EXPECT_EQ(ref_1.valid, 1);
}

TEST_F(fetch, a_second_fetch_overwrites_the_bank) {
    std::string first = reply_to("CURV? CH1;");
    std::string second = first;
    size_t samples = second.find(':') + 17;
    second.replace(samples, 4, "FF00");
    fetch_with({0, F1}, first);
    EXPECT_NE(std::string(chanel_1.wave_data, 4), "FF00");
    fetch_with({0, F1}, second);
    EXPECT_EQ(std::string(chanel_1.wave_data, 4), "FF00");
    EXPECT_EQ(std::memcmp(chanel_1.wave_data, second.c_str() + samples, second.size() - samples),
              0);
}

// ---------------------------------------------------------------- a key during the fetch

static int (*memory_receive)(int);

static int receive_while_typing(int timeout_ms) {
    static const unsigned char key = 'x';
    if (queued_key_bytes() == 0) {
        queue_key(&key, 1);  // typed while the reply comes in
    }
    return memory_receive(timeout_ms);
}

TEST_F(fetch, a_key_typed_during_the_fetch_waits_for_the_main_menu) {
    memory_receive = serial.receive_byte;
    serial.receive_byte = receive_while_typing;
    fetch_with({0, F1}, reply_to("CURV? CH1;"));
    EXPECT_EQ(chanel_1.valid, 1);
    ASSERT_EQ(queued_key_bytes(), 1);
    EXPECT_EQ(read_key_byte(), 'x');
}

// ---------------------------------------------------------------- failed fetches

struct failure_case {
    const char *name;
    std::string answer;
    const char *notice;
};

static const failure_case failure_cases[] = {
    {"silent", "", "No reply from oscilloscope on memory"},
    {"stops before the end", reply_to("CURV? CH1;").substr(0, 600),
     "No reply from oscilloscope on memory"},
    {"no frame mark", "CURV CH1 0700001491000200" + std::string(1024, '8') + "00;",
     "Bad reply from oscilloscope"},
    {"too few settings", "CURV CH1:0700;", "Bad reply from oscilloscope"},
    {"longer than the buffer", "CURV CH1:0700001491000200" + std::string(2500, '8') + ";",
     "Bad reply from oscilloscope"},
    {"NUL inside the samples", "CURV CH1:0700001491000200" + "8\0"s + std::string(1022, '8') + ";",
     "Bad reply from oscilloscope"},
};

TEST_F(fetch, a_failed_fetch_keeps_banks_and_graph_and_says_why) {
    fetch_with({0, F1}, reply_to("CURV? CH1;"));
    ASSERT_EQ(chanel_1.valid, 1);
    for (const failure_case &c : failure_cases) {
        SCOPED_TRACE(c.name);
        bank_copy before = copy_banks();
        static unsigned char graph[screen_height][screen_width];
        std::memcpy(graph, framebuffer, sizeof graph);
        unsigned long redraws = graph_redraws;

        fetch_with({0, F1}, c.answer);
        for (int i = 0; i < bank_count; i++) {
            EXPECT_TRUE(same_bank(*banks[i], before.bank[i])) << "bank " << i << " changed";
        }
        EXPECT_EQ(graph_redraws, redraws);
        for (int y = graph_top; y <= graph_bottom; y++) {
            ASSERT_EQ(std::memcmp(&graph[y][graph_left], &framebuffer[y][graph_left],
                                  graph_right - graph_left + 1),
                      0)
                << "graph row " << y;
        }
        EXPECT_STREQ(screen_text(notice_row, 1, int(std::strlen(c.notice))), c.notice);

        fetch_with({0, F3}, reply_to("CURV? REF1;"));  // the next fetch clears the notice
        EXPECT_EQ(ref_1.valid, 1);
        EXPECT_STREQ(screen_text(notice_row, 1, 27), std::string(27, ' ').c_str());
    }
}

// ---------------------------------------------------------------- the simulated instrument

// Each source of the simulated instrument decodes to its own plausible scales.
static const char *const settings_lines[] = {
    "Ch 1 10  mS/Div  1.0 V/div ",  // row 34
    "CH 2 20  uS/Div  2.0 V.div ",  // row 35
    "RF 1 2.0 uS/Div  0.5 V.div ",  // row 36
    "RF 2 50  mS/Div  5.0 V/div ",  // row 37
    "RF 3 50  uS/Div  0.2 V/div ",  // row 38
    "RF 4 20  mS/Div  2.0 V/div ",  // row 39
};

TEST_F(fetch, every_simulated_source_shows_its_own_scales) {
    for (const source_case &c : source_cases) {
        fetch_with({0, c.funkey}, reply_to(c.query));
    }
    for (int i = 0; i < bank_count; i++) {
        EXPECT_STREQ(screen_text(34 + i, 1, 27), settings_lines[i]);
    }
}

// ---------------------------------------------------------------- late replies

// What decoding the reply to query gives in bank when it was empty (the decoder reads
// other settings bytes for chanel_2, so it is decoded in place and put back).
static waveform decoded_from_empty(waveform *bank, const char *query) {
    static waveform held, decoded;
    held = *bank;
    std::memset(bank, 0, sizeof *bank);
    std::string reply = reply_to(query);
    std::memcpy(buffer, reply.c_str(), reply.size() + 1);
    EXPECT_EQ(decode_scope(bank), 1);
    decoded = *bank;
    *bank = held;
    return decoded;
}

TEST_F(fetch, a_reply_naming_another_source_is_passed_over_only_as_a_failed_fetchs_late_answer) {
    const std::string ch1 = reply_to("CURV? CH1;"), ch2 = reply_to("CURV? CH2;");
    const std::string ref1 = reply_to("CURV? REF1;");
    struct late_case {
        const char *name;
        const char *ch1_answer;  // what the fetch of CH1 before heard: nothing, or its reply
        std::string answer;      // what then comes in after "CURV? CH2;"
        const char *ch2_holds;   // the query whose curve chanel_2 then holds; null: still empty
        const char *notice;
    };
    const late_case cases[] = {
        {"CH1 failed; CH1's late reply, then CH2's", "", ch1 + ch2, "CURV? CH2;", ""},
        {"CH1 failed; two late CH1 replies, then CH2's", "", ch1 + ch1 + ch2, "CURV? CH2;", ""},
        {"CH1 failed; CH1's late reply alone", "", ch1, nullptr,
         "No reply from oscilloscope on memory"},
        {"CH1 failed; three late CH1 replies", "", ch1 + ch1 + ch1 + ch2, nullptr,
         "Bad reply from oscilloscope"},
        // No late answer of REF1 can be on its way: the instrument's reply is taken as sent.
        {"CH1 failed; a reply naming REF1", "", ref1 + ch2, "CURV? REF1;", ""},
        {"CH1 came whole; a reply naming CH1", ch1.c_str(), ch1 + ch2, "CURV? CH1;", ""},
    };
    for (const late_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_for_test();
        memory_send = serial.send_byte;
        serial.send_byte = answering_send;
        fetch_with({0, F1}, c.ch1_answer);
        bank_copy before = copy_banks();
        fetch_with({0, F2}, c.answer);
        if (c.ch2_holds != nullptr) {
            EXPECT_TRUE(same_bank(chanel_2, decoded_from_empty(&chanel_2, c.ch2_holds)));
        } else {
            EXPECT_TRUE(same_bank(chanel_2, before.bank[1]));
        }
        for (int i = 0; i < bank_count; i++) {
            if (banks[i] != &chanel_2) {
                EXPECT_TRUE(same_bank(*banks[i], before.bank[i])) << "bank " << i << " changed";
            }
        }
        EXPECT_STREQ(notice_shown, c.notice);
    }
}

TEST_F(fetch, a_reply_without_a_source_name_is_taken_as_it_comes) {
    std::string plain = reply_to("CURV? REF2;");
    plain = plain.substr(plain.find(':'));  // an instrument that sends no header
    fetch_with({0, F4}, "x" + plain);
    EXPECT_EQ(ref_2.valid, 1);
    EXPECT_STREQ(ref_2.seconds_verbose, "50  mS");
}

// ---------------------------------------------------------------- the deadline

// A line with time, on the memory port's clock: the answer to a query arrives a byte at
// a time, in pieces, each after its own silence.  A receive takes the next byte when it
// arrives within its time-out, and otherwise lets the whole time-out pass.
struct answer_piece {
    int silence_ms;     // before the piece's first byte
    std::string bytes;  // what the piece carries
    long long byte_us;  // line time of each byte: 1042 at 9600 baud, 10 bits a byte
};

static std::vector<answer_piece> timed_answer;  // what the instrument says to the next query
static std::vector<std::pair<long long, unsigned char>> timed_line;  // arrival (us), byte
static size_t timed_next = 0;
static long long timed_clock_us = 0;
static int timed_discards = 0;

static int timed_send(unsigned char b, int timeout_ms) {
    const int taken = memory_send(b, timeout_ms);
    if (b != ';' || taken != 1) {
        return taken;
    }
    long long at_us = timed_clock_us;
    for (const answer_piece &piece : timed_answer) {
        at_us += piece.silence_ms * 1000LL;
        for (char c : piece.bytes) {
            at_us += piece.byte_us;
            timed_line.push_back({at_us, (unsigned char)c});
        }
    }
    return 1;
}

static int timed_receive(int timeout_ms) {
    if (timed_next < timed_line.size() &&
        timed_line[timed_next].first <= timed_clock_us + timeout_ms * 1000LL) {
        timed_clock_us = std::max(timed_clock_us, timed_line[timed_next].first);
        memory_serial_clock_ms = timed_clock_us / 1000;
        return timed_line[timed_next++].second;
    }
    timed_clock_us += timeout_ms * 1000LL;
    memory_serial_clock_ms = timed_clock_us / 1000;
    return -1;
}

static void timed_discard(void) {
    timed_next = timed_line.size();
    timed_discards++;
}

TEST_F(fetch, a_fetch_ends_at_its_deadline_but_a_paced_instrument_never_meets_it) {
    const long long paced_us = sim_byte_time_ns / 1000;
    const std::string ch1 = reply_to("CURV? CH1;"), ch2 = reply_to("CURV? CH2;");
    struct deadline_case {
        const char *name;
        bool ch1_failed_before;  // the fetch of CH1 before heard nothing: its answer may come
        std::vector<answer_piece> answer;  // to "CURV? CH2;"
        const char *notice;                // null: chanel_2 gets CH2's curve
    };
    const deadline_case cases[] = {
        {"a byte every 4.5 s", false, {{0, ch2, 4500000}}, "No reply from oscilloscope on memory"},
        {"three pieces, 3 s of silence before each",
         false,
         {{3000, ch2.substr(0, 400), paced_us},
          {3000, ch2.substr(400, 400), paced_us},
          {3000, ch2.substr(800), paced_us}},
         "No reply from oscilloscope on memory"},
        {"paced, after 4.9 s of silence", false, {{4900, ch2, paced_us}}, nullptr},
        // The deadline is the whole fetch's, not each reply's: an instrument late twice
        // over holds the fetch no longer than one deadline.
        {"paced, CH1's late answer after 4.9 s, then CH2's after 4.9 s more",
         true,
         {{4900, ch1, paced_us}, {4900, ch2, paced_us}},
         "No reply from oscilloscope on memory"},
        {"paced, CH1's late answer at once, then CH2's after 4 s",
         true,
         {{0, ch1, paced_us}, {4000, ch2, paced_us}},
         nullptr},
    };
    for (const deadline_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_for_test();
        memory_send = serial.send_byte;
        serial.send_byte = timed_send;
        serial.receive_byte = timed_receive;
        serial.discard_input = timed_discard;
        timed_line.clear();
        timed_next = 0;
        timed_clock_us = 0;
        timed_discards = 0;
        if (c.ch1_failed_before) {
            timed_answer = {};
            type_keys({0, F1});
            talk_scope();
            ASSERT_STREQ(notice_shown, "No reply from oscilloscope on memory");
        }
        bank_copy before = copy_banks();
        unsigned long redraws = graph_redraws;
        int discards = timed_discards;
        long long start_us = timed_clock_us;
        timed_answer = c.answer;
        type_keys({0, F2});
        talk_scope();
        if (c.notice != nullptr) {
            EXPECT_STREQ(notice_shown, c.notice);
            // Cut off at the longest reply's line time plus one silence from the query.
            EXPECT_EQ((timed_clock_us - start_us) / 1000, reply_deadline_default_ms);
            for (int i = 0; i < bank_count; i++) {
                EXPECT_TRUE(same_bank(*banks[i], before.bank[i])) << "bank " << i << " changed";
            }
            EXPECT_EQ(graph_redraws, redraws);
            // The rest of the reply is dropped before the next query, which comes whole.
            timed_answer = {{0, reply_to("CURV? REF1;"), paced_us}};
            type_keys({0, F3});
            talk_scope();
            // (After a failed fetch before, this fetch's query dropped the line once too.)
            EXPECT_EQ(timed_discards, discards + (c.ch1_failed_before ? 2 : 1));
            EXPECT_STREQ(notice_shown, "");
            EXPECT_EQ(ref_1.valid, 1);
        } else {
            EXPECT_STREQ(notice_shown, "");
            EXPECT_EQ(chanel_2.valid, 1);
            EXPECT_EQ(std::string(chanel_2.reply), ch2);
        }
    }
}

// ---------------------------------------------------------------- a fetch from a plain call

TEST_F(fetch, a_plain_call_fetches_a_source_and_says_what_became_of_it) {
    struct outcome_case {
        const char *name;
        int source;
        std::string answer;
        fetch_outcome outcome;
        const char *notice;
    };
    const outcome_case cases[] = {
        {"REF2", 3, reply_to("CURV? REF2;"), fetch_done, ""},
        {"silent", 0, "", fetch_no_reply, "No reply from oscilloscope on memory"},
        {"garbled", 1, "CURV CH2:0700;", fetch_bad_reply, "Bad reply from oscilloscope"},
        {"no such source", bank_count, reply_to("CURV? CH1;"), fetch_no_source, "kept"},
        {"no such source", -1, reply_to("CURV? CH1;"), fetch_no_source, "kept"},
    };
    for (const outcome_case &c : cases) {
        SCOPED_TRACE(c.name);
        show_notice("kept");
        bank_copy before = copy_banks();
        next_answer = c.answer;
        memory_serial_sent_count = 0;
        EXPECT_EQ(fetch_and_draw(c.source, nullptr), c.outcome);
        EXPECT_STREQ(notice_shown, c.notice);
        EXPECT_EQ(fetched.outcome, c.outcome);
        EXPECT_STREQ(fetched.reason,
                     c.outcome == fetch_done || c.outcome == fetch_no_source ? "" : c.notice)
            << "the reason is the notice shown";
        for (int i = 0; i < bank_count; i++) {
            EXPECT_EQ(same_bank(*banks[i], before.bank[i]),
                      c.outcome != fetch_done || i != c.source)
                << "bank " << i;
        }
        if (c.outcome == fetch_no_source) {
            EXPECT_EQ(memory_serial_sent_count, 0);
        } else {
            EXPECT_EQ(sent(), instrument.sources[c.source].query);
        }
    }
    EXPECT_EQ(ref_2.valid, 1);
    EXPECT_STREQ(screen_text(first_settings_row, 1, 27), settings_lines[3]);  // the only line
}

// The line is opened with the instrument table's settings.
TEST_F(fetch, the_line_is_opened_as_the_instrument_table_sets_it) {
    memory_serial_line = {};
    ASSERT_EQ(start_link(), 0);
    EXPECT_EQ(memory_serial_line.baud, 9600);
    EXPECT_EQ(memory_serial_line.data_bits, 8);
    EXPECT_EQ(memory_serial_line.parity, 'N');
    EXPECT_EQ(memory_serial_line.stop_bits, 1);
}

// A fetch writes the bank and draws nothing of it: its caller has the banks drawn.
TEST_F(fetch, a_good_fetch_leaves_the_drawing_to_the_change_of_banks) {
    next_answer = reply_to("CURV? REF2;");
    const unsigned long redraws = graph_redraws;
    fetch_result result;
    ASSERT_EQ(fetch_curve(3, nullptr, &result), fetch_done);
    EXPECT_EQ(ref_2.valid, 1);
    EXPECT_EQ(graph_redraws, redraws);
    EXPECT_STREQ(screen_text(first_settings_row, 1, 27), std::string(27, ' ').c_str());
    banks_changed(bank_bit(3), change_new_curve);
    EXPECT_EQ(graph_redraws, redraws + 1);
    EXPECT_STREQ(screen_text(first_settings_row, 1, 27), settings_lines[3]);
}

TEST_F(fetch, a_line_that_cannot_be_opened_is_told_apart_from_a_silent_one) {
    serial.open = [](const serial_line_settings *) { return ENOENT; };
    serial.receive_byte = [](int) { return serial_line_gone; };
    add_to_long_notice(&memory_serial_failure, "No serial port ", 0);
    add_to_long_notice(&memory_serial_failure, "/dev/ttyUSB0", 1);
    EXPECT_EQ(start_link(), ENOENT);
    EXPECT_EQ(fetch_and_draw(0, nullptr), fetch_no_line);
    EXPECT_STREQ(notice_shown, "Not connected: No serial port /dev/ttyUSB0");
    EXPECT_STREQ(fetched.reason, notice_shown);
    EXPECT_EQ(memory_serial_sent_count, 0);  // nothing sent to a line that is not there

    serial.open = [](const serial_line_settings *) {
        return 0;
    };  // it opens, and is gone again by the receive: the line, not the instrument
    EXPECT_EQ(fetch_and_draw(0, nullptr), fetch_no_line);
    EXPECT_STREQ(notice_shown, "Not connected: the line was lost");
}

// ---------------------------------------------------------------- a watched fetch

// What a watch was told, and when it says stop, on the memory port's clock.
struct watch_log {
    std::vector<std::pair<long long, int>> told;  // clock (ms), bytes received
    long long stop_at_ms;                         // -1: never
    long long stopped_ms;                         // when it first said stop
};

static void log_progress(int received, void *context) {
    static_cast<watch_log *>(context)->told.push_back({memory_serial_clock_ms, received});
}

static int stop_when_due(void *context) {
    watch_log *log = static_cast<watch_log *>(context);
    bool stop = log->stop_at_ms >= 0 && memory_serial_clock_ms >= log->stop_at_ms;
    if (stop && log->stopped_ms < 0) {
        log->stopped_ms = memory_serial_clock_ms;
    }
    return stop;
}

class watched_fetch : public fetch {
protected:
    void SetUp() override {
        fetch::SetUp();
        serial.send_byte = timed_send;
        serial.receive_byte = timed_receive;
        serial.discard_input = timed_discard;
        timed_answer.clear();
        timed_line.clear();
        timed_next = 0;
        timed_clock_us = 0;
        timed_discards = 0;
    }
};

TEST_F(watched_fetch, the_watch_is_told_the_bytes_every_period_and_once_at_the_end) {
    const std::string ch1 = reply_to("CURV? CH1;");
    timed_answer = {{200, ch1, sim_byte_time_ns / 1000}};
    watch_log log = {{}, -1, -1};
    fetch_watch watch = {log_progress, stop_when_due, &log};
    ASSERT_EQ(fetch_and_draw(0, &watch), fetch_done);
    EXPECT_EQ(std::string(chanel_1.reply), ch1);
    // 1.1 s of line time: the query's 0, five times a second as the bytes come, the end.
    ASSERT_GE(log.told.size(), 6u);
    EXPECT_LE(log.told.size(), 8u);
    EXPECT_EQ(log.told.back().second, int(ch1.size()));
    for (size_t i = 1; i < log.told.size(); i++) {
        EXPECT_GT(log.told[i].second, log.told[i - 1].second);
        if (i + 1 < log.told.size()) {
            EXPECT_GE(log.told[i].first - log.told[i - 1].first, fetch_progress_period_ms);
        }
    }
}

TEST_F(watched_fetch, a_stop_ends_the_fetch_within_a_period_and_leaves_every_bank) {
    const long long paced_us = sim_byte_time_ns / 1000;
    ASSERT_EQ(fetch_and_draw(1, nullptr), fetch_no_reply);  // CH2 empty, the line out of step
    timed_answer = {{0, reply_to("CURV? CH1;"), paced_us}};
    ASSERT_EQ(fetch_and_draw(0, nullptr), fetch_done);
    struct stop_case {
        const char *name;
        std::vector<answer_piece> answer;
        long long stop_at_ms;
    };
    const stop_case cases[] = {
        {"while the instrument is silent", {}, 1000},
        {"while the reply streams in", {{0, reply_to("CURV? CH1;"), paced_us}}, 500},
        {"in a silence halfway", {{0, reply_to("CURV? CH1;").substr(0, 300), paced_us}}, 2000},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.name);
        bank_copy before = copy_banks();
        unsigned long redraws = graph_redraws;
        int discards = timed_discards;
        timed_answer = c.answer;
        watch_log log = {{}, timed_clock_us / 1000 + c.stop_at_ms, -1};
        fetch_watch watch = {nullptr, stop_when_due, &log};
        EXPECT_EQ(fetch_and_draw(0, &watch), fetch_stopped);
        EXPECT_LE(log.stopped_ms - log.stop_at_ms, fetch_watch_period_ms);
        EXPECT_EQ(timed_clock_us / 1000, log.stopped_ms);  // nothing waited after it
        EXPECT_STREQ(notice_shown, "");
        EXPECT_EQ(graph_redraws, redraws);
        for (int i = 0; i < bank_count; i++) {
            EXPECT_TRUE(same_bank(*banks[i], before.bank[i])) << "bank " << i << " changed";
        }
        // The next fetch drops what is left of the stopped one's reply, then fetches.
        timed_answer = {{0, reply_to("CURV? REF1;"), paced_us}};
        EXPECT_EQ(fetch_and_draw(2, nullptr), fetch_done);
        EXPECT_EQ(timed_discards, discards + 1);
    }
}

// ---------------------------------------------------------------- a line that takes no data

// When the watch was asked, on the port's clock, and the host's looks at its events.
static std::vector<long long> asked_ms;
static int event_looks = 0;
static int (*memory_open)(const serial_line_settings *) = nullptr;
static int opens = 0;

static int note_ask(void *) {
    asked_ms.push_back(memory_serial_clock_ms);
    return 0;
}

static int stop_at_300_ms(void *) {
    asked_ms.push_back(memory_serial_clock_ms);
    return memory_serial_clock_ms >= 300;
}

// A far end that reads nothing, an adapter whose flow control is stuck: the query is handed
// over a slice at a time, the window and the stop looked at between slices, and after a
// second in all the fetch gives up, the line then opened again (which drops what of the
// query is still in the port) and the next query sent whole.
TEST_F(fetch, a_query_the_line_does_not_take_fails_in_a_second_looking_at_the_window_and_the_stop) {
    fetch_with({0, F1}, reply_to("CURV? CH1;"));
    ASSERT_EQ(chanel_1.valid, 1);
    memory_open = serial.open;
    serial.open = [](const serial_line_settings *line) {
        opens++;
        return memory_open(line);
    };
    host.wait_events = [](int) { event_looks++; };
    struct stuck_case {
        const char *name;
        int (*stop)(void *);
        fetch_outcome outcome;
        const char *notice;
        long long took_ms;  // on the port's clock
    };
    const stuck_case cases[] = {
        {"no stop", note_ask, fetch_no_line, "Not connected: the line takes no data",
         query_send_limit_ms},
        {"a stop at 300 ms", stop_at_300_ms, fetch_stopped, "", 300},
    };
    for (const stuck_case &c : cases) {
        SCOPED_TRACE(c.name);
        bank_copy before = copy_banks();
        memory_serial_clock_ms = 0;
        memory_serial_sent_count = 0;
        memory_serial_takes = 4;  // "CURV" goes, then the output queue stays full
        asked_ms.clear();
        event_looks = 0;
        fetch_watch watch = {nullptr, c.stop, nullptr};
        EXPECT_EQ(fetch_curve(0, &watch, &fetched), c.outcome);
        EXPECT_STREQ(notice_shown, c.notice);
        EXPECT_EQ(sent(), "CURV");
        EXPECT_EQ(memory_serial_clock_ms, c.took_ms);
        ASSERT_FALSE(asked_ms.empty());
        EXPECT_LE(asked_ms.front(), fetch_watch_period_ms);
        for (size_t i = 1; i < asked_ms.size(); i++) {
            EXPECT_LE(asked_ms[i] - asked_ms[i - 1], fetch_watch_period_ms);
        }
        EXPECT_GE(event_looks, int(c.took_ms / fetch_watch_period_ms));
        for (int i = 0; i < bank_count; i++) {
            EXPECT_TRUE(same_bank(*banks[i], before.bank[i])) << "bank " << i << " changed";
        }
        memory_serial_takes = -1;
        memory_serial_sent_count = 0;
        opens = 0;
        fetch_with({0, F2}, reply_to("CURV? CH2;"));
        EXPECT_EQ(opens, 1) << "the line opened again first";
        EXPECT_EQ(sent(), "CURV? CH2;");
        EXPECT_EQ(chanel_2.valid, 1);
        chanel_2.valid = 0;
    }
}

// "No reply" names the device as it was given, cut in its middle when the row is short for
// it; stderr has the whole of it and where the serial ports are listed (not from the demo,
// which lists none).
TEST_F(fetch, no_reply_names_the_device_on_the_row_and_whole_on_stderr) {
    fetch_with({0, F1}, "");
    EXPECT_STREQ(notice_shown, "No reply from oscilloscope on memory");
    EXPECT_STREQ(
        memory_said,
        "No reply from oscilloscope on memory (dsoview --list-ports shows the serial ports)");
    EXPECT_EQ(memory_said_count, 1);
    static const std::string long_path =
        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600ABCD-if00-port0-and-some-more-of-it";
    serial.device = [] { return long_path.c_str(); };
    serial.simulated = 1;
    fetch_with({0, F1}, "");
    const std::string shown = notice_shown;
    EXPECT_EQ(shown.size(), size_t(notice_width));
    EXPECT_EQ(shown.substr(0, 31), "No reply from oscilloscope on /");
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 10), long_path.substr(long_path.size() - 10));
    EXPECT_EQ(std::string(memory_said), "No reply from oscilloscope on " + long_path);
    EXPECT_EQ(memory_said_count, 2);
}

// ---------------------------------------------------------------- Esc during a fetch

static std::vector<std::string> label_rows_presented;

// F6 F1 and then, while the reply comes, "x", Esc and F3: Esc stops the fetch at once and is
// used up, its reply dropped (the next query drops what is left of it first), the bank as it
// was, "Fetch stopped" on row 41; "x" and F3 wait for the main menu. Row 43 said what Esc
// does while the fetch ran.
TEST_F(watched_fetch, esc_stops_a_single_fetch_and_the_other_keys_wait_for_the_main_menu) {
    const long long paced_us = sim_byte_time_ns / 1000;
    timed_answer = {{0, reply_to("CURV? CH1;"), paced_us}};
    label_rows_presented.clear();
    host.present = [] { label_rows_presented.push_back(screen_text(menu_label_row)); };
    type_keys({0, F1, 'x', 0x1B, 0, F3});
    talk_scope();
    EXPECT_STREQ(notice_shown, "Fetch stopped");
    EXPECT_EQ(chanel_1.valid, 0);
    // The keys are looked at a period into the reply (the byte that ends it a millisecond
    // late): the stop came then.
    EXPECT_LE(timed_clock_us / 1000, fetch_watch_period_ms + 1) << "stopped within a period";
    ASSERT_FALSE(label_rows_presented.empty());
    EXPECT_EQ(label_rows_presented.front(),
              " Fetching: Esc stops; other keys wait for the main menu                        "
              " ");
    ASSERT_EQ(queued_key_bytes(), 3);
    EXPECT_EQ(read_key_byte(), 'x');
    EXPECT_EQ(read_key_byte(), 0);
    EXPECT_EQ(read_key_byte(), F3);
    int discards = timed_discards;
    timed_answer = {{0, reply_to("CURV? REF1;"), paced_us}};
    EXPECT_EQ(fetch_and_draw(2, nullptr), fetch_done);
    EXPECT_EQ(timed_discards, discards + 1);
}

// ---------------------------------------------------------------- the progress on row 41

// Row 41 as a fetch of source shows it with full of its cells full and text from column 36.
static std::string progress_row(int source, int full, const std::string &text = "") {
    std::string row = "Fetching "s + instrument.sources[source].label + " ";
    row += std::string(size_t(full), '\xDB') + std::string(size_t(progress_cells - full), '\xB0');
    row += " " + text;
    row.resize(80, ' ');
    return row;
}

// The full cells of the bar on a notice row as read back.
static int full_cells(const std::string &row) {
    return int(std::count(row.begin() + 14, row.begin() + 34, '\xDB'));
}

TEST_F(fetch, each_cell_of_the_bar_fills_once_its_share_of_a_whole_reply_has_come) {
    for (int source = 0; source < bank_count; source++) {
        EXPECT_EQ(full_reply_bytes(source), int(reply_to(instrument.sources[source].query).size()));
    }
    struct cell_case {
        int source;
        int received;
        int full;
    };
    const cell_case cases[] = {
        {0, 0, 0},     {0, 52, 0},    {0, 53, 1},   {0, 526, 10},  {0, 1051, 19},
        {0, 1052, 20}, {0, 4000, 20}, {0, -5, 0},   {1, 1052, 20}, {2, 1052, 19},
        {2, 1053, 20}, {5, 53, 1},    {3, 999, 18},
    };
    for (const cell_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + ": " + std::to_string(c.received) + " bytes");
        show_fetch_progress(c.source, c.received, nullptr);
        EXPECT_EQ(screen_text(notice_row), progress_row(c.source, c.full));
    }
    const std::string long_text = "Repeat REF4: 12345 curves, 678 failed; last: Bad reply from";
    show_fetch_progress(5, 0, long_text.c_str());
    EXPECT_EQ(screen_text(notice_row), progress_row(5, 0, long_text.substr(0, 45)));
}

// What row 41 held at each present, and when, on the memory port's clock.
static std::vector<std::string> rows_presented;
static std::vector<long long> presented_ms;

static void present_notice_row(void) {
    rows_presented.push_back(screen_text(notice_row));
    presented_ms.push_back(memory_serial_clock_ms);
}

TEST_F(watched_fetch, a_single_fetch_shows_its_bar_while_the_reply_comes_and_then_its_outcome) {
    host.present = present_notice_row;
    const std::string ch1 = reply_to("CURV? CH1;");
    struct bar_case {
        const char *name;
        std::vector<answer_piece> answer;
        int last_full_min;   // cells full in the last frame: a whole reply's 20 are cleared at
        int last_full_max;   // once, unshown, so its last frame is the last before its end,
                             // within the 200 ms (about 4 cells) before it
        const char *notice;  // row 41 after the fetch
        int paused_full;     // cells full during a pause in the reply, -1: none
    };
    const long long paced_us = sim_byte_time_ns / 1000;
    const bar_case cases[] = {
        {"a whole reply", {{200, ch1, paced_us}}, 15, 19, "", -1},
        {"a pause after half",
         {{0, ch1.substr(0, 526), paced_us}, {3000, ch1.substr(526), paced_us}},
         15,
         19,
         "",
         10},
        {"half a reply",
         {{0, ch1.substr(0, 526), paced_us}},
         10,
         10,
         "No reply from oscilloscope on memory",
         10},
        {"silence", {}, 0, 0, "No reply from oscilloscope on memory", -1},
    };
    for (const bar_case &c : cases) {
        SCOPED_TRACE(c.name);
        timed_answer = c.answer;
        rows_presented.clear();
        presented_ms.clear();
        const long long start_ms = memory_serial_clock_ms;
        type_keys({0, F1});
        talk_scope();
        ASSERT_FALSE(rows_presented.empty());
        EXPECT_EQ(rows_presented.front(), progress_row(0, 0));  // before any byte
        const int last_full = full_cells(rows_presented.back());
        EXPECT_GE(last_full, c.last_full_min);
        EXPECT_LE(last_full, c.last_full_max);
        EXPECT_EQ(rows_presented.back(), progress_row(0, last_full));
        int partly = 0;
        for (size_t i = 1; i < rows_presented.size(); i++) {
            EXPECT_GE(full_cells(rows_presented[i]), full_cells(rows_presented[i - 1]));
            partly += full_cells(rows_presented[i]) > 0 && full_cells(rows_presented[i]) < 20;
            // Five frames a second at most, but for the one at a reply's end.
            if (i + 1 < rows_presented.size() || c.notice[0] == 0) {
                EXPECT_GE(presented_ms[i] - presented_ms[i - 1], fetch_progress_period_ms);
            }
        }
        EXPECT_EQ(partly > 0, last_full > 0) << "the bar is seen filling mid-reply";
        if (c.paused_full < 0 && last_full > 0) {
            // The empty bar and at most five steps; the fetched curve's frame is the seventh.
            EXPECT_LE(rows_presented.size(), 6u);
        }
        if (c.paused_full >= 0) {
            // The pause starts as byte 526 comes, 548 ms in, and lasts 3 s.
            bool shown = false;
            for (size_t i = 0; i < rows_presented.size(); i++) {
                long long at_ms = presented_ms[i] - start_ms;
                shown |= at_ms > 548 && at_ms < 548 + 3000 &&
                         rows_presented[i] == progress_row(0, c.paused_full);
            }
            EXPECT_TRUE(shown) << "the bytes before a pause are shown during it";
        }
        EXPECT_STREQ(notice_shown, c.notice);
        EXPECT_EQ(screen_text(notice_row, 1, 27), (c.notice + std::string(27, ' ')).substr(0, 27));
    }
}

// ---------------------------------------------------------------- the repeat

// The answers to the queries in order, one list of pieces each; silence after the last.
static std::vector<std::vector<answer_piece>> script;
static size_t script_next = 0;

static int scripted_send(unsigned char b, int timeout_ms) {
    if (b == ';') {
        timed_answer.clear();
        if (script_next < script.size()) {
            timed_answer = script[script_next];
        }
        script_next++;
    }
    return timed_send(b, timeout_ms);
}

// Stops a repeat once it has made as many fetches as the script has answers.
static int stop_after_script(void *context) {
    const repeat_run *r = static_cast<const repeat_run *>(context);
    return size_t(r->curves + r->failed) >= script.size();
}

class repeat : public watched_fetch {
protected:
    void SetUp() override {
        watched_fetch::SetUp();
        serial.send_byte = scripted_send;
        script.clear();
        script_next = 0;
        rows_presented.clear();
    }
};

TEST_F(repeat, failures_are_counted_and_the_repeat_goes_on_to_the_last_good_curve) {
    const long long paced_us = sim_byte_time_ns / 1000;
    const std::string ch1 = reply_to("CURV? CH1;");
    std::string other = ch1;
    other.replace(other.find(':') + 17, 4, "FF00");
    script = {{{0, ch1, paced_us}},
              {},
              {{0, other, paced_us}},
              {{0, "CURV CH1:0700;", paced_us}},
              {{0, ch1.substr(0, 300), paced_us}}};
    host.present = present_notice_row;
    repeat_run run = {0, stop_after_script, nullptr, 0, 0, "", false};
    run.context = &run;
    repeat_fetches(&run);
    EXPECT_EQ(run.curves, 2);
    EXPECT_EQ(run.failed, 3);
    EXPECT_STREQ(run.last_notice, "No reply from oscilloscope on memory");
    EXPECT_EQ(memory_said_count, 2) << "said on stderr once until a curve came, then again";
    EXPECT_EQ(std::string(chanel_1.reply), other);
    EXPECT_EQ(sent(), "CURV? CH1;CURV? CH1;CURV? CH1;CURV? CH1;CURV? CH1;");
    // The count as the fourth and the fifth fetch showed it beside their bars.
    auto shown = [](const std::string &text) {
        return std::any_of(rows_presented.begin(), rows_presented.end(),
                           [&](const std::string &row) { return row.substr(35) == text; });
    };
    std::string fourth = "Repeat CH 1: 2 curves, 1 failed; last: No reply from oscillosco";
    std::string fifth = "Repeat CH 1: 2 curves, 2 failed; last: Bad reply from oscillosc";
    EXPECT_TRUE(shown(fourth.substr(0, 45))) << fourth;
    EXPECT_TRUE(shown(fifth.substr(0, 45))) << fifth;
}

// Stops a repeat once the clock reaches the time in context.
static int stop_at_time(void *context) {
    return memory_serial_clock_ms >= *static_cast<const long long *>(context);
}

TEST_F(repeat, a_stop_in_the_middle_of_a_reply_drops_it_and_the_bank_keeps_its_curve) {
    const long long paced_us = sim_byte_time_ns / 1000;
    const std::string ch1 = reply_to("CURV? CH1;");
    std::string other = ch1;
    other.replace(other.find(':') + 17, 4, "FF00");
    script = {{{0, ch1, paced_us}}, {{0, other, paced_us}}, {{0, ch1, paced_us}}};
    long long stop_ms = 1100 + 500;  // halfway through the second reply
    repeat_run run = {0, stop_at_time, &stop_ms, 0, 0, "", false};
    unsigned long redraws = graph_redraws;
    repeat_fetches(&run);
    EXPECT_EQ(run.curves, 1);
    EXPECT_EQ(run.failed, 0);  // a stop is no failure
    EXPECT_LE(memory_serial_clock_ms - stop_ms, fetch_watch_period_ms);
    EXPECT_EQ(graph_redraws, redraws + 1);
    EXPECT_EQ(std::string(chanel_1.reply), ch1);
    EXPECT_STREQ(notice_shown, "");
    // The line is left as after a failed fetch: the rest of the reply is dropped first.
    int discards = timed_discards;
    EXPECT_EQ(fetch_and_draw(0, nullptr), fetch_done);
    EXPECT_EQ(timed_discards, discards + 1);
    EXPECT_EQ(std::string(chanel_1.reply), ch1);
}

// The waits a repeat made between its tries, each as long as it asked, on the clock.
static std::vector<int> waits;

static void timed_wait_events(int timeout_ms) {
    waits.push_back(timeout_ms);
    timed_clock_us += std::max(timeout_ms, 0) * 1000LL;
    memory_serial_clock_ms = timed_clock_us / 1000;
}

TEST_F(repeat, a_line_that_cannot_be_opened_is_tried_again_each_second_not_at_once) {
    static int opens = 0;
    opens = 0;
    serial.open = [](const serial_line_settings *) {
        opens++;
        return ENOENT;
    };
    serial.receive_byte = [](int) { return serial_line_gone; };
    host.wait_events = timed_wait_events;
    waits.clear();
    ASSERT_EQ(start_link(), ENOENT);
    opens = 0;
    long long stop_ms = 3500;
    repeat_run run = {0, stop_at_time, &stop_ms, 0, 0, "", false};
    repeat_fetches(&run);
    EXPECT_EQ(opens, 4);  // at 0, 1, 2 and 3 s
    EXPECT_EQ(run.failed, 4);
    EXPECT_EQ(run.curves, 0);
    EXPECT_EQ(std::string(run.last_notice).rfind("Not connected: ", 0), 0u) << run.last_notice;
    // The clock moves only in the waits: the tries are a second apart because the repeat
    // waited, in slices that let a key stop it at once, not because it spun.
    int waited_ms = 0, slices = 0;
    for (int w : waits) {
        EXPECT_GE(w, 0);
        EXPECT_LE(w, fetch_watch_period_ms);
        waited_ms += w;
        slices += w > 0;
    }
    EXPECT_EQ(waited_ms, 3500);
    EXPECT_LE(slices, 3500 / fetch_watch_period_ms + 4) << "no spin";
}

// Queues the two bytes of F1 as the clock passes the time key_at_ms: a key typed mid-repeat.
static long long key_at_ms = 0;

static void type_f1_when_due(int) {
    static const unsigned char f1[2] = {0, F1};
    if (key_at_ms >= 0 && memory_serial_clock_ms >= key_at_ms) {
        queue_key(f1, 2);
        key_at_ms = -1;
    }
}

TEST_F(repeat, f7_in_the_source_menu_repeats_the_last_source_until_a_key) {
    const long long paced_us = sim_byte_time_ns / 1000;
    const std::string ref1 = reply_to("CURV? REF1;");
    struct key_case {
        const char *name;
        bool fetched_before;              // F6 F3 first
        std::vector<unsigned char> keys;  // typed for the source menu
        long long key_at_ms;              // -1: none during the repeat
        const char *notice;               // row 41 after
        int queries;                      // sent by the repeat
    };
    const key_case cases[] = {
        {"none fetched yet",
         false,
         {0, F7},
         -1,
         "Fetch a curve first: F6 and a source key; then F6 F7 repeats it",
         0},
        {"a key typed ahead", true, {0, F7, 'x'}, -1, "Stopped after 0 curves", 0},
        {"a key typed ahead of F7 itself", true, {0, F7, 0, F2}, -1, "Stopped after 0 curves", 0},
        {"F1 typed during the third", true, {0, F7}, 2 * 1120 + 300, "Stopped after 2 curves", 3},
        {"a key during the second", true, {0, F7}, 1120 + 300, "Stopped after 1 curve", 2},
    };
    for (const key_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        script.assign(8, {{0, ref1, paced_us}});
        if (c.fetched_before) {
            type_keys({0, F3});
            talk_scope();
            ASSERT_EQ(ref_1.valid, 1);
        }
        script_next = 0;
        memory_serial_sent_count = 0;
        timed_clock_us = 0;
        memory_serial_clock_ms = 0;
        key_at_ms = c.key_at_ms;
        host.wait_events = type_f1_when_due;
        // The port looks at the host's events while it waits, as the termios port does.
        serial.receive_byte = [](int timeout_ms) {
            host.wait_events(0);
            return timed_receive(timeout_ms);
        };
        for (unsigned char k : c.keys) {
            queue_key(&k, 1);
        }
        talk_scope();
        EXPECT_STREQ(notice_shown, c.notice);
        EXPECT_EQ(queued_key_bytes(), 0) << "the key that stopped it is used up";
        EXPECT_EQ(int(script_next), c.queries);
        EXPECT_EQ(sent().find("CH2"), std::string::npos);
        EXPECT_EQ(chanel_2.valid, 0);
        if (c.fetched_before) {
            EXPECT_EQ(std::string(ref_1.reply), ref1);
        }
    }
}

// The count as it stands beside the bar, in its 45 columns: a fetch's failure cut at the
// row's end, a lasting notice (the log stopped) whole in the count's place when the two do
// not fit together.
TEST(repeat_count, the_count_names_the_source_the_curves_the_failures_and_the_last_notice) {
    struct count_case {
        int source;
        int curves;
        int failed;
        const char *last;
        bool lasting;
        const char *text;
    };
    const count_case cases[] = {
        {0, 0, 0, "", false, "Repeat CH 1: 0 curves"},
        {1, 1, 0, "", false, "Repeat CH 2: 1 curve"},
        {2, 3, 0, "Bad reply from oscilloscope", false,
         "Repeat REF1: 3 curves; last: Bad reply from o"},
        {2, 37, 2, "No reply from oscilloscope on /dev/ttyUSB0", false,
         "Repeat REF1: 37 curves, 2 failed; last: No re"},
        {5, 1, 0, "Log stopped: full", true, "Repeat REF4: 1 curve; last: Log stopped: full"},
        {5, 37, 0, "Log stopped: No space left on device", true,
         "Log stopped: No space left on device"},
        {0, 37, 2, "Log stopped: Input/output error", true, "Log stopped: Input/output error"},
        {0, 2000000000, 2000000000, "Bad reply from oscilloscope and more words to be cut", false,
         "Repeat CH 1: 2000000000 curves, 2000000000 fa"},
    };
    for (const count_case &c : cases) {
        repeat_run run = {c.source, nullptr, nullptr, c.curves, c.failed, "", c.lasting};
        std::snprintf(run.last_notice, sizeof run.last_notice, "%s", c.last);
        char text[notice_width + 1];
        repeat_count_text(&run, text);
        EXPECT_STREQ(text, c.text);
    }
}

// ---------------------------------------------------------------- the average

// A reply of CH1 with its volts byte set to volts ('7': 1.0 V) and every sample code.
static std::string ch1_reply(char volts, int code) {
    std::string r = reply_to("CURV? CH1;");
    r[r.find(':') + 2] = volts;
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", code);
    for (int k = 0; k < trace_samples; k++) {
        r.replace(r.find(':') + 17 + 2 * size_t(k), 2, pair);
    }
    return r;
}

// Stops an average once it has made as many fetches as the script has answers.
static int stop_after_script_average(void *context) {
    const average_run *r = static_cast<const average_run *>(context);
    return size_t(r->fetches) >= script.size();
}

TEST_F(repeat, an_average_folds_good_curves_counts_no_failure_and_restarts_on_new_settings) {
    const long long paced_us = sim_byte_time_ns / 1000;
    // Two curves at 1.0 V, a silence, a bad reply, then three at 0.5 V: the first of them
    // starts the average again, and the three are its mean.
    script = {{{0, ch1_reply('7', 100), paced_us}},
              {{0, ch1_reply('7', 110), paced_us}},
              {},
              {{0, "CURV CH1:0700;", paced_us}},
              {{0, ch1_reply('6', 120), paced_us}},
              {{0, ch1_reply('6', 121), paced_us}},
              {{0, ch1_reply('6', 125), paced_us}}};
    host.present = present_notice_row;
    average_run run = {};
    run.source = 0;
    run.wanted = 3;
    run.stop = stop_after_script_average;
    run.context = &run;
    ASSERT_EQ(open_log(), 0);
    average_fetches(&run);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.fetches, 7);
    EXPECT_EQ(run.failed, 2);
    EXPECT_EQ(run.curves, 3);
    EXPECT_EQ(chanel_1.average_count, 3);
    EXPECT_EQ(sample_code(&chanel_1, 0), (120 + 121 + 125) / 3.0);
    EXPECT_EQ(sample_code(&chanel_1, 511), (120 + 121 + 125) / 3.0);
    EXPECT_EQ(std::string(chanel_1.reply), ch1_reply('6', 125)) << "the last curve's reply";
    EXPECT_EQ(std::string(chanel_1.volts_verbose), " 0.5 V");
    // The counts beside the bars: the failures, the restart until the next curve.
    auto shown = [](const std::string &text) {
        return std::any_of(rows_presented.begin(), rows_presented.end(),
                           [&](const std::string &row) {
                               return row.substr(35) == (text + std::string(45, ' ')).substr(0, 45);
                           });
    };
    // (Columns 36 to 80: the reasons themselves are cut off.)
    EXPECT_TRUE(shown("Average CH 1: 1 of 3 curves"));
    EXPECT_TRUE(shown("Average CH 1: 2 of 3 curves, 1 failed; last: "));
    EXPECT_TRUE(shown("Restarted CH 1: 1 of 3 curves, 2 failed; last"));
    EXPECT_TRUE(shown("Average CH 1: 2 of 3 curves, 2 failed; last: "));
    EXPECT_STREQ(run.last_notice, "Bad reply from oscilloscope");
    // One log row, of the whole average; none for the curves folded into it.
    EXPECT_EQ(log_rows(), 1);
    const memory_file *log = memory_file_named(log_name());
    ASSERT_NE(log, nullptr);
    std::string text(reinterpret_cast<const char *>(log->bytes), size_t(log->size));
    std::string row = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_NE(row.find(",3,,,,,,,,CH1,,,,,,0\n"), std::string::npos) << row;
    EXPECT_EQ(close_log(), 0);
    // The average's mark in column 28 of its settings row, in its colour.
    EXPECT_STREQ(screen_text(first_settings_row, 28, 29), "\xF7 ");
    EXPECT_GT(count_colour(trace_colour[0], 27 * 8, 33 * 8, 28 * 8 - 1, 34 * 8 - 1), 0);
}

TEST_F(repeat, a_key_mid_reply_stops_the_average_with_the_mean_of_the_curves_before) {
    const long long paced_us = sim_byte_time_ns / 1000;
    script = {{{0, ch1_reply('7', 90), paced_us}},
              {{0, ch1_reply('7', 91), paced_us}},
              {{0, ch1_reply('7', 200), paced_us}}};
    long long stop_ms = 2 * 1100 + 500;  // halfway through the third reply
    average_run run = {};
    run.source = 0;
    run.wanted = 16;
    run.stop = stop_at_time;
    run.context = &stop_ms;
    ASSERT_EQ(open_log(), 0);
    average_fetches(&run);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.curves, 2);
    EXPECT_EQ(run.failed, 0);
    EXPECT_EQ(sample_code(&chanel_1, 100), 90.5);
    EXPECT_EQ(log_rows(), 1) << "the stopped average's one row";
    EXPECT_EQ(close_log(), 0);
}

TEST_F(repeat, f8_in_the_source_menu_averages_the_last_source_and_says_how_it_ended) {
    const long long paced_us = sim_byte_time_ns / 1000;
    struct average_case {
        const char *name;
        bool fetched_before;
        long long key_at_ms;  // -1: none
        const char *notice;
    };
    const average_case cases[] = {
        {"none fetched yet", false, -1,
         "Fetch a curve first: F6 and a source key; then F6 F8 averages it"},
        {"to the end", true, -1, "Averaged 4 curves of CH 1"},
        {"a key during the third", true, 2 * 1120 + 300, "Stopped: averaged 2 curves of CH 1"},
    };
    for (const average_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        choose_average_curves(4);
        script.assign(8, {{0, ch1_reply('7', 100), paced_us}});
        if (c.fetched_before) {
            type_keys({0, F1});
            talk_scope();
            ASSERT_EQ(chanel_1.valid, 1);
        }
        script_next = 0;
        timed_clock_us = 0;
        memory_serial_clock_ms = 0;
        key_at_ms = c.key_at_ms;
        host.wait_events = type_f1_when_due;
        serial.receive_byte = [](int timeout_ms) {
            host.wait_events(0);
            return timed_receive(timeout_ms);
        };
        type_keys({0, F8});
        talk_scope();
        EXPECT_STREQ(notice_shown, c.notice);
        EXPECT_EQ(queued_key_bytes(), 0) << "the key that stopped it is used up";
        EXPECT_EQ(chanel_1.average_count, c.fetched_before ? (c.key_at_ms < 0 ? 4 : 2) : 0);
    }
}

TEST(average_count, the_count_names_the_source_the_curves_the_failures_and_the_last_notice) {
    struct count_case {
        int source;
        bool restarted;
        int curves, wanted, failed;
        const char *last;
        const char *text;
    };
    const count_case cases[] = {
        {0, false, 7, 16, 1, "", "Average CH 1: 7 of 16 curves, 1 failed"},
        {0, false, 0, 16, 0, "", "Average CH 1: 0 of 16 curves"},
        {2, true, 1, 16, 2, "", "Restarted REF1: 1 of 16 curves, 2 failed"},
        {5, false, 4096, 4096, 999, "", "Average REF4: 4096 of 4096 curves, 999 failed"},
        {1, false, 3, 4, 1, "No reply from oscilloscope and more words to be cut",
         "Average CH 2: 3 of 4 curves, 1 failed; last: No reply from oscilloscope and more"},
    };
    for (const count_case &c : cases) {
        average_run run = {};
        run.source = c.source;
        run.restarted = c.restarted;
        run.curves = c.curves;
        run.wanted = c.wanted;
        run.failed = c.failed;
        std::snprintf(run.last_notice, sizeof run.last_notice, "%s", c.last);
        char text[notice_width + 1];
        average_count_text(&run, text);
        EXPECT_STREQ(text, c.text);
        if (c.last[0] == 0) {
            EXPECT_LE(std::strlen(text), 45u) << "columns 36 to 80";
        }
    }
}
