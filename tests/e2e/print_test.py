"""dsoview-demo in a real X server: F2 prints the screen into dsoview-print.prn.

usage: /usr/bin/python3 print_test.py DSOVIEW_DEMO ESCP2PNG

F6 F1 fetches live channel 1 (cyan trace); F2 then appends one screen print, 30,457
bytes, to dsoview-print.prn in the working folder.  escp2png turns the file into
page-1.png, whose black dots must be exactly the pixels the window shows in a colour
other than 0: the graticule corners, the trace, the settings line and the menu bar.
"""

import os
import subprocess
import sys

from harness import (BLACK, CYAN, FRAME_CORNERS, GRAPH_BOTTOM, GRAPH_TOP, LIGHT_GREY, NOTICE_ROW,
                     SCREEN_HEIGHT, TRACE_AREA, check, close_and_expect_0, row_pixels, run_test,
                     start_up_screen, wait_for)

STREAM_SIZE = 47 * (4 + 640 + 4) + 1
PAGE_WIDTH, PAGE_HEIGHT = 640, 376


def file_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def read_page(path):
    """The page as rows of 0 (dot) and 255 (paper), through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    grey = subprocess.run(["convert", path, "-depth", "8", "gray:-"], check=True,
                          capture_output=True).stdout
    check(len(grey) == width * height, "page pixels read back")
    return width, height, grey


def cyan_column(px):
    """A graph column that shows the trace."""
    left, top, right, bottom = TRACE_AREA
    for x in range(left, right + 1):
        if any(px(x, y) == CYAN for y in range(top, bottom + 1)):
            return x
    raise AssertionError("no trace column on the screen")


def main():
    demo, escp2png = sys.argv[1], sys.argv[2]
    run_test([demo], lambda s, work: run(s, work, escp2png), timeout_s=20.0)
    print("print: the stream in dsoview-print.prn is the picture on the screen")


def run(s, work, escp2png):
    prn = os.path.join(work, "dsoview-print.prn")
    s.find_window()
    s.wait_screen(start_up_screen)
    s.keys("F6", "F1")
    left, top, right, bottom = TRACE_AREA
    s.wait_screen(lambda px: sum(px(x, y) == CYAN for x in range(left, right + 1, 4)
                                 for y in range(top, bottom + 1, 2)) > 50)
    check(not os.path.exists(prn), "nothing printed before F2")

    s.keys("F2")
    wait_for(lambda: file_size(prn) >= STREAM_SIZE, "dsoview-print.prn gets the stream")
    px = s.screenshot()
    check(file_size(prn) == STREAM_SIZE, "one print is %d bytes, not %d"
          % (STREAM_SIZE, file_size(prn)))
    with open(prn, "rb") as f:
        stream = f.read()
    check(stream[:4] == b"\x1b\x4c\x80\x02" and stream[-5:] == b"\x1b\x33\x18\x0a\x0c",
          "the stream starts with a band header and ends with a trailer and FF")

    subprocess.run([escp2png, prn, os.path.join(work, "page")], check=True)
    check(not os.path.exists(os.path.join(work, "page-2.png")), "one page")
    width, height, grey = read_page(os.path.join(work, "page-1.png"))
    check((width, height) == (PAGE_WIDTH, PAGE_HEIGHT), "page is 640 x 376, not %dx%d"
          % (width, height))

    def dot(x, y):
        return grey[y * width + x] == 0

    for x, y in FRAME_CORNERS:
        check(px(x, y) == LIGHT_GREY and dot(x, y), "graticule corner (%d, %d) printed" % (x, y))
    column = cyan_column(px)
    for y in range(GRAPH_TOP, GRAPH_BOTTOM + 1):
        check(dot(column, y) == (px(column, y) != BLACK),
              "trace column %d, row %d printed as shown" % (column, y))

    # Row 41 now says where the print went; the print was made before it said so.
    notice = row_pixels(NOTICE_ROW)
    wrong = [(x, y) for y in range(PAGE_HEIGHT) for x in range(PAGE_WIDTH)
             if y not in notice and dot(x, y) != (y < SCREEN_HEIGHT and px(x, y) != BLACK)]
    check(not wrong, "%d dots differ from the screen, first at %s" % (len(wrong), wrong[:5]))
    check(not any(dot(x, y) for y in notice for x in range(PAGE_WIDTH)),
          "no notice on row 41 of the print")
    check(px.count(LIGHT_GREY, 0, notice[0], 639, notice[-1]) > 0,
          "row 41 says where the print went")

    close_and_expect_0(s)


if __name__ == "__main__":
    main()
