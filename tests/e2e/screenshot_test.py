"""The README's picture is the real window: dsoview-demo after F6 F1 and F6 F4.

usage: /usr/bin/python3 screenshot_test.py DSOVIEW_DEMO PICTURE [--update]

Starts the demo in a private X server at its start size, fetches channel 1 and reference
memory 2, takes a screenshot of the window and compares it pixel for pixel with PICTURE
(docs/screenshot.png). Any pixel that differs fails the test, and the window's picture is
left beside the build as screenshot-now.png to look at. With --update the screenshot is
written to PICTURE instead (as a 16-colour PNG without time stamps), for a change that
alters the screen on purpose.
"""

import os
import subprocess
import sys

from harness import (BROWN, CYAN, FIRST_BANK_ROW, TRACE_AREA, check, close_and_expect_0,
                     label_line, row_pixels, run_test, start_up_screen)

START_SIZE = (1280, 960)  # the window's size at start-up


def rgb_of_png(path):
    """(width, height, rgb bytes) of a picture file, through ImageMagick."""
    shown = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                           check=True, timeout=30, stdin=subprocess.DEVNULL)
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                          check=True, timeout=30, text=True, stdin=subprocess.DEVNULL)
    width, height = (int(n) for n in size.stdout.split())
    return width, height, shown.stdout


def write_png(ppm, path):
    """The screenshot as a PNG of its 16 colours, without the time chunks a date changes."""
    subprocess.run(["convert", "ppm:-", "-strip", "-define", "png:exclude-chunks=date,time",
                    "PNG8:" + path], input=ppm, check=True, timeout=30)


def settings_line_lit(px, row):
    return any(px(x, y) != 0 for y in row_pixels(row) for x in range(0, 27 * 8))


def main():
    demo, picture = sys.argv[1], sys.argv[2]
    update = "--update" in sys.argv[3:]

    def run(s, work):
        s.find_window()
        main_menu = label_line(s.wait_screen(start_up_screen))
        s.keys("F6", "F1")
        s.wait_screen(lambda px: settings_line_lit(px, FIRST_BANK_ROW)
                      and px.count(CYAN, *TRACE_AREA) > 400)
        s.keys("F6", "F4")
        # Both curves drawn, and the main menu's bar back after the fetch.
        px = s.wait_screen(lambda px: settings_line_lit(px, FIRST_BANK_ROW + 1)
                           and px.count(BROWN, *TRACE_AREA) > 400
                           and label_line(px) == main_menu)
        check((px.width, px.height) == START_SIZE, "the window is %dx%d" % (px.width, px.height))
        shot = os.path.join(work, "now.ppm")
        s.screenshot(save_as=shot)
        with open(shot, "rb") as f:
            ppm = f.read()
        if update:
            write_png(ppm, picture)
            print("screenshot: %s written" % picture)
        else:
            now = os.path.join(work, "now.png")
            write_png(ppm, now)
            width, height, committed = rgb_of_png(picture)
            _, _, window = rgb_of_png(now)
            differing = 0 if window == committed else sum(
                1 for i in range(0, min(len(window), len(committed)), 3)
                if window[i:i + 3] != committed[i:i + 3])
            if (width, height) != START_SIZE or differing or len(window) != len(committed):
                kept = os.path.join(os.getcwd(), "screenshot-now.png")
                write_png(ppm, kept)
                raise AssertionError(
                    "%s (%dx%d) and the window differ in %d pixels; the window is in %s "
                    "(run with --update when the change is meant)"
                    % (picture, width, height, differing, kept))
            print("screenshot: the window is %s, pixel for pixel" % picture)
        close_and_expect_0(s)

    run_test([demo], run, timeout_s=20.0)


if __name__ == "__main__":
    main()
