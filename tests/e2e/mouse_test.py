"""A left click in the cursor menu, in a real X server, against the simulated instrument.

usage: /usr/bin/python3 mouse_test.py DSOVIEW_DEMO

F6 F1 fetches live channel 1.  In the cursor menu (F7), with the right cursor chosen, a
click on screen column 300 puts its line there (position 224); with the left one chosen,
a click on column 560 takes it only as far as one left of the right cursor (column
299); with both chosen, a click on column 76 moves the pair by the left one's move, to
columns 76 and 77.  Back in the main menu a click moves nothing.  The cursor line of a
cursor at position p stands in screen column p + 76, rows 0 to 255, in white.
"""

import sys

from harness import (CYAN, GRAPH_BOTTOM, GRAPH_LEFT, GRAPH_RIGHT, GRAPH_TOP, WHITE, check,
                     label_line, quit_and_expect_0, run_test, start_up_screen)

LINE_ROWS = range(GRAPH_TOP, GRAPH_BOTTOM)
GRAPH_COLUMNS = range(GRAPH_LEFT, GRAPH_RIGHT + 1)


def lines(px):
    """The screen columns that hold a whole cursor line."""
    return [x for x in GRAPH_COLUMNS if all(px(x, y) == WHITE for y in LINE_ROWS)]


def run(s):
    px = s.wait_screen(start_up_screen)
    main_labels = label_line(px)
    s.keys("F6")
    s.wait_screen(lambda px: label_line(px) != main_labels)
    s.keys("F1")
    s.wait_screen(lambda px: px(GRAPH_LEFT + 1, 129) == CYAN and label_line(px) == main_labels)

    s.keys("F7")
    s.wait_screen(lambda px: label_line(px) != main_labels)
    s.keys("F2")
    s.click(300, 100)
    px = s.wait_screen(lambda px: lines(px) == [300])
    s.keys("F1")
    s.click(560, 120)
    px = s.wait_screen(lambda px: lines(px) == [299, 300])
    s.keys("F3")
    s.click(76, 200)
    px = s.wait_screen(lambda px: lines(px) == [76, 77])

    # In the main menu a click does nothing: the source menu's bar, shown after it, proves
    # the click was taken before it.
    s.keys("F10")
    s.wait_screen(lambda px: label_line(px) == main_labels)
    s.click(400, 100)
    s.keys("F6")
    px = s.wait_screen(lambda px: label_line(px) != main_labels)
    check(lines(px) == [76, 77], "a click outside the cursor menu moved a line: %r" % lines(px))
    s.keys("F10")
    s.wait_screen(lambda px: label_line(px) == main_labels)
    quit_and_expect_0(s)


def main():
    run_test([sys.argv[1]], lambda s, work: run(s))
    print("ok: mouse")


if __name__ == "__main__":
    main()
