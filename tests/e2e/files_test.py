"""dsoview-demo in a real X server: a curve and a comment saved with F4, loaded back in a
second run.

usage: /usr/bin/python3 files_test.py DSOVIEW_DEMO [f3|cli|fifo|symbols]

First run: F6 F1 fetches channel 1, F5 types a comment and Enter keeps it, F4 saves
dsoview-001.csv and dsoview-001.png into the working folder.  The picture must be the
window exactly as it showed before F4 (the window is at its start size, 1280 x 960).
Second run, in the same folder: with f3 (the default), F3, the file's name, Enter; with
cli, the name on the command line.  The graph, the settings line and the comment row must
then be the first run's, pixel for pixel.

fifo: a FIFO nobody writes to, named on the command line and then with F3, is refused with
a notice at once: the window keeps drawing and closes when asked.
symbols: the comment "5 °C ±5 V" typed through X and saved is UTF-8 in the file; a
character the screen lacks (中) is refused on the notice row and leaves the comment alone.
"""

import os
import subprocess
import sys
import tempfile

from harness import (CELL, CYAN, FIRST_BANK_ROW, GRAPH_BOTTOM, GRAPH_LEFT, GRAPH_RIGHT, GRAPH_TOP,
                     NOTICE_ROW, SCREEN_WIDTH, Session, TRACE_AREA, WHITE, check,
                     close_and_expect_0, row_pixels, start_up_screen, wait_for)

COMMENT_ROW = 40
COMMENT = "Bench 4, pump 3"


def lit(px, row, colour=None):
    """Pixels of text row row that are not black (or that are colour)."""
    return sum(1 for y in row_pixels(row) for x in range(SCREEN_WIDTH)
               if (px(x, y) == colour if colour is not None else px(x, y) != 0))


def compared_pixels():
    """The graph viewport, the first settings row and the comment row, as screen pixels."""
    points = [(x, y) for y in range(GRAPH_TOP, GRAPH_BOTTOM + 1)
              for x in range(GRAPH_LEFT, GRAPH_RIGHT + 1)]
    for row in (FIRST_BANK_ROW, COMMENT_ROW):
        points += [(x, y) for y in row_pixels(row) for x in range(SCREEN_WIDTH)]
    return points


def read_png(path):
    """(width, height, rgb bytes) of a PNG, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return int(size[0]), int(size[1]), rgb


def first_run(demo, work):
    with Session(timeout_s=20.0) as s:
        s.start([demo], cwd=work)
        s.find_window()
        s.wait_screen(start_up_screen)
        s.keys("F6", "F1")
        s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400 and lit(px, FIRST_BANK_ROW))
        s.keys("F5")
        s.type_text(COMMENT)
        s.keys("Return")
        # Enter leaves the comment in white from column 1, and the main menu back.
        px = s.wait_screen(lambda px: lit(px, COMMENT_ROW, WHITE) > 100
                           and px(CELL * len(COMMENT) + 2, row_pixels(COMMENT_ROW)[3]) == 0)
        check(px.width == 1280 and px.height == 960, "window at its start size")

        s.keys("F4")
        csv = os.path.join(work, "dsoview-001.csv")
        png = os.path.join(work, "dsoview-001.png")
        s.wait_screen(lambda px: lit(px, NOTICE_ROW) > 0)
        wait_for(lambda: os.path.exists(csv) and os.path.exists(png), "both files saved")
        check(sorted(os.listdir(work)) == ["dsoview-001.csv", "dsoview-001.png"],
              "no other file in the folder: %r" % sorted(os.listdir(work)))
        with open(csv, encoding="ascii") as f:
            head = [next(f) for _ in range(5)]
        check(head[0] == "# dsoview waveforms 1\n", "format line: %r" % head[0])
        check(head[2] == "# simulated oscilloscope\n", "the demo's own line: %r" % head[2])
        check(head[3] == "# comment %s\n" % COMMENT, "comment line: %r" % head[3])
        check(head[4].startswith("# CH1 reply CURV CH1:"), "the reply of channel 1")

        # The picture is the window as it showed when F4 was pressed, pixel for pixel.
        width, height, rgb = read_png(png)
        check((width, height) == (1280, 960), "picture is %dx%d" % (width, height))
        wrong = [(x, y) for y in range(0, height) for x in range(0, width, 3)
                 if tuple(rgb[3 * (y * width + x):3 * (y * width + x) + 3])
                 != px.window_rgb(x, y)]
        check(not wrong, "%d picture pixels differ from the window, first %r"
              % (len(wrong), wrong[:3]))
        close_and_expect_0(s)
        return px


def second_run(demo, work, shown, how):
    with Session(timeout_s=20.0) as s:
        argv = [demo] + (["dsoview-001.csv"] if how == "cli" else [])
        s.start(argv, cwd=work)
        s.find_window()
        s.wait_screen(start_up_screen)
        if how == "f3":
            s.keys("F3")
            s.type_text("dsoview-001.csv")
            s.keys("Return")
        points = compared_pixels()
        px = s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400
                           and lit(px, COMMENT_ROW, WHITE) > 100)
        wrong = [p for p in points if px(*p) != shown(*p)]
        check(not wrong, "%d pixels of the graph, settings and comment rows differ from the "
              "first run, first %r" % (len(wrong), wrong[:3]))
        close_and_expect_0(s)


def fifo_run(demo, work):
    pipe = os.path.join(work, "pipe.csv")
    os.mkfifo(pipe)
    with Session(timeout_s=20.0) as s:
        s.start([demo, "pipe.csv"], cwd=work)
        s.find_window()
        s.wait_screen(lambda px: start_up_screen(px) and lit(px, NOTICE_ROW) > 0)
        s.keys("F3")
        for _ in range(len("pipe.csv")):
            s.keys("BackSpace")
        s.keys("F1")  # passed over by the editor; the window answers keys meanwhile
        s.type_text("pipe.csv")
        s.keys("Return")
        s.wait_screen(lambda px: lit(px, NOTICE_ROW) > 0 and lit(px, COMMENT_ROW) == 0)
        close_and_expect_0(s)


def symbols_run(demo, work):
    with Session(timeout_s=20.0) as s:
        s.start([demo], cwd=work)
        s.find_window()
        s.wait_screen(start_up_screen)
        s.keys("F6", "F1")
        s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400)
        s.keys("F5")
        s.type_text("5 \u00b0C \u00b15 V")
        s.wait_screen(lambda px: lit(px, COMMENT_ROW, WHITE) > 0 and lit(px, NOTICE_ROW) == 0)
        s.type_text("\u4e2d")
        s.wait_screen(lambda px: lit(px, NOTICE_ROW) > 0)
        s.keys("Return")
        s.keys("F4")
        csv = os.path.join(work, "dsoview-001.csv")
        wait_for(lambda: os.path.exists(csv) and os.path.getsize(csv) > 1000, "the file saved")
        wait_for(lambda: os.path.exists(os.path.join(work, "dsoview-001.png")), "the picture")
        with open(csv, encoding="utf-8") as f:
            head = [next(f) for _ in range(4)]
        check(head[3] == "# comment 5 \u00b0C \u00b15 V\n", "comment line: %r" % head[3])
        close_and_expect_0(s)


def main():
    demo = sys.argv[1]
    how = sys.argv[2] if len(sys.argv) > 2 else "f3"
    if how in ("fifo", "symbols"):
        with tempfile.TemporaryDirectory() as work:
            (fifo_run if how == "fifo" else symbols_run)(demo, work)
        print("files: %s" % how)
        return
    with tempfile.TemporaryDirectory() as work:
        shown = first_run(demo, work)
        second_run(demo, work, shown, how)
    print("files: saved, and loaded back (%s) as it was shown" % how)


if __name__ == "__main__":
    main()
