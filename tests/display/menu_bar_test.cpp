// The menu bar on the bottom two rows and the notice row above it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/display.h"
#include "platform/platform.h"
#include "test_support.h"

static const char key_names[] =
    " F1       F2      F3      F4      F5     F6       F7      F8      F9      F10";
static const char main_labels[] =
    " Grid    Print   Load    Save   Comment  Scope  Cursors  Erase   Measure  EXIT ";
static const char source_labels[] =
    " CH 1      CH 2    REF1    REF2    REF3    REF4  Repeat  Average         RETURN";
static const char cursor_labels[] =
    " Left    Right   Both     <-      ->    <<-      ->>                     RETURN";
static const char measure_labels[] =
    " Levels  Timing  Gate     Log    Stats   Sine    Pair   Spectrum  XY     RETURN";

class shell : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_F(shell, menu_bar_prints_the_exact_texts_and_covers_the_menu_before) {
    struct menu_case {
        short menu;
        const char *labels;
    };
    const menu_case cases[] = {{1, main_labels},
                               {2, source_labels},
                               {3, cursor_labels},
                               {6, measure_labels},
                               {1, main_labels}};
    for (const menu_case &c : cases) {
        fun_key_menu(c.menu);
        EXPECT_STREQ(screen_text(42, 1, 77), key_names) << c.menu;
        EXPECT_STREQ(screen_text(43, 1, 79), c.labels) << c.menu;
        EXPECT_STREQ(screen_text(43, 80, 80), " ");  // column 80 is never written
    }
    EXPECT_EQ(std::strlen(main_labels), 79u);
    EXPECT_EQ(std::strlen(key_names), 77u);
}

TEST_F(shell, an_unknown_menu_number_leaves_the_label_line_standing) {
    fun_key_menu(2);
    fun_key_menu(7);
    EXPECT_STREQ(screen_text(43, 1, 79), source_labels);
    EXPECT_STREQ(screen_text(42, 1, 77), key_names);
}

TEST_F(shell, notices_cover_older_ones_and_clear) {
    show_notice("Bad reply from oscilloscope");
    EXPECT_STREQ(screen_text(41, 1, 27), "Bad reply from oscilloscope");
    EXPECT_STREQ(notice_shown, "Bad reply from oscilloscope");
    show_notice("Printer not ready");
    EXPECT_STREQ(screen_text(41, 1, 27), "Printer not ready          ");
    EXPECT_STREQ(notice_shown, "Printer not ready");
    show_notice("");
    EXPECT_EQ(count_colour(default_text_colour, 0, 320, screen_width - 1, 327), 0);
    EXPECT_STREQ(notice_shown, "");
    // A notice covers the whole row: a long one, then a short one, leaves nothing of the
    // long one standing; a text longer than the row is cut to it, on the screen and in
    // the record alike.
    const std::string long_text(90, 'x');
    show_notice(long_text.c_str());
    EXPECT_STREQ(screen_text(41, 1, 80), std::string(80, 'x').c_str());
    EXPECT_EQ(std::string(notice_shown), std::string(80, 'x'));
    EXPECT_EQ(count_colour(0, 0, 328, screen_width - 1, 335), screen_width * 8)
        << "row 42 untouched";
    show_notice("Printer not ready");
    EXPECT_STREQ(screen_text(41, 1, 80),
                 (std::string("Printer not ready") + std::string(63, ' ')).c_str());
}

// ---------------------------------------------------------------- menus as records

// What the test menu's keys did, in order: "k<value>" for a key, "b<bank>" for a bank key,
// "." for after_key.
static std::string acted;

static void note_key(const menu_key *key) {
    acted += 'k';
    acted += char('0' + key->value);
}

static void note_bank(int bank) {
    acted += 'b';
    acted += char('0' + bank);
}

static void note_after(void) {
    acted += ".";
}

static const menu_key test_keys[] = {
    {0x41, note_key, 7, 0},  // F7
    {0x3B, note_key, 9, 0},  // F1: a key of the menu's own comes before the bank key
    {0x44, nullptr, 0, 0},   // F10 leaves
};

TEST_F(shell, a_menu_record_runs_its_keys_its_bank_keys_and_its_refresh) {
    menu m = {.number = menu_source,
              .keys = test_keys,
              .key_count = 3,
              .read_key = read_function_key,
              .repeats = 1,
              .bar_every_key = 0,
              .after_key = note_after,
              .bank_act = note_bank};
    struct record_case {
        const char *name;
        signed char repeats;
        std::initializer_list<unsigned char> keys;
        const char *acted;
        int left;  // key bytes still queued after it
    };
    const record_case cases[] = {
        // Plain keys and both bytes of an 0xE0 key are passed over: only the byte after a 0
        // counts.
        {"one key", 0, {'a', 0xE0, 0x48, 0, F3, 0, F1}, "b2.", 2},
        {"one key, not the menu's", 0, {0, F9, 0, F1}, ".", 2},
        {"until F10", 1, {0, F7, 'x', 0, F1, 0, F6, 0, F10, 0, F2}, "k7.k9.b5.", 2},
    };
    for (const record_case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_key_queue();
        acted.clear();
        m.repeats = c.repeats;
        type_keys(c.keys);
        run_menu(&m);
        EXPECT_EQ(acted, c.acted);
        EXPECT_EQ(queued_key_bytes(), c.left);
        EXPECT_STREQ(screen_text(43, 1, 79), source_labels);
    }
}
