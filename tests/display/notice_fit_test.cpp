// A notice too long for the row: its paths give way in their middle, its words stay.

#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "platform/platform.h"

// A notice of pieces: text, and paths (marked) between them.
static long_notice notice_of(std::initializer_list<std::pair<std::string, int>> pieces) {
    long_notice n;
    clear_long_notice(&n);
    for (const auto &p : pieces) {
        add_to_long_notice(&n, p.first.c_str(), p.second);
    }
    return n;
}

TEST(notice_fit, paths_are_cut_in_their_middle_longest_first_and_words_kept) {
    const std::string a40(40, 'a'), b40(40, 'b');
    struct fit_case {
        long_notice notice;
        std::string row;
    };
    const fit_case cases[] = {
        {notice_of({{"Saved ", 0}, {"dsoview-001.csv", 1}, {" .png", 0}}),
         "Saved dsoview-001.csv .png"},
        // 12 + 81 = 93 characters: the path keeps 68, its first 32 and last 33 around "...".
        {notice_of({{"Cannot open ", 0}, {"/dev/" + a40 + "/" + b40.substr(0, 35), 1}}),
         "Cannot open /dev/" + std::string(27, 'a') + "..." + std::string(33, 'b')},
        // Two paths, 45 and 62 long, 65 too many: the longer gives way until both are as
        // long, then both, to 21 each.
        {notice_of({{"No serial port ", 0},
                    {"/dev/" + a40, 1},
                    {" (see the list); found ", 0},
                    {"/dev/serial/by-id/usb-" + b40, 1}}),
         "No serial port /dev/aaaa...aaaaaaaaa (see the list); found /dev/seri...bbbbbbbbb"},
        // Paths cut as short as they go and still too long: the row's end cuts the rest.
        {notice_of({{std::string(70, 'w') + " ", 0}, {"/dev/" + a40, 1}, {" end", 0}}),
         std::string(70, 'w') + " /de...aaa"},
        // A control character cannot move the text: it shows as "?".
        {notice_of({{"Printed to ", 0}, {"a\nb\x1b.prn", 1}}), "Printed to a?b?.prn"},
    };
    for (const fit_case &c : cases) {
        SCOPED_TRACE(c.notice.text);
        char row[notice_width + 1];
        fit_long_notice(&c.notice, row);
        EXPECT_EQ(std::string(row), c.row);
        EXPECT_LE(std::string(row).size(), size_t(notice_width));
    }
}
