"""dsoview-demo in a real X server: two curves fetched from the simulated oscilloscope.

usage: /usr/bin/python3 fetch_test.py DSOVIEW_DEMO

F6 F1 fetches live channel 1 (cyan trace), F6 F4 reference memory 2 (brown trace);
afterwards both traces are on the graph and two settings lines stand below it.
"""

import sys

from harness import (BLACK, BROWN, CELL, CYAN, FIRST_BANK_ROW, NOTICE_ROW, TRACE_AREA, check,
                     close_and_expect_0, row_pixels, run_test, start_up_screen)

SETTINGS_COLUMNS = range(0, 27 * CELL)  # text columns 1 to 27


def count(px, colour):
    """Pixels of colour in the trace columns of the graph."""
    return px.count(colour, *TRACE_AREA)


def lit_cells(px, row):
    """Pixels not in colour 0 on text row row (counted from 1), columns 1 to 27."""
    return sum(1 for y in row_pixels(row) for x in SETTINGS_COLUMNS if px(x, y) != BLACK)


def main():
    run_test([sys.argv[1]], run, timeout_s=20.0)
    print("fetch: both traces and both settings lines shown")


def run(s, work):
    s.find_window()
    s.wait_screen(start_up_screen)

    s.keys("F6", "F1")
    px = s.wait_screen(lambda px: lit_cells(px, FIRST_BANK_ROW) > 0 and count(px, CYAN) > 400)
    check(lit_cells(px, FIRST_BANK_ROW + 1) == 0, "one curve, one settings line")

    s.keys("F6", "F4")
    px = s.wait_screen(lambda px: lit_cells(px, FIRST_BANK_ROW + 1) > 0
                       and count(px, BROWN) > 400)
    check(count(px, CYAN) > 400, "the cyan trace of channel 1 stays")
    check(lit_cells(px, FIRST_BANK_ROW) > 0, "the channel 1 settings line stays")
    check(lit_cells(px, FIRST_BANK_ROW + 2) == 0, "two curves, two settings lines")
    check(lit_cells(px, NOTICE_ROW) == 0, "no notice")

    # A close request rather than "q": the demo may be gone before xdotool's key release.
    close_and_expect_0(s)


if __name__ == "__main__":
    main()
