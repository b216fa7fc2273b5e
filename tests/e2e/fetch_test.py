"""dsoview-demo in a real X server: two curves fetched from the simulated oscilloscope.

usage: /usr/bin/python3 fetch_test.py DSOVIEW_DEMO

F6 F1 fetches live channel 1 (cyan trace), F6 F4 reference memory 2 (brown trace);
afterwards both traces are on the graph and two settings lines stand below it.
"""

import sys
import tempfile

import harness

GRAPH = (71, 0, 582, 256)          # the trace columns 1 to 512 of the graph viewport
CYAN, BROWN = 3, 6                 # trace colours of chanel_1 and ref_2
SETTINGS_COLUMNS = range(0, 27 * 8)  # text columns 1 to 27


def check(ok, what):
    if not ok:
        raise AssertionError(what)


def count(px, colour):
    left, top, right, bottom = GRAPH
    return sum(1 for y in range(top, bottom + 1, 1) for x in range(left, right + 1)
               if px(x, y) == colour)


def lit_cells(px, row):
    """Pixels not in colour 0 on text row row (counted from 1), columns 1 to 27."""
    return sum(1 for y in range((row - 1) * 8, row * 8) for x in SETTINGS_COLUMNS
               if px(x, y) != 0)


def start_up_screen(px):
    return px(70 + 7, 9) == 7


def main():
    demo = sys.argv[1]
    with tempfile.TemporaryDirectory() as work, harness.Session(timeout_s=20.0) as s:
        s.start([demo], cwd=work)
        try:
            run(s)
        except Exception:
            sys.stderr.write("demo output:\n" + s.output() + "\n")
            raise
    print("fetch: both traces and both settings lines shown")


def run(s):
    s.find_window()
    s.wait_screen(start_up_screen)

    s.keys("F6", "F1")
    px = s.wait_screen(lambda px: lit_cells(px, 34) > 0 and count(px, CYAN) > 400)
    check(lit_cells(px, 35) == 0, "one curve, one settings line")

    s.keys("F6", "F4")
    px = s.wait_screen(lambda px: lit_cells(px, 35) > 0 and count(px, BROWN) > 400)
    check(count(px, CYAN) > 400, "the cyan trace of channel 1 stays")
    check(lit_cells(px, 34) > 0, "the channel 1 settings line stays")
    check(lit_cells(px, 36) == 0, "two curves, two settings lines")
    check(lit_cells(px, 41) == 0, "no notice")

    # A close request rather than "q": the demo may be gone before xdotool's key release.
    s.close_window()
    status = s.wait_exit()
    check(status == 0, "closing ends the demo with status 0, not %r" % status)


if __name__ == "__main__":
    main()
