// The curve fetch over the memory serial port, whose instrument answers once the
// query's closing ";" has gone out.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/display.h"
#include "link/link.h"
#include "platform/memory.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

using namespace std::string_literals;

// ---------------------------------------------------------------- the instrument

static std::string next_answer;             // what the instrument says to the next query
static void (*memory_send)(unsigned char);  // the memory port's own send

static void answering_send(unsigned char b) {
    memory_send(b);
    if (b == ';') {
        memory_serial_reply((const unsigned char *)next_answer.data(), int(next_answer.size()));
    }
}

static std::string reply_to(const char *query) {
    unsigned char out[sim_reply_max];
    int n = sim_reply(query, out, sizeof out);
    return std::string((const char *)out, size_t(n));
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
    {"silent", "", "No reply from oscilloscope"},
    {"stops before the end", reply_to("CURV? CH1;").substr(0, 600), "No reply from oscilloscope"},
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

TEST_F(fetch, a_late_reply_to_another_source_is_passed_over) {
    struct late_case {
        const char *name;
        std::string answer;     // what comes in after "CURV? CH2;"
        signed char ch2_valid;  // whether chanel_2 then holds CH2's curve
        const char *notice;
    };
    const late_case cases[] = {
        {"CH1's late reply, then CH2's", reply_to("CURV? CH1;") + reply_to("CURV? CH2;"), 1, ""},
        {"two late replies, then CH2's",
         reply_to("CURV? REF1;") + reply_to("CURV? CH1;") + reply_to("CURV? CH2;"), 1, ""},
        {"CH1's late reply alone", reply_to("CURV? CH1;"), 0, "No reply from oscilloscope"},
        {"three late replies",
         reply_to("CURV? REF1;") + reply_to("CURV? REF2;") + reply_to("CURV? CH1;") +
             reply_to("CURV? CH2;"),
         0, "Bad reply from oscilloscope"},
    };
    for (const late_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_for_test();
        memory_send = serial.send_byte;
        serial.send_byte = answering_send;
        fetch_with({0, F2}, c.answer);
        EXPECT_EQ(chanel_2.valid, c.ch2_valid);
        if (c.ch2_valid) {
            EXPECT_STREQ(chanel_2.seconds_verbose, "20  uS");
            std::string samples = reply_to("CURV? CH2;").substr(9 + 16);
            EXPECT_EQ(std::string(chanel_2.wave_data, samples.size()), samples);
        }
        for (waveform *bank : {&chanel_1, &ref_1, &ref_2}) {
            EXPECT_EQ(bank->valid, 0);
        }
        EXPECT_STREQ(screen_text(notice_row, 1, 27),
                     (c.notice + std::string(27 - std::strlen(c.notice), ' ')).c_str());
    }
}

TEST_F(fetch, a_reply_without_a_source_name_is_taken_as_it_comes) {
    std::string plain = reply_to("CURV? REF2;");
    plain = plain.substr(plain.find(':'));  // an instrument that sends no header
    fetch_with({0, F4}, "x" + plain);
    EXPECT_EQ(ref_2.valid, 1);
    EXPECT_STREQ(ref_2.seconds_verbose, "50  mS");
}
