// F8 Erase: one bank or all six go; the graph and the settings lines close up.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cursors/cursors.h"
#include "display/display.h"
#include "files/files.h"
#include "files_fixture.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/store.h"
#include "test_support.h"

class erase : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

static bool row_blank(int row) {
    return count_colour(0, 0, (row - 1) * cell_size, screen_width - 1, row * cell_size - 1) ==
           screen_width * cell_size;
}

// Three curves and their readout on the screen, then F8 and one key.
TEST_F(erase, one_bank_or_all_go_and_nothing_of_them_stays_on_the_screen) {
    struct erase_case {
        const char *what;
        unsigned char funkey;
        int left;             // banks still holding a curve afterwards (bits, bank order)
        const char *rows[3];  // settings rows 34 to 36, columns 1 to 4
    };
    const erase_case cases[] = {
        {"F2: CH 2", F2, 1 << 0 | 1 << 4, {"Ch 1", "RF 3", ""}},
        {"F1: CH 1", F1, 1 << 1 | 1 << 4, {"CH 2", "RF 3", ""}},
        {"F5: REF3", F5, 1 << 0 | 1 << 1, {"Ch 1", "CH 2", ""}},
        {"F3: REF1, which holds none", F3, 1 << 0 | 1 << 1 | 1 << 4, {"Ch 1", "CH 2", "RF 3"}},
        {"F7: all", F7, 0, {"", "", ""}},
    };
    for (const erase_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_for_test();
        fetch_banks(1 << 0 | 1 << 1 | 1 << 4);
        cursor_1.position = 40;
        cursor_2.position = 300;
        type_keys({0, F3, 0, F4, 0, F10});
        move_cursors();  // both lines one to the left, the readout heading, three rows
        ASSERT_FALSE(row_blank(readout_heading_row));
        std::strcpy(comment, "stays");
        show_comment();
        const cursors c1 = cursor_1, c2 = cursor_2;

        type_keys({0, F8, 0, c.funkey});
        run_to_end(main_command_loop);

        for (int i = 0; i < bank_count; i++) {
            EXPECT_EQ(banks[i]->valid, (c.left >> i) & 1) << "bank " << i;
            if (!((c.left >> i) & 1)) {
                EXPECT_EQ(
                    count_colour(trace_colour[i], graph_left, graph_top, graph_right, graph_bottom),
                    0)
                    << "no pixel of erased bank " << i << "'s trace";
            }
        }
        int lines = 0;
        while (lines < 3 && *c.rows[lines]) {
            lines++;
        }
        // The readout stands beside the settings lines of the banks left, as a cursor key
        // would print it, and the cursor lines the redraw took are back; no bank left, no
        // readout.
        std::string readout[3];
        for (int r = 0; r < 3; r++) {
            EXPECT_EQ(std::string(screen_text(first_settings_row + r, 1, 4)),
                      *c.rows[r] ? c.rows[r] : "    ");
            readout[r] = screen_text(first_settings_row + r, 28, 80);
            if (r >= lines) {
                EXPECT_EQ(readout[r], std::string(53, ' '))
                    << "no readout beside row " << first_settings_row + r;
            }
        }
        for (int row = first_settings_row + lines; row < comment_row; row++) {
            EXPECT_TRUE(row_blank(row)) << "row " << row << " is cleared";
        }
        const std::string heading = screen_text(readout_heading_row);
        EXPECT_EQ(cursor_1.position, c1.position) << "the cursors stay where they are";
        EXPECT_EQ(cursor_2.position, c2.position);
        for (int x : {graph_left + 6 + c1.position, graph_left + 6 + c2.position}) {
            EXPECT_EQ(count_colour(15, x, 0, x, 255), lines > 0 ? 256 : 0) << "line at " << x;
        }
        if (lines == 0) {
            EXPECT_EQ(heading, std::string(80, ' '));
        } else {
            update_cursors();
            EXPECT_EQ(std::string(screen_text(readout_heading_row)), heading);
            for (int r = 0; r < lines; r++) {
                EXPECT_EQ(std::string(screen_text(first_settings_row + r, 28, 80)), readout[r]);
                EXPECT_NE(readout[r], std::string(53, ' '));
            }
        }
        EXPECT_STREQ(screen_text(comment_row, 1, 5), "stays");
    }
}

// F8 to F10 and the other two-byte keys return with nothing erased; plain keys and both
// bytes of a cursor key are passed over while the menu waits, as in the source menu.
TEST_F(erase, other_keys_return_or_pass_as_in_the_source_menu) {
    for (unsigned char funkey : {F8, F9, F10, (unsigned char)0x48, (unsigned char)0x85}) {
        SCOPED_TRACE(int(funkey));
        reset_for_test();
        fetch_banks(all_six);
        kept_state kept;
        keep_state(&kept);
        type_keys({0, funkey});
        erase_banks();
        EXPECT_TRUE(banks_as_kept(kept));
        EXPECT_EQ(first_changed_row(kept, 1, 41), 0);
        EXPECT_EQ(queued_key_bytes(), 0);
        EXPECT_STREQ(
            screen_text(menu_label_row, 1, 79),
            " CH 1      CH 2    REF1    REF2    REF3    REF4   All                    RETURN");
    }
    type_keys({'a', 'q', 0xE0, 0x48, 0, F6});
    erase_banks();
    EXPECT_EQ(ref_4.valid, 0);
    EXPECT_EQ(ref_3.valid, 1);
}
