"""The cursor menu in a real X server, against the simulated instrument.

usage: /usr/bin/python3 cursors_test.py DSOVIEW_DEMO FONT_TABLE_CPP

F6 F1 fetches live channel 1 (a sine).  F7 opens the cursor menu, F2 chooses the right
cursor and F6 steps it ten to the left, 490 -> 480: its line stands in screen column
70 + 480 + 6 = 556, rows 0 to 255, in colour 15, and the readout shows the heading on
text row 33 and channel 1's row on text row 34, whose time and right-hand voltage
follow the move while the left-hand voltage stays.  The arrow keys step it as F4 and F5
do, Page Down ten as F7.  F10 goes back to the main menu.  F9 F3 measures between the
cursors: both lines stand on the graph, the left one at 70 + 10 + 6 = 86 too, and after
F10 and F1's redraw of the graph as well.  q ends the program with status 0.
"""

import re
import sys

from harness import (BLACK, CYAN, FIRST_BANK_ROW, GRAPH_BOTTOM, GRAPH_LEFT, GRAPH_RIGHT,
                     GRAPH_TOP, READOUT_HEADING_ROW, WHITE, check, column_pixels, label_line,
                     quit_and_expect_0, row_pixels, run_test, start_up_screen)

FIRST_SAMPLE = (GRAPH_LEFT + 1, 129)  # channel 1's sine starts on the centre row
GRAPH_COLUMNS = range(GRAPH_LEFT, GRAPH_RIGHT + 1)
LINE_ROWS = range(GRAPH_TOP, GRAPH_BOTTOM)  # rows a cursor line covers: 0 to 255
HEADING = "\x7ftime    volts     volts     \x7fvolts"


def read_font(path):
    """Glyph rows of codes 32..127 from the generated font table: {rows: code}."""
    with open(path, encoding="ascii") as f:
        rows = re.findall(r"\{((?:\s*0x[0-9A-Fa-f]{2},?){8})\}\s*,?\s*//\s*(\d+)", f.read())
    glyphs = {}
    for bytes_text, code in rows:
        code = int(code)
        if 32 <= code <= 127:
            glyph = tuple(int(b, 16) for b in re.findall(r"0x([0-9A-Fa-f]{2})", bytes_text))
            glyphs.setdefault(glyph, chr(code))
    if len(glyphs) < 90:
        raise RuntimeError("font table %s gave %d glyphs" % (path, len(glyphs)))
    return glyphs


def text_at(px, glyphs, row, first, last):
    """Text of text row `row`, columns first..last (from 1), matched against the font."""
    out = []
    for col in range(first, last + 1):
        glyph = tuple(sum(0x80 >> c for c, x in enumerate(column_pixels(col))
                          if px(x, y) != BLACK)
                      for y in row_pixels(row))
        out.append(glyphs.get(glyph, "?"))
    return "".join(out)


def is_line(px, x):
    return all(px(x, y) == WHITE for y in LINE_ROWS)


def run(s, glyphs):
    px = s.wait_screen(start_up_screen)
    main_labels = label_line(px)

    s.keys("F6")
    s.wait_screen(lambda px: label_line(px) != main_labels)
    s.keys("F1")
    px = s.wait_screen(lambda px: px(*FIRST_SAMPLE) == CYAN and label_line(px) == main_labels)

    s.keys("F7")
    cursor_labels = label_line(s.wait_screen(lambda px: label_line(px) != main_labels))
    s.keys("F2")
    px = s.wait_screen(lambda px: text_at(px, glyphs, READOUT_HEADING_ROW, 33, 67) == HEADING)
    check(not any(is_line(px, x) for x in GRAPH_COLUMNS), "no line before a move")
    row_before = text_at(px, glyphs, FIRST_BANK_ROW, 30, 69)
    check(row_before[7:10] == "S  " and row_before[17:20] == "V  "
          and row_before[27:30] == "V  " and row_before[37:40] == "V  ",
          "readout row reads %r" % row_before)

    s.keys("F6")
    px = s.wait_screen(lambda px: is_line(px, 556))
    check(px(556, 256) != WHITE, "row 256 under the line is not touched")
    check(all(not is_line(px, x) for x in GRAPH_COLUMNS if x != 556),
          "one cursor line on the screen, none at the old place 566 nor at 86")
    check(text_at(px, glyphs, READOUT_HEADING_ROW, 33, 67) == HEADING, "the heading stays")
    row = text_at(px, glyphs, FIRST_BANK_ROW, 30, 69)
    check(row[0:7] != row_before[0:7], "the time follows the move: %r" % row)
    check(row[10:17] == row_before[10:17], "the left cursor's voltage stays: %r" % row)

    s.keys("Left")
    px = s.wait_screen(lambda px: is_line(px, 555) and not is_line(px, 556))
    s.keys("Right", "Right")
    px = s.wait_screen(lambda px: is_line(px, 557) and not is_line(px, 555))
    s.keys("Next")  # Page Down: ten to the right, 481 -> 491
    px = s.wait_screen(lambda px: is_line(px, 567) and not is_line(px, 557))
    s.keys("Prior", "Prior")  # Page Up: ten to the left, twice: 471
    px = s.wait_screen(lambda px: is_line(px, 547) and not is_line(px, 567))

    s.keys("F10")
    s.wait_screen(lambda px: label_line(px) == main_labels)
    check(label_line(px) == cursor_labels, "the cursor menu showed until F10")

    s.keys("F9", "F3")
    px = s.wait_screen(lambda px: is_line(px, 86) and is_line(px, 547))
    check(all(not is_line(px, x) for x in GRAPH_COLUMNS if x not in (86, 547)),
          "the two cursor lines the gate measures between, and no other")
    s.keys("F10", "F1")  # F1 redraws the graph in its other form: the lines stand again
    s.wait_screen(lambda px: px(GRAPH_LEFT + 58, 129) == BLACK and is_line(px, 86)
                  and is_line(px, 547))
    quit_and_expect_0(s)


def main():
    program, font_table = sys.argv[1], sys.argv[2]
    glyphs = read_font(font_table)
    run_test([program], lambda s, work: run(s, glyphs))
    print("ok: cursors")


if __name__ == "__main__":
    main()
