// The cursor menu: which key moves which cursor how far, and when the readout is printed.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "test_support.h"

// Spaces count here: the string is compared with columns 1 to 79 of text row 43, so moving a label
// by one column fails the test.
static const char cursor_labels[] =
    " Left    Right   Both     <-      ->    <<-      ->>                     RETURN";

using keys = std::vector<unsigned char>;

// Queues the bytes ahead of the run, one call a byte. A run fed this way needs a final 'D' or F10
// among them, because the menu goes on reading keys until it meets code 68.
static void type(const keys &bytes) {
    for (unsigned char b : bytes) {
        queue_key(&b, 1);
    }
}

class cursor_menu : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        set_graph_viewport();
    }
};

// ---------------------------------------------------------------- steps and bounds

struct step_case {
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *what;
    keys choose;  // selection keys typed first; none: the run's own start selection
    short from_1, from_2;
    keys step;
    short to_1, to_2;
};

// A function key arrives as two bytes, a zero and then its code. The menu acts on the code with or
// without the zero, which is why the plain characters ';' to 'A' in the table work like F1 to F7.
static const keys left = {0, F1}, right = {0, F2}, both = {0, F3};
static const keys back_1 = {0, F4}, on_1 = {0, F5}, back_10 = {0, F6}, on_10 = {0, F7};

static const step_case step_cases[] = {
    {"left_no_tenfold_step_from_10", left, 10, 490, back_10, 10, 490},
    {"right_no_tenfold_step_from_490", right, 10, 490, on_10, 10, 490},
    {"left_single_step_from_10", left, 10, 490, back_1, 9, 490},
    {"right_single_step_from_490", right, 10, 490, on_1, 10, 491},
    {"left_tenfold_from_11_to_1", left, 11, 490, back_10, 1, 490},
    {"right_tenfold_from_489_to_499", right, 10, 489, on_10, 10, 499},
    {"left_single_step_reaches_0", left, 1, 490, back_1, 0, 490},
    {"left_stays_at_0", left, 0, 490, back_1, 0, 490},
    {"right_single_step_reaches_500", right, 10, 499, on_1, 10, 500},
    {"right_stays_at_500", right, 10, 500, on_1, 10, 500},
    {"left_one_apart_no_closer", left, 100, 101, on_1, 100, 101},
    {"right_one_apart_no_closer", right, 100, 101, back_1, 100, 101},
    {"left_tenfold_needs_more_than_10_room", left, 100, 110, on_10, 100, 110},
    {"left_tenfold_with_11_room", left, 100, 111, on_10, 110, 111},
    {"right_tenfold_needs_more_than_10_room", right, 100, 110, back_10, 100, 110},
    {"both_one_apart_only_right_moves", both, 100, 101, on_1, 100, 102},
    {"both_two_apart_both_move", both, 100, 102, on_1, 101, 103},
    {"both_left_at_0_only_right_moves", both, 0, 5, back_1, 0, 4},
    {"both_left_at_0_right_stops_at_1", both, 0, 1, back_1, 0, 1},
    {"both_480_489_only_right_moves", both, 480, 489, on_10, 480, 499},
    {"both_480_490_none_moves", both, 480, 490, on_10, 480, 490},
    {"both_right_tests_the_new_left_place", both, 20, 30, back_10, 10, 20},
    {"both_single_step_left", both, 20, 30, back_1, 19, 29},
    {"run_starts_with_left_chosen", {}, 10, 490, on_1, 11, 490},
    {"plain_semicolon_is_left_and_gt_steps_left", {';'}, 10, 490, {'>'}, 9, 490},
    {"plain_lt_is_right_and_A_steps_ten", {'<'}, 10, 480, {'A'}, 10, 490},
    {"plain_lt_is_right_and_question_mark_steps_one", {'<'}, 10, 480, {'?'}, 10, 481},
    {"plain_equals_is_both_and_at_sign_steps_ten_left", {'='}, 30, 480, {'@'}, 20, 470},
    {"f8_and_f9_move_nothing", left, 10, 490, {0, F8, 0, F9}, 10, 490},
    // The cursor keys after their 0xE0 step as F4 to F7 do; their second bytes alone, or
    // after the keypad's 0, are the plain characters they are.
    {"left_arrow_steps_one_left_as_f4", left, 20, 490, {0xE0, 0x4B}, 19, 490},
    {"right_arrow_steps_one_right_as_f5", left, 20, 490, {0xE0, 0x4D}, 21, 490},
    {"page_up_steps_ten_left_as_f6", left, 30, 490, {0xE0, 0x49}, 20, 490},
    {"page_down_steps_ten_right_as_f7", right, 10, 480, {0xE0, 0x51}, 10, 490},
    {"page_down_keeps_the_bound_of_f7", right, 10, 490, {0xE0, 0x51}, 10, 490},
    {"both_by_the_arrow_keys", both, 20, 30, {0xE0, 0x4B, 0xE0, 0x4B, 0xE0, 0x4D}, 19, 29},
    {"plain_K_M_I_Q_move_nothing", left, 20, 490, {'K', 'M', 'I', 'Q'}, 20, 490},
    {"the_keypads_cursor_keys_move_nothing",
     left,
     20,
     490,
     {0, 0x4B, 0, 0x4D, 0, 0x49, 0, 0x51},
     20,
     490},
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
static void PrintTo(const step_case &c, std::ostream *os) {
    *os << c.what;
}

class cursor_step : public cursor_menu, public ::testing::WithParamInterface<step_case> {};

TEST_P(cursor_step, moves_the_chosen_cursors_within_their_bounds) {
    const step_case &c = GetParam();
    // Set after SetUp, whose reset puts the cursors back at 10 and 490.
    cursor_1.position = c.from_1;
    cursor_2.position = c.from_2;
    type(c.choose);
    type(c.step);
    type({'D'});
    EXPECT_EQ(run_to_end(move_cursors), -1);
    EXPECT_EQ(cursor_1.position, c.to_1);
    EXPECT_EQ(cursor_2.position, c.to_2);
}

INSTANTIATE_TEST_SUITE_P(keys, cursor_step, ::testing::ValuesIn(step_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// The first run chooses the right cursor and moves nothing. If that choice outlived the run, the
// second run's F5 would take the right cursor to 491 instead of the left one to 11.
TEST_F(cursor_menu, the_selection_lasts_one_run) {
    type({0, F2, 'D'});
    ASSERT_EQ(run_to_end(move_cursors), -1);
    type({0, F5, 'D'});
    ASSERT_EQ(run_to_end(move_cursors), -1);
    EXPECT_EQ(cursor_1.position, 11);
    EXPECT_EQ(cursor_2.position, 490);
}

// ---------------------------------------------------------------- refreshes and leaving
//
// The keys are typed one byte at a time, each when the menu waits for the next one; by
// then the readout for the byte before it has been printed or not.  Every refresh prints
// the heading on row 33, so the typist counts the heading and wipes the row before it
// types on.

struct refresh_case {
    const char *what;
    keys typed;
    unsigned long refreshes;
    int bytes_left;  // key bytes the run did not read
};

static const refresh_case refresh_cases[] = {
    {"function_key_refreshes_twice", {0, F1, 'D'}, 2, 0},
    {"step_key_refreshes_twice", {0, F5, 'D'}, 2, 0},
    {"arrow_key_refreshes_twice", {0xE0, 0x4D, 'D'}, 2, 0},
    {"f8_f9_refresh_twice_each", {0, F8, 0, F9, 'D'}, 4, 0},
    {"plain_key_refreshes_once", {'x', 'D'}, 1, 0},
    {"f10_refreshes_once_then_leaves_at_once", {0, F10, 0, F1}, 1, 2},
    {"plain_D_leaves_without_a_refresh", {'D', 'x'}, 0, 1},
};

static void PrintTo(const refresh_case &c, std::ostream *os) {
    *os << c.what;
}

// The wait hook is a plain function, so it shares its state with the test through these three
// statics. They outlive a test, so each case must set them anew before its run.
static keys to_type;  // the bytes the typist types, one a wait
static size_t typed = 0;
static unsigned long refreshes_seen = 0;

static void count_refresh(void) {
    if (std::strcmp(screen_text(33, 34, 37), "time") == 0) {
        refreshes_seen++;
        std::memset(framebuffer[(33 - 1) * cell_size], 0, size_t(cell_size) * screen_width);
        mark_dirty(0, (33 - 1) * cell_size, screen_width - 1, 33 * cell_size - 1);
    }
}

static void type_one_byte(int timeout_ms) {
    count_refresh();
    if (typed < to_type.size()) {
        // One byte a wait keeps the refreshes apart; with several queued at once, later headings
        // would overprint earlier ones and be counted as one.
        queue_key(&to_type[typed++], 1);
    } else if (timeout_ms < 0) {
        // A negative timeout is a wait without end, which would hang the test once the bytes are
        // used up. Ending the program gives a status other than -1, so the case fails instead.
        host.end_program(keys_exhausted_status);
    }
}

class cursor_refresh : public cursor_menu, public ::testing::WithParamInterface<refresh_case> {};

TEST_P(cursor_refresh, follows_every_key_code_but_68) {
    const refresh_case &c = GetParam();
    to_type = c.typed;
    typed = 0;
    refreshes_seen = 0;
    host.wait_events = type_one_byte;
    EXPECT_EQ(run_to_end(move_cursors), -1);
    // The typist counts only when the menu waits again, and no wait follows the byte that ends the
    // run. This call catches a refresh made by that byte.
    count_refresh();  // after the last byte read
    EXPECT_EQ(refreshes_seen, c.refreshes);
    // A byte is typed only when the menu asks for one, so those never typed are those the run did
    // not read.
    EXPECT_EQ(int(to_type.size() - typed), c.bytes_left);
}

INSTANTIATE_TEST_SUITE_P(keys, cursor_refresh, ::testing::ValuesIn(refresh_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// A key's bytes come together from the window: the readout is printed once, after the
// last of them (nothing is shown between them), unless the next byte leaves; the screen
// comes out as when each byte is typed on its own and followed by its refresh.
struct whole_key_case {
    const char *what;
    std::vector<keys> typed;  // each queued whole at one wait
    unsigned long refreshes;
};

static const whole_key_case whole_key_cases[] = {
    {"step_key", {{0, F5}, {0, F5}, {'D'}}, 2},
    {"arrow_key", {{0xE0, 0x4D}, {0xE0, 0x4B}, {'D'}}, 2},
    {"choose_then_step_then_f10", {{0, F2}, {0, F4}, {0, F10}}, 3},
    {"f10_alone_still_prints_the_readout", {{0, F10}}, 1},
    {"two_keys_at_once", {{0, F5, 0, F5}, {'D'}}, 1},
    {"a_step_then_f10_at_once", {{0, F5, 0, F10}}, 1},
    {"plain_D_leaves_without_a_refresh", {{'D'}}, 0},
};

static void PrintTo(const whole_key_case &c, std::ostream *os) {
    *os << c.what;
}

static std::vector<keys> keys_to_type;  // the keys the typist types, one whole key a wait
static size_t keys_typed = 0;

static void type_one_key(int timeout_ms) {
    count_refresh();
    if (keys_typed < keys_to_type.size()) {
        const keys &key = keys_to_type[keys_typed++];
        queue_key(key.data(), int(key.size()));
    } else if (timeout_ms < 0) {
        host.end_program(keys_exhausted_status);
    }
}

class cursor_whole_keys : public cursor_menu,
                          public ::testing::WithParamInterface<whole_key_case> {};

TEST_P(cursor_whole_keys, print_the_readout_once_a_wait_and_the_same_screen) {
    const whole_key_case &c = GetParam();
    ref_1.valid = 1;  // a bank beside the readout's heading, its row and its marks
    static unsigned char byte_by_byte[screen_height][screen_width];
    to_type.clear();
    for (const keys &key : c.typed) {
        to_type.insert(to_type.end(), key.begin(), key.end());
    }
    typed = 0;
    host.wait_events = type_one_byte;
    ASSERT_EQ(run_to_end(move_cursors), -1);
    count_refresh();
    std::memcpy(byte_by_byte, framebuffer, sizeof byte_by_byte);
    const short p1 = cursor_1.position, p2 = cursor_2.position;

    SetUp();
    ref_1.valid = 1;
    keys_to_type = c.typed;
    keys_typed = 0;
    refreshes_seen = 0;
    host.wait_events = type_one_key;
    ASSERT_EQ(run_to_end(move_cursors), -1);
    count_refresh();
    EXPECT_EQ(refreshes_seen, c.refreshes);
    EXPECT_EQ(keys_typed, c.typed.size());
    EXPECT_EQ(cursor_1.position, p1);
    EXPECT_EQ(cursor_2.position, p2);
    EXPECT_EQ(std::memcmp(framebuffer, byte_by_byte, sizeof byte_by_byte), 0);
}

INSTANTIATE_TEST_SUITE_P(keys, cursor_whole_keys, ::testing::ValuesIn(whole_key_cases),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(cursor_menu, entering_shows_menu_3_and_nothing_else) {
    // Static keeps this copy of the whole screen off the stack.
    static unsigned char before[screen_height][screen_width];
    std::memcpy(before, framebuffer, sizeof before);
    type({'D'});
    ASSERT_EQ(run_to_end(move_cursors), -1);
    EXPECT_STREQ(screen_text(43, 1, 79), cursor_labels);
    // Rows above the menu bar (text rows 1 to 41) are as they were: no line, no readout.
    EXPECT_EQ(std::memcmp(framebuffer, before, 41 * cell_size * screen_width), 0);
}
