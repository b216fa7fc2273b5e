// The curve reply decoder: one table of good replies checked against the whole record,
// one table of broken replies that must leave the bank exactly as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "instrument/instrument.h"
#include "link/link.h"
#include "store/store.h"
#include "test_support.h"

// ---------------------------------------------------------------- building replies

// A well-formed curve reply, as the serial line leaves it in buffer: prefix, ":",
// 16 settings bytes, the sample block, ";", NUL.
//   settings  16 hexadecimal digits, the low four bits of settings bytes 0 to 15
//   high      16 hexadecimal digits, their high four bits (4 keeps every byte a letter,
//             clear of ":" and ";")
//   samples   the number of characters before the ";", the two checksum digits included
// The sample characters are hexadecimal pairs of a ramp 0, 7, 14, ...
static std::string curve_reply(const char *settings, int samples, const char *prefix = "CURV",
                               const char *high = "4444444444444444") {
    std::string reply = std::string(prefix) + ":";
    for (int n = 0; n < 16; n++) {
        auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        reply += char(digit(high[n]) << 4 | digit(settings[n]));
    }
    static const char hex[] = "0123456789ABCDEF";
    for (int k = 0; k < samples; k++) {
        int value = (7 * (k / 2)) & 0xFF;
        reply += hex[k % 2 == 0 ? value >> 4 : value & 0x0F];
    }
    return reply + ";";
}

// Puts reply into buffer as the serial line does: from index 0, closed by a NUL.
static void put_in_buffer(const std::string &reply) {
    ASSERT_LT(reply.size(), size_t(buffer_size));
    std::memcpy(buffer, reply.c_str(), reply.size() + 1);
}

// ---------------------------------------------------------------- records

static void set_text(char *field, size_t size, const char *text) {
    // NULs after the text, as a whole table row brings them.
    std::memset(field, 0, size);
    std::memcpy(field, text, std::strlen(text) < size ? std::strlen(text) : size - 1);
}
#define SET_TEXT(field, text) set_text(field, sizeof field, text)

// A bank that already holds a curve, every field unlike what an all-zero reply gives.
static void fill_bank(waveform &w) {
    std::memset(&w, 0, sizeof w);
    w.valid = 1;
    w.inv = 8;
    w.var = 4;
    SET_TEXT(w.cplg, "OFF");
    SET_TEXT(w.volts_verbose, " 2.0 V");
    w.volts_number = 2.0f;
    w.readout = 8;
    w.xy = 4;
    w.x10mag = 2;
    SET_TEXT(w.seconds_verbose, "1.0 mS");
    w.seconds_number = 0.001f;
    SET_TEXT(w.trig_position, "PRE ");
    w.slope = 2;
    SET_TEXT(w.trig_source, "EXT ");
    SET_TEXT(w.trig_mode, "SSEQ  ");
    w.time_out = 8;
    w.chan_sel = 4;
    w.recalled = 2;
    w.valid_store = 1;
    SET_TEXT(w.acq_mode, "AVG ");
    w.store_mode = 2;
    w.auto_trig = 1;
    std::memset(w.wave_data, 'E', sizeof w.wave_data);
}

// What a reply with every settings nibble 0 leaves in before, with the block of
// `samples` characters and its ";" at the front of wave_data.
static waveform all_zero_settings(const waveform &before, const char *block, int samples) {
    waveform w = before;
    w.valid = 1;
    w.inv = w.var = 0;
    SET_TEXT(w.cplg, " DC");
    SET_TEXT(w.volts_verbose, "  5 mV");
    w.volts_number = 0.005f;
    w.readout = w.xy = w.x10mag = 0;
    SET_TEXT(w.seconds_verbose, "50  nS");
    w.seconds_number = 0.00000005f;
    SET_TEXT(w.trig_position, "POST");
    w.slope = 0;
    SET_TEXT(w.trig_source, "VERT");
    SET_TEXT(w.trig_mode, "NORM  ");
    w.time_out = w.chan_sel = w.recalled = w.valid_store = 0;
    SET_TEXT(w.acq_mode, "NORM");
    w.store_mode = w.auto_trig = 0;
    std::memcpy(w.wave_data, block, size_t(samples) + 1);
    return w;
}

// Field by field, so that a failure names the field; then the whole record.
static void expect_record(const waveform &got, const waveform &want) {
    EXPECT_EQ(got.valid, want.valid);
    EXPECT_EQ(got.inv, want.inv);
    EXPECT_EQ(got.var, want.var);
    EXPECT_STREQ(got.cplg, want.cplg);
    EXPECT_STREQ(got.volts_verbose, want.volts_verbose);
    EXPECT_EQ(got.volts_number, want.volts_number);
    EXPECT_EQ(got.readout, want.readout);
    EXPECT_EQ(got.xy, want.xy);
    EXPECT_EQ(got.x10mag, want.x10mag);
    EXPECT_STREQ(got.seconds_verbose, want.seconds_verbose);
    EXPECT_EQ(got.seconds_number, want.seconds_number);
    EXPECT_STREQ(got.trig_position, want.trig_position);
    EXPECT_EQ(got.slope, want.slope);
    EXPECT_STREQ(got.trig_source, want.trig_source);
    EXPECT_STREQ(got.trig_mode, want.trig_mode);
    EXPECT_EQ(got.time_out, want.time_out);
    EXPECT_EQ(got.chan_sel, want.chan_sel);
    EXPECT_EQ(got.recalled, want.recalled);
    EXPECT_EQ(got.valid_store, want.valid_store);
    EXPECT_STREQ(got.acq_mode, want.acq_mode);
    EXPECT_EQ(got.store_mode, want.store_mode);
    EXPECT_EQ(got.auto_trig, want.auto_trig);
    EXPECT_EQ(std::memcmp(got.wave_data, want.wave_data, sizeof got.wave_data), 0) << "wave_data";
    EXPECT_EQ(got.sample_count, want.sample_count);
    EXPECT_STREQ(got.reply, want.reply);
    EXPECT_EQ(std::memcmp(got.sample_value, want.sample_value, sizeof got.sample_value), 0)
        << "sample_value";
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "whole record";
}

// ---------------------------------------------------------------- good replies

// The worked example: bytes 0 and 1 read 9 and 7, bytes 6 to 9 read 6, A, 5 and E.
static void worked_example(waveform &w, const waveform &) {
    w.inv = 8;
    SET_TEXT(w.cplg, " AC");
    SET_TEXT(w.volts_verbose, " 1.0 V");
    w.volts_number = 1.0f;
    SET_TEXT(w.trig_position, "MID ");
    w.slope = 2;
    SET_TEXT(w.trig_source, "CH 1");
    SET_TEXT(w.trig_mode, "AUTO BL");
    w.chan_sel = 4;
    w.valid_store = 1;
    SET_TEXT(w.acq_mode, "C ENV");
    w.store_mode = 2;
}

struct good_case {
    const char *name;
    waveform *bank;
    bool filled_before;  // the bank holds a curve (fill_bank) before the decode
    const char *prefix;
    const char *settings;
    const char *high;
    int samples;
    void (*want)(waveform &w, const waveform &before);  // changes from all_zero_settings
};

// Names the case in test output instead of dumping its bytes.
static void PrintTo(const good_case &c, std::ostream *os) {
    *os << c.name;
}

constexpr const char *plain = "4444444444444444";

static const good_case good_cases[] = {
    {"worked_example_into_chanel_1", &chanel_1, false, "CURV", "9700006A5E000000", plain, 1026,
     worked_example},
    {"worked_example_into_ref_3_reads_as_chanel_1", &ref_3, false, "CURV", "9700006A5E000000", plain,
     1026, worked_example},
    {"worked_example_overwrites_a_filled_ref_4", &ref_4, true, "CURV", "9700006A5E000000", plain,
     1026, worked_example},
    {"text_before_the_frame_mark_is_not_examined", &ref_1, false, "CURV CH1 xyz",
     "9700006A5E000000", plain, 1026, worked_example},
    // If the ":" at index 0 counted, every settings byte would slip by one.
    {"colon_at_index_0_is_not_the_frame_mark", &chanel_1, false, ":", "9700006A5E000000", plain,
     1026, worked_example},
    {"bits_7_to_4_are_ignored", &chanel_1, false, "CURV", "9700006A5E000000", "F8357F3F5484FFFF", 1026,
     worked_example},
    {"bytes_30_40_50_70_all_decode_as_zero", &ref_2, true, "CURV", "0000000000000000",
     "3457345734573457", 1026, [](waveform &, const waveform &) {}},

    // One reply, two banks: chanel_1 reads bytes 0 and 1, chanel_2 bytes 3 and 4, and
    // byte 4 is also both banks' time base (3: "0.5 uS").
    {"same_reply_into_chanel_1", &chanel_1, false, "CURV", "9706300000000000", plain, 8,
     [](waveform &w, const waveform &) {
         w.inv = 8;
         SET_TEXT(w.cplg, " AC");
         SET_TEXT(w.volts_verbose, " 1.0 V");
         w.volts_number = 1.0f;
         SET_TEXT(w.seconds_verbose, "0.5 uS");
         w.seconds_number = 0.0000005f;
     }},
    {"same_reply_into_chanel_2", &chanel_2, false, "CURV", "9706300000000000", plain, 8,
     [](waveform &w, const waveform &) {
         w.var = 4;
         SET_TEXT(w.cplg, "GND");
         SET_TEXT(w.volts_verbose, " 50 mV");
         w.volts_number = 0.05f;
         SET_TEXT(w.seconds_verbose, "0.5 uS");
         w.seconds_number = 0.0000005f;
     }},
    {"chanel_2_ignores_bytes_0_to_2", &chanel_2, false, "CURV", "FFF0000000000000", plain, 8,
     [](waveform &, const waveform &) {}},
    {"chanel_1_ignores_bytes_2_and_3", &chanel_1, false, "CURV", "00FF000000000000", plain, 8,
     [](waveform &, const waveform &) {}},
    {"bytes_10_to_15_are_not_examined", &chanel_1, false, "CURV", "0000000000FFFFFF", plain, 8,
     [](waveform &, const waveform &) {}},

    // Coupling, trigger source and acquisition mode have a row for every index.
    {"coupling_1", &chanel_1, false, "CURV", "1000000000000000", plain, 8,
     [](waveform &w, const waveform &) { SET_TEXT(w.cplg, " AC"); }},
    {"coupling_2", &chanel_1, false, "CURV", "2000000000000000", plain, 8,
     [](waveform &w, const waveform &) { SET_TEXT(w.cplg, "GND"); }},
    {"coupling_3", &chanel_1, false, "CURV", "3000000000000000", plain, 8,
     [](waveform &w, const waveform &) { SET_TEXT(w.cplg, "OFF"); }},
    {"trigger_source_1", &chanel_1, false, "CURV", "0000000800000000", plain, 8,
     [](waveform &w, const waveform &) { SET_TEXT(w.trig_source, "CH 1"); }},
    {"trigger_source_2", &chanel_1, false, "CURV", "0000001000000000", plain, 8,
     [](waveform &w, const waveform &) { SET_TEXT(w.trig_source, "CH 2"); }},
    {"trigger_source_3", &chanel_1, false, "CURV", "0000001800000000", plain, 8,
     [](waveform &w, const waveform &) { SET_TEXT(w.trig_source, "EXT "); }},
    {"acquisition_1", &chanel_1, false, "CURV", "0000000004000000", plain, 8,
     [](waveform &w, const waveform &) { SET_TEXT(w.acq_mode, "ENV "); }},
    {"acquisition_2", &chanel_1, false, "CURV", "0000000008000000", plain, 8,
     [](waveform &w, const waveform &) { SET_TEXT(w.acq_mode, "AVG "); }},
    {"acquisition_3_with_auto_trig", &chanel_1, false, "CURV", "000000000D000000", plain, 8,
     [](waveform &w, const waveform &) {
         SET_TEXT(w.acq_mode, "C ENV");
         w.auto_trig = 1;
     }},
    {"byte_9_all_set", &chanel_1, false, "CURV", "000000000F000000", plain, 8,
     [](waveform &w, const waveform &) {
         SET_TEXT(w.acq_mode, "C ENV");
         w.store_mode = 2;
         w.auto_trig = 1;
     }},
    {"byte_8_store_flags_all_set", &chanel_1, false, "CURV", "00000000F0000000", plain, 8,
     [](waveform &w, const waveform &) {
         w.time_out = 8;
         w.chan_sel = 4;
         w.recalled = 2;
         w.valid_store = 1;
     }},
    {"trigger_mode_3_position_2", &chanel_1, false, "CURV", "0000008300000000", plain, 8,
     [](waveform &w, const waveform &) {
         SET_TEXT(w.trig_position, "PRE ");
         SET_TEXT(w.trig_mode, "SSEQ  ");
     }},
    {"trigger_mode_1", &chanel_1, false, "CURV", "0000000100000000", plain, 8,
     [](waveform &w, const waveform &) { SET_TEXT(w.trig_mode, "AUTO LVL"); }},

    // Time base: bits 3 to 0 from byte 4, bit 4 from bit 0 of byte 5.
    {"time_base_0", &ref_1, true, "CURV", "0000000000000000", plain, 8,
     [](waveform &, const waveform &) {}},
    {"time_base_26_with_byte_5_flags", &ref_1, false, "CURV", "0000AF0000000000", plain, 8,
     [](waveform &w, const waveform &) {
         w.readout = 8;
         w.xy = 4;
         w.x10mag = 2;
         SET_TEXT(w.seconds_verbose, "20   S");
         w.seconds_number = 20.0f;
     }},
    {"time_base_16", &ref_1, false, "CURV", "0000010000000000", plain, 8,
     [](waveform &w, const waveform &) {
         SET_TEXT(w.seconds_verbose, "10  mS");
         w.seconds_number = 0.01f;
     }},
    {"volts_12_time_base_15", &ref_1, false, "CURV", "0C00F00000000000", plain, 8,
     [](waveform &w, const waveform &) {
         SET_TEXT(w.volts_verbose, " 50  V");
         w.volts_number = 50.0f;
         SET_TEXT(w.seconds_verbose, "5.0 mS");
         w.seconds_number = 0.005f;
     }},

    // Indices without a row keep what the bank held: the earlier curve's values, or
    // the empty text and 0 on a first decode.
    {"time_base_27_keeps_earlier", &ref_1, true, "CURV", "0000B10000000000", plain, 8,
     [](waveform &w, const waveform &before) {
         SET_TEXT(w.seconds_verbose, before.seconds_verbose);
         w.seconds_number = before.seconds_number;
     }},
    {"time_base_31_stays_empty", &ref_1, false, "CURV", "0000F10000000000", plain, 8,
     [](waveform &w, const waveform &) {
         SET_TEXT(w.seconds_verbose, "");
         w.seconds_number = 0;
     }},
    {"volts_13_keeps_earlier", &chanel_1, true, "CURV", "0D00000000000000", plain, 8,
     [](waveform &w, const waveform &before) {
         SET_TEXT(w.volts_verbose, before.volts_verbose);
         w.volts_number = before.volts_number;
     }},
    {"volts_15_stays_empty", &chanel_1, false, "CURV", "0F00000000000000", plain, 8,
     [](waveform &w, const waveform &) {
         SET_TEXT(w.volts_verbose, "");
         w.volts_number = 0;
     }},
    {"chanel_2_volts_14_stays_empty", &chanel_2, false, "CURV", "0000E00000000000", plain, 8,
     [](waveform &w, const waveform &) {
         SET_TEXT(w.volts_verbose, "");
         w.volts_number = 0;
         SET_TEXT(w.seconds_verbose, "2.0 mS");
         w.seconds_number = 0.002f;
     }},
    {"trigger_position_3_and_mode_4_keep_earlier", &chanel_1, true, "CURV", "000000C400000000",
     plain, 8,
     [](waveform &w, const waveform &before) {
         SET_TEXT(w.trig_position, before.trig_position);
         SET_TEXT(w.trig_mode, before.trig_mode);
     }},
    {"trigger_position_3_and_mode_7_stay_empty", &chanel_1, false, "CURV", "000000C700000000",
     plain, 8,
     [](waveform &w, const waveform &) {
         SET_TEXT(w.trig_position, "");
         SET_TEXT(w.trig_mode, "");
     }},

    // The sample block goes in as it came, through its ";", and nothing after it; its last
    // two digits are the checksum, never a sample.
    {"checksum_alone_keeps_earlier_samples_after_the_semicolon", &chanel_1, true, "CURV",
     "0000000000000000", plain, 2, [](waveform &, const waveform &) {}},
    {"two_samples_and_the_checksum", &chanel_1, true, "CURV", "0000000000000000", plain, 6,
     [](waveform &, const waveform &) {}},
    {"odd_sample_block", &chanel_1, true, "CURV", "0000000000000000", plain, 7,
     [](waveform &, const waveform &) {}},
    {"sample_block_of_512_samples_and_the_checksum", &chanel_1, true, "CURV", "0000000000000000", plain, 1026,
     [](waveform &, const waveform &) {}},
    {"sample_block_of_1499_characters_fills_wave_data", &chanel_2, true, "CURV", "0000000000000000",
     plain, 1499, [](waveform &, const waveform &) {}},
};

class good_reply : public ::testing::TestWithParam<good_case> {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_P(good_reply, decodes_into_every_field) {
    const good_case &c = GetParam();
    if (c.filled_before) {
        fill_bank(*c.bank);
    }
    const waveform before = *c.bank;
    const std::string reply = curve_reply(c.settings, c.samples, c.prefix, c.high);
    put_in_buffer(reply);
    const char *block = buffer + std::strlen(c.prefix) + 1 + 16;

    waveform want = all_zero_settings(before, block, c.samples);
    c.want(want, before);
    // The whole pairs before the checksum's two digits: a lone digit before it is no sample.
    want.sample_count = short((c.samples - 2) / 2);
    // Each whole sample's value, as its two digits read.
    for (int k = 0; k < want.sample_count; k++) {
        want.sample_value[k] = (unsigned char)hex_to_int(&want.wave_data[2 * k]);
    }
    std::memcpy(want.reply, reply.c_str(), reply.size() + 1);  // the reply kept as it came

    EXPECT_EQ(decode_scope(c.bank), 1);
    expect_record(*c.bank, want);
    EXPECT_EQ(c.bank->wave_data[c.samples], ';');
    EXPECT_EQ(std::memcmp(buffer, reply.c_str(), reply.size() + 1), 0) << "buffer is only read";
    for (waveform *other : banks) {
        if (other != c.bank) {
            EXPECT_EQ(other->valid, 0) << "only destin is written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(decoder, good_reply, ::testing::ValuesIn(good_cases),
                         [](const ::testing::TestParamInfo<good_case> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- broken replies

struct broken_case {
    const char *name;
    void (*put)(void);  // leaves the broken reply in buffer
};

static void PrintTo(const broken_case &c, std::ostream *os) {
    *os << c.name;
}

static const broken_case broken_cases[] = {
    {"no_colon", [] { put_in_buffer(curve_reply("9700006A5E000000", 1024).erase(4, 1)); }},
    {"colon_only_at_index_0", [] { put_in_buffer(curve_reply("9700006A5E000000", 1024, "")); }},
    {"fifteen_settings_bytes_then_semicolon",
     [] { put_in_buffer(curve_reply("9700006A5E000000", 0, "x").erase(2 + 15, 1)); }},
    {"semicolon_among_settings_bytes",
     [] {
         put_in_buffer(curve_reply("9700006A5E000000", 1024, "x"));
         buffer[2 + 3] = ';';  // the good reply's own ";" still closes it further on
     }},
    {"nul_among_settings_bytes",
     [] {
         put_in_buffer(curve_reply("9700006A5E000000", 1024, "x"));
         buffer[2 + 5] = 0;  // the rest of the good reply still stands after it
     }},
    {"colon_after_the_nul_does_not_count",
     [] {
         put_in_buffer(curve_reply("9700006A5E000000", 1024, "xy"));
         buffer[1] = 0;
     }},
    {"no_semicolon_in_1999_bytes",
     [] {
         std::string reply = curve_reply("9700006A5E000000", 1999 - 19, "x");
         reply.pop_back();
         reply += "0";
         ASSERT_EQ(reply.size(), 1999u);
         put_in_buffer(reply);
     }},
    {"no_nul_in_the_whole_buffer",
     [] {
         std::memset(buffer, '8', sizeof buffer);
         buffer[1] = ':';
     }},
    {"no_nul_and_semicolon_at_the_last_byte",
     [] {
         std::memset(buffer, '8', sizeof buffer);
         buffer[1] = ':';
         buffer[buffer_size - 1] = ';';  // block of 1981 characters: too long anyway
     }},
    {"empty_sample_block", [] { put_in_buffer(curve_reply("9700006A5E000000", 0)); }},
    {"one_digit_holds_no_checksum", [] { put_in_buffer(curve_reply("9700006A5E000000", 1)); }},
    {"sample_block_of_1500_characters",
     [] { put_in_buffer(curve_reply("9700006A5E000000", 1500)); }},
    {"sample_block_of_1980_characters",
     [] { put_in_buffer(curve_reply("9700006A5E000000", 1980, "x")); }},
};

class broken_reply : public ::testing::TestWithParam<broken_case> {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_P(broken_reply, leaves_a_filled_and_an_empty_bank_as_they_were) {
    fill_bank(chanel_1);
    for (waveform *bank : {&chanel_1, &chanel_2, &ref_2}) {
        GetParam().put();
        char reply[buffer_size];
        std::memcpy(reply, buffer, sizeof reply);
        const waveform before = *bank;

        EXPECT_EQ(decode_scope(bank), 0);
        EXPECT_EQ(std::memcmp(bank, &before, sizeof before), 0) << "bank changed";
        EXPECT_EQ(std::memcmp(buffer, reply, sizeof reply), 0) << "buffer is only read";
    }
    EXPECT_EQ(chanel_1.valid, 1);
    EXPECT_EQ(ref_2.valid, 0);
}

INSTANTIATE_TEST_SUITE_P(decoder, broken_reply, ::testing::ValuesIn(broken_cases),
                         [](const ::testing::TestParamInfo<broken_case> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- the bank a reply is for

// A reply decoded into a scratch record for a bank reads exactly as decoded into that bank
// (chanel_2's channel bytes 3 and 4 among them), from the text given, whatever buffer holds;
// only the scratch record is written.
TEST(decoder, a_reply_decoded_for_a_bank_into_another_record_reads_as_into_the_bank) {
    reset_for_test();
    const std::string reply = curve_reply("9712346A5E000000", 1024);
    for (waveform *bank : banks) {
        SCOPED_TRACE(bank - &chanel_1);
        fill_bank(*bank);
        waveform scratch = *bank;
        const waveform before = *bank;
        put_in_buffer(curve_reply("0000000000000000", 16));
        ASSERT_EQ(decode_reply(reply.c_str(), bank_index(bank), &scratch), 1);
        EXPECT_EQ(std::memcmp(bank, &before, sizeof before), 0) << "the bank is not written";
        put_in_buffer(reply);
        ASSERT_EQ(decode_scope(bank), 1);
        EXPECT_EQ(std::memcmp(&scratch, bank, sizeof scratch), 0);
    }
    EXPECT_STREQ(chanel_2.volts_verbose, " 50 mV") << "from byte 4 (3), not byte 1 (7)";
    EXPECT_STREQ(chanel_1.volts_verbose, " 1.0 V");
}

// Each index the settings bytes can carry names its scale row, or none; a row's exact
// decimal is the number the readout computes with.
TEST(decoder, every_volts_and_time_base_index_names_its_scale_row_or_none) {
    reset_for_test();
    static const char hex[] = "0123456789ABCDEF";
    for (int index = 0; index < 32; index++) {
        SCOPED_TRACE(index);
        char settings[] = "0000000000000000";
        settings[1] = hex[index & 0x0F];  // volts: bits 3-0 only
        settings[4] = hex[index & 0x0F];  // time base: bits 3-0 here, bit 4 in byte 5
        settings[5] = hex[index >> 4];
        std::memset(&ref_1, 0, sizeof ref_1);
        put_in_buffer(curve_reply(settings, 16));
        ASSERT_EQ(decode_scope(&ref_1), 1);
        int volts = index & 0x0F;
        EXPECT_EQ(volts_row_of(&ref_1), volts < volts_rows ? volts : -1);
        EXPECT_EQ(seconds_row_of(&ref_1), index < seconds_rows ? index : -1);
        if (volts < volts_rows) {
            EXPECT_EQ(float(volts_table[volts].exact), ref_1.volts_number);
        }
        if (index < seconds_rows) {
            EXPECT_EQ(float(seconds_table[index].exact), ref_1.seconds_number);
            EXPECT_STREQ(ref_1.seconds_verbose, seconds_table[index].verbose);
        }
    }
}
