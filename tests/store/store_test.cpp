// The sample conversion and the banks as start-up leaves them.

#include <gtest/gtest.h>

#include "store/store.h"
#include "test_support.h"

struct hex_case {
    const char pair[3];
    short value;
};

TEST(hex_to_int, follows_the_digit_rule_for_every_kind_of_character) {
    const hex_case cases[] = {
        {"00", 0},    {"7F", 127},  {"80", 128},  {"9A", 154}, {"FF", 255},
        {"ff", 255},  {"Ff", 255},  {"aB", 171},  {"G0", 0},   {"g0", 0},
        {":0", 48},   {";;", 68},   {"  ", 0},    {"0:", 3},
    };
    for (const hex_case &c : cases) {
        EXPECT_EQ(hex_to_int(c.pair), c.value) << c.pair;
    }
    const char nuls[2] = {0, 0};
    EXPECT_EQ(hex_to_int(nuls), 0);
}

TEST(hex_to_int, gives_0_to_255_for_every_pair_of_bytes) {
    for (int hi = 0; hi < 256; hi++) {
        for (int lo = 0; lo < 256; lo++) {
            const char pair[2] = {char(hi), char(lo)};
            short v = hex_to_int(pair);
            ASSERT_GE(v, 0);
            ASSERT_LE(v, 255);
        }
    }
    // Bytes from 0x80 count as negative and keep their low four bits.
    const char high[2] = {char(0xC5), char(0xFA)};
    EXPECT_EQ(hex_to_int(high), 16 * 5 + 10);
}

TEST(banks, start_empty_in_bank_order) {
    reset_for_test();
    waveform *const order[] = {&chanel_1, &chanel_2, &ref_1, &ref_2, &ref_3, &ref_4};
    for (int i = 0; i < bank_count; i++) {
        EXPECT_EQ(banks[i], order[i]);
        EXPECT_EQ(banks[i]->valid, 0);
        EXPECT_STREQ(banks[i]->volts_verbose, "");
        EXPECT_EQ(banks[i]->wave_data[0], 0);
    }
}
