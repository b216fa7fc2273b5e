// A change of banks: the one redraw after it, in its order (the rows below the graph after an
// erase, the graph, the settings lines, then each follower with the banks and the kind), and
// the notice a follower raised.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/platform.h"
#include "store/store.h"
#include "test_support.h"

struct followed {
    char who;
    int mask;
    bank_change kind;
    unsigned long redraws;  // graph_redraws when it was called
    std::string row_34;     // the first settings row when it was called
};

static std::vector<followed> calls;

static const char *first(int mask, bank_change kind) {
    calls.push_back({'a', mask, kind, graph_redraws, screen_text(first_settings_row, 1, 27)});
    return nullptr;
}

static const char *second(int mask, bank_change kind) {
    calls.push_back({'b', mask, kind, graph_redraws, screen_text(first_settings_row, 1, 27)});
    return kind == change_new_curve ? "Log stopped: No space left on device" : "";
}

class bank_changes : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        calls.clear();
        std::snprintf(ref_2.seconds_verbose, sizeof ref_2.seconds_verbose, "%s", "0.1 uS");
        std::snprintf(ref_2.volts_verbose, sizeof ref_2.volts_verbose, "%s", " 10 mV");
        ref_2.valid = 1;
        follow_bank_changes(first);
        follow_bank_changes(second);
        follow_bank_changes(first);  // once each
    }
};

TEST_F(bank_changes, redraw_the_graph_and_the_settings_lines_then_call_each_follower_in_turn) {
    const unsigned long before = graph_redraws;
    EXPECT_STREQ(banks_changed(bank_bit(3), change_new_curve),
                 "Log stopped: No space left on device");
    EXPECT_EQ(graph_redraws, before + 1) << "one graph redraw";
    // The panel's own follower, added at start-up, comes first; then these two, once each.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].who, 'a');
    EXPECT_EQ(calls[1].who, 'b');
    for (const followed &f : calls) {
        EXPECT_EQ(f.mask, bank_bit(3));
        EXPECT_EQ(f.kind, change_new_curve);
        EXPECT_EQ(f.redraws, before + 1) << "after the graph";
        EXPECT_EQ(f.row_34, "RF 2 0.1 uS/Div  10 mV/div ") << "after the settings lines";
    }
    // A change whose followers raise nothing gives "".
    calls.clear();
    EXPECT_STREQ(banks_changed(all_banks_mask, change_loaded), "");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, change_loaded);
    EXPECT_EQ(calls[0].mask, all_banks_mask);
}

TEST_F(bank_changes, an_erase_clears_the_rows_below_the_graph_before_the_settings_lines) {
    set_text_position(readout_heading_row, 1);
    print_text("%s", "the heading row");
    for (short row = first_settings_row; row < comment_row; row++) {
        set_text_position(row, 1);
        print_text("%s", "a row an erased bank left");
    }
    set_text_position(comment_row, 1);
    print_text("%s", "the comment row stays");
    banks_changed(bank_bit(0), change_erased);
    EXPECT_STREQ(screen_text(readout_heading_row), std::string(80, ' ').c_str());
    EXPECT_STREQ(screen_text(first_settings_row, 1, 28), "RF 2 0.1 uS/Div  10 mV/div  ");
    for (short row = first_settings_row + 1; row < comment_row; row++) {
        EXPECT_STREQ(screen_text(row), std::string(80, ' ').c_str()) << "row " << row;
    }
    EXPECT_STREQ(screen_text(comment_row, 1, 21), "the comment row stays");
    // Without an erase the rows are printed over, not cleared.
    set_text_position(first_settings_row + 1, 1);
    print_text("%s", "kept");
    banks_changed(bank_bit(3), change_new_curve);
    EXPECT_STREQ(screen_text(first_settings_row + 1, 1, 4), "kept");
}
