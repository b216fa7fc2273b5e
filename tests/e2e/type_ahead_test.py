"""Keys typed during a fetch in a real X server: every one is read, in order.

usage: /usr/bin/python3 type_ahead_test.py DSOVIEW_DEMO COUNT

F6 F1 starts a fetch of channel 1 (about a second at 9600 baud).  Straight after it,
in one burst, come COUNT two-byte keys: F7 opens the cursor menu, COUNT - 2 times F5
moves the left cursor one pixel to the right, F10 goes back to the main menu.  The
queue of keys typed ahead holds 128 such keys; the rest wait in the window's events.
Afterwards the left cursor's line stands exactly COUNT - 2 pixels right of 10, in
screen column 70 + 6 + 10 + COUNT - 2, and q (typed last) ends the program with 0.
"""

import sys

from harness import (GRAPH_BOTTOM, GRAPH_LEFT, GRAPH_RIGHT, GRAPH_TOP, WHITE, check,
                     label_line, quit_and_expect_0, run_test, start_up_screen)

LINE_ROWS = range(GRAPH_TOP, GRAPH_BOTTOM)  # rows a cursor line covers: 0 to 255


def line_columns(px):
    """Screen columns of the graph where a whole cursor line stands."""
    return [x for x in range(GRAPH_LEFT, GRAPH_RIGHT + 1)
            if all(px(x, y) == WHITE for y in LINE_ROWS)]


def typed_ahead(count):
    def test(s, work):
        px = s.wait_screen(start_up_screen)
        main_labels = label_line(px)
        s.keys("F6", "F1")
        # No pause between the keys, so that they all come while the reply is on the line.
        s.keys("--delay", "0", "F7", *(["F5"] * (count - 2)), "F10")
        expected = GRAPH_LEFT + 6 + 10 + count - 2
        px = s.wait_screen(lambda px: label_line(px) == main_labels
                           and line_columns(px) == [expected], timeout_s=20.0)
        check(line_columns(px) == [expected], "the cursor line in column %d" % expected)
        quit_and_expect_0(s)
    return test


def main():
    program, count = sys.argv[1], int(sys.argv[2])
    run_test([program], typed_ahead(count), timeout_s=20.0)
    print("ok: %d keys typed during a fetch" % count)


if __name__ == "__main__":
    main()
