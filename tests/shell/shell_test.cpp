// Start-up state and the main menu's key dispatch.

#include <gtest/gtest.h>

#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/store.h"
#include "test_support.h"

class shell : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_F(shell, start_up_leaves_empty_banks_cursors_at_10_and_490_and_the_full_grid) {
    // Start-up itself empties the banks and sets the form, whatever they held.
    for (waveform *bank : banks) {
        bank->valid = 1;
    }
    full_grid = 0;
    show_notice("Printer not ready");
    // A cursor line laid over a column of colour 12, and a line left out of step.
    for (int y = 0; y < 256; y++) {
        framebuffer[y][70 + 6 + 100] = 12;
    }
    cursor_1.position = 100;
    cursor_up(&cursor_1);
    drop_input_before_next_query();
    reply_status = reply_timed_out;
    cursor_1.position = 3;
    cursor_2.position = 4;
    start_up();
    for (waveform *bank : banks) {
        EXPECT_EQ(bank->valid, 0);
    }
    EXPECT_EQ(cursor_1.position, 10);
    EXPECT_EQ(cursor_2.position, 490);
    EXPECT_EQ(full_grid, 1);
    EXPECT_STREQ(notice_shown, "");  // the screen was cleared, and the notice with it
    EXPECT_EQ(screen_mode, mode_graphics);
    // The graph viewport is set: view (0, 0) is screen (70, 0) and (513, 0) lies outside.
    EXPECT_EQ(get_pixel(7, 9), 7);
    EXPECT_EQ(framebuffer[9][77], 7);
    EXPECT_EQ(get_pixel(513, 0), -1);
    // No text yet: the menu bar follows at the first pass of the loop.
    EXPECT_EQ(count_colour(default_text_colour, 0, 256, screen_width - 1, screen_height - 1), 0);

    // Nothing from before start-up comes back: the first move puts back no column of the
    // old screen, and the first query drops no reply.
    cursor_down(&cursor_1);
    EXPECT_EQ(count_colour(12, 0, 0, screen_width - 1, screen_height - 1), 0);
    EXPECT_EQ(reply_status, reply_complete);
    const unsigned char reply[] = {'A', ';'};
    memory_serial_reply(reply, 2);
    std::memcpy(buffer, "Q", 2);
    send_serial_string();
    EXPECT_EQ(rec_serial(), 'A');
}

TEST_F(shell, exit_keys_end_with_status_0_and_set_their_screen_mode) {
    struct exit_case {
        std::initializer_list<unsigned char> keys;
        short mode;
    };
    const exit_case cases[] = {
        {{'q'}, mode_text},
        {{'Q'}, mode_text},
        {{0, F10}, mode_default},
        {{'x', 0xE0, 0x51, 0, 0x54, 'q'}, mode_text},  // nor Page Down, nor Shift+F1
    };
    for (const exit_case &c : cases) {
        reset_for_test();
        type_keys(c.keys);
        EXPECT_EQ(run_to_end(main_command_loop), 0);
        EXPECT_EQ(screen_mode, c.mode);
        EXPECT_EQ(queued_key_bytes(), 0);
    }
}

TEST_F(shell, keys_without_a_command_change_nothing_but_print_the_menu_bar) {
    static unsigned char before[screen_height][screen_width];
    fun_key_menu(1);
    std::memcpy(before, framebuffer, sizeof before);
    // F3 and F5 left with Esc and F8 left with F10 change nothing either.
    type_keys({0,    F3,   0x1B, 0,    F5,   0x1B, 0,    F8,   0,    F10,
               0,    0x54, 'a',  'D',  ';',  0x0D, 0x1B, 0xE0, 0x48, 0xE0,
               0x50, 0xE0, 0x4B, 0xE0, 0x4D, 0xE0, 0x51, 0,    0});
    EXPECT_EQ(run_to_end(main_command_loop), keys_exhausted_status);
    EXPECT_EQ(std::memcmp(before, framebuffer, sizeof before), 0);
    EXPECT_EQ(full_grid, 1);
    EXPECT_EQ(memory_serial_sent_count, 0);
    EXPECT_EQ(memory_printer_count, 0);
}

TEST_F(shell, f1_switches_the_graticule_form_and_back) {
    static unsigned char full[screen_height][screen_width];
    fun_key_menu(1);
    std::memcpy(full, framebuffer, sizeof full);
    type_keys({0, F1});
    run_to_end(main_command_loop);
    EXPECT_EQ(full_grid, 0);
    EXPECT_EQ(framebuffer[129][70 + 262], 0);  // the centre row between two ticks
    type_keys({0, F1});
    run_to_end(main_command_loop);
    EXPECT_EQ(full_grid, 1);
    EXPECT_EQ(std::memcmp(full, framebuffer, sizeof full), 0);
}
