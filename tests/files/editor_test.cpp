// F5 Comment: the one-line editor on row 40, and the comment it leaves there.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files.h"
#include "files_fixture.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/store.h"
#include "test_support.h"

class comment_editor : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

// Screen pixels of colour on text row row.
static int row_colour(int colour, int row) {
    return count_colour(colour, 0, (row - 1) * cell_size, screen_width - 1, row * cell_size - 1);
}

TEST_F(comment_editor, keys_edit_the_comment_and_row_40_shows_the_result) {
    const std::string seventy(70, 'c');
    struct edit_case {
        const char *what;
        const char *before;               // the comment when F5 is pressed
        std::vector<unsigned char> keys;  // after F5
        std::string after;                // the comment, and row 40 from column 1
    };
    const edit_case cases[] = {
        {"typed, Enter", "", {'P', 'u', 'm', 'p', ' ', '3', 0x0D}, "Pump 3"},
        {"Backspace on empty", "", {0x08, 0x08, 'a', 0x0D}, "a"},
        {"Backspace", "abc", {0x08, 'X', 0x0D}, "abX"},
        {"Esc puts the comment back", "old", {0x08, 0x08, 'n', 'e', 'w', 0x1B}, "old"},
        {"Enter on nothing empties it", "old", {0x08, 0x08, 0x08, 0x0D}, ""},
        {"function and cursor keys pass", "", {'a', 0, F1, 0xE0, 0x48, 0, F10, 'b', 0x0D}, "ab"},
        {"control bytes pass", "", {'a', 0x01, 0x7F, 0x09, 0x1F, 'b', 0x0D}, "ab"},
        // The screen's own symbols, typed as the host gives them: 5 °C, 10 µF, ±5 V, 4.7 kΩ.
        {"the code page's symbols",
         "",
         {'5', ' ', 0xF8, 'C', ' ', '1', '0', ' ', 0xE6, 'F',  ' ', 0xF1,
          '5', ' ', 'V',  ' ', '4', '.', '7', ' ', 'k',  0xEA, 0x0D},
         "5 \xF8"
         "C 10 \xE6"
         "F \xF1"
         "5 V 4.7 k\xEA"},
        {"the 71st character is refused", seventy.c_str(), {'x', 0x0D}, seventy},
        {"room again after Backspace",
         seventy.c_str(),
         {0x08, 'x', 'y', 0x0D},
         seventy.substr(0, 69) + "x"},
    };
    for (const edit_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_for_test();
        std::strcpy(comment, c.before);
        show_comment();
        type_keys({0, F5});
        for (unsigned char k : c.keys) {
            type_keys({k});
        }
        EXPECT_EQ(run_to_end(main_command_loop), keys_exhausted_status);
        EXPECT_EQ(std::string(comment), c.after);
        EXPECT_EQ(std::string(screen_text(comment_row)),
                  c.after + std::string(80 - c.after.size(), ' '));
        EXPECT_EQ(row_colour(comment_colour, comment_row) + row_colour(0, comment_row),
                  screen_width * cell_size)
            << "the comment stands in white";
        EXPECT_STREQ(
            screen_text(menu_label_row, 1, 79),
            " Grid    Print   Load    Save   Comment  Scope  Cursors  Erase   Measure  EXIT ")
            << "the main menu is back";
    }
}

// A typed character the screen cannot take is refused on row 41, never dropped in silence;
// the text goes on as it was.
TEST_F(comment_editor, a_character_it_cannot_take_is_named_on_row_41) {
    struct refused_case {
        unsigned code_point;
        const char *notice;
    };
    const refused_case cases[] = {
        {0x4E2D, "Not in the screen's character set: U+4E2D"},  // 中: no glyph for it
        {0x03B1, "Not in the screen's character set: \xE0"},    // alpha: 0xE0 starts a key
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.notice);
        reset_for_test();
        type_keys({0, F5, 'a'});
        const unsigned char refused[2] = {0xE0, refused_character_key};
        const unsigned characters[2] = {0, c.code_point};
        queue_key(refused, 2, characters);
        type_keys({'b', 0x0D});
        run_to_end(main_command_loop);
        EXPECT_STREQ(comment, "ab");
        EXPECT_STREQ(notice_shown, c.notice);
        EXPECT_EQ(std::string(screen_text(notice_row, 1, 36)), std::string(c.notice, 36));
    }
}

// While the editor waits: the prompt, the text in white, the cursor block after it, the
// editor's own menu bar; nothing else on the screen changes.
TEST_F(comment_editor, shows_the_prompt_the_text_and_the_cursor_while_it_waits) {
    fetch_banks(1);
    std::strcpy(comment, "was");
    show_comment();
    fun_key_menu(menu_main);
    kept_state kept;
    keep_state(&kept);
    static std::vector<std::string> rows;  // row 40 at each wait for a key
    rows.clear();
    host.wait_events = [](int) {
        rows.push_back(screen_text(comment_row));
        if (queued_key_bytes() == 0) {
            throw program_ended{keys_exhausted_status};
        }
    };
    type_keys({0, F5});
    run_to_end(main_command_loop);  // waits once, with the editor open
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 13), "Comment: was\xDB") << "the block, the font's 0xDB";
    EXPECT_EQ(rows[0].substr(13), std::string(67, ' '));
    int block = (comment_row - 1) * cell_size;
    for (int y = block; y < block + cell_size; y++) {
        for (int x = 12 * cell_size; x < 13 * cell_size; x++) {
            ASSERT_EQ(framebuffer[y][x], comment_colour) << "the cursor is a white block";
        }
    }
    // The prompt in the console's grey, the text in white.
    int bottom = block + cell_size - 1;
    EXPECT_GT(count_colour(default_text_colour, 0, block, 9 * cell_size - 1, bottom), 0);
    EXPECT_EQ(count_colour(comment_colour, 0, block, 9 * cell_size - 1, bottom), 0);
    EXPECT_GT(count_colour(comment_colour, 9 * cell_size, block, 12 * cell_size - 1, bottom), 0);
    EXPECT_EQ(count_colour(default_text_colour, 9 * cell_size, block, 12 * cell_size - 1, bottom),
              0);
    EXPECT_STREQ(screen_text(menu_key_row, 1, 77),
                 " Enter    Esc                                                                ");
    EXPECT_STREQ(screen_text(menu_label_row, 1, 79),
                 " OK       Cancel                                                               ");
    EXPECT_EQ(first_changed_row(kept, 1, 39), 0);
    EXPECT_EQ(first_changed_row(kept, 41, 41), 0);
}

// The window closes at once while an editor waits, and keys typed ahead are read in order.
TEST_F(comment_editor, a_closed_window_ends_the_program_from_the_editor) {
    std::strcpy(comment, "kept");
    host.wait_events = [](int) { host.end_program(0); };  // the window's close request
    type_keys({0, F5, 'x', 'y'});
    EXPECT_EQ(run_to_end(main_command_loop), 0);
    EXPECT_STREQ(comment, "kept");
    type_keys({0, F3, 'x'});
    EXPECT_EQ(run_to_end(main_command_loop), 0);
}

// The comment is part of the screen: the print carries it.
TEST_F(comment_editor, the_comment_is_printed_with_the_screen) {
    type_keys({0, F5, 'W', 0x0D, 0, F2});
    run_to_end(main_command_loop);
    ASSERT_EQ(memory_printer_count, print_stream_size);
    // Row 40 is pixel rows 312 to 319: the band of rows 312 to 319 is band 39.
    const unsigned char *band = memory_printer_bytes + 39 * (4 + 640 + 4) + 4;
    int dots = 0;
    for (int col = 0; col < 8; col++) {
        dots += band[col] != 0;
    }
    EXPECT_GT(dots, 0) << "the W in column 1 is printed";
}
