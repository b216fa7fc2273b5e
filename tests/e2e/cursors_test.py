"""The cursor menu in a real X server, against the simulated instrument.

usage: /usr/bin/python3 cursors_test.py DSOVIEW_DEMO FONT_TABLE_CPP

F6 F1 fetches live channel 1 (a sine).  F7 opens the cursor menu, F2 chooses the right
cursor and F6 steps it ten to the left, 490 -> 480: its line stands in screen column
70 + 480 + 6 = 556, rows 0 to 255, in colour 15, and the readout shows the heading on
text row 33 and channel 1's row on text row 34, whose time and right-hand voltage
follow the move while the left-hand voltage stays.  F10 goes back to the main menu,
q ends the program with status 0.
"""

import re
import sys
import tempfile

import harness

GRAPH_X = 70
FRAME_CORNER = (GRAPH_X + 7, 9)
FIRST_SAMPLE = (GRAPH_X + 1, 129)     # channel 1's sine starts on the centre row
LABEL_ROW = range(42 * 8, 43 * 8)     # pixel rows of text row 43
LINE_ROWS = range(0, 256)
HEADING = "\x7ftime    volts     volts     \x7fvolts"


def check(ok, what):
    if not ok:
        raise AssertionError(what)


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
        top, left = 8 * (row - 1), 8 * (col - 1)
        glyph = tuple(sum(0x80 >> c for c in range(8) if px(left + c, top + r) != 0)
                      for r in range(8))
        out.append(glyphs.get(glyph, "?"))
    return "".join(out)


def label_line(px):
    return tuple(px(x, y) for y in LABEL_ROW for x in range(0, 640, 2))


def is_line(px, x):
    return all(px(x, y) == 15 for y in LINE_ROWS)


def run(s, glyphs):
    px = s.wait_screen(lambda px: px(*FRAME_CORNER) == 7)
    main_labels = label_line(px)

    s.keys("F6")
    s.wait_screen(lambda px: label_line(px) != main_labels)
    s.keys("F1")
    px = s.wait_screen(lambda px: px(*FIRST_SAMPLE) == 3 and label_line(px) == main_labels)

    s.keys("F7")
    cursor_labels = label_line(s.wait_screen(lambda px: label_line(px) != main_labels))
    s.keys("F2")
    px = s.wait_screen(lambda px: text_at(px, glyphs, 33, 33, 67) == HEADING)
    check(not any(is_line(px, x) for x in range(GRAPH_X, 583)), "no line before a move")
    row_before = text_at(px, glyphs, 34, 30, 69)
    check(row_before[7:10] == "S  " and row_before[17:20] == "V  "
          and row_before[27:30] == "V  " and row_before[37:40] == "V  ",
          "readout row reads %r" % row_before)

    s.keys("F6")
    px = s.wait_screen(lambda px: is_line(px, 556))
    check(px(556, 256) != 15, "row 256 under the line is not touched")
    check(all(not is_line(px, x) for x in range(GRAPH_X, 583) if x != 556),
          "one cursor line on the screen, none at the old place 566 nor at 86")
    check(text_at(px, glyphs, 33, 33, 67) == HEADING, "the heading stays")
    row = text_at(px, glyphs, 34, 30, 69)
    check(row[0:7] != row_before[0:7], "the time follows the move: %r" % row)
    check(row[10:17] == row_before[10:17], "the left cursor's voltage stays: %r" % row)

    s.keys("F10")
    s.wait_screen(lambda px: label_line(px) == main_labels)
    check(label_line(px) == cursor_labels, "the cursor menu showed until F10")
    try:
        s.keys("q")
    except RuntimeError:
        pass  # the window can go between the press of q and its release; the status tells
    status = s.wait_exit()
    check(status == 0, "q ends the program with status 0, not %r" % status)


def main():
    program, font_table = sys.argv[1], sys.argv[2]
    glyphs = read_font(font_table)
    with tempfile.TemporaryDirectory() as work, harness.Session() as s:
        s.start([program], cwd=work)
        try:
            run(s, glyphs)
        except BaseException:
            print("program output:\n" + s.output(), file=sys.stderr)
            raise
    print("ok: cursors")


if __name__ == "__main__":
    main()
