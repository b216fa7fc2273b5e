"""The Sine page and the spectrum views in a real X server, typed with real keys.

usage: /usr/bin/python3 spectrum_test.py DSOVIEW_DEMO FONT_TABLE_CPP CASE [PICTURE [--update]]

CASE is one of:
  keys        F6 F1 fetches channel 1 (a sine of 40 Hz, 2.67 V peak at 1 V and 10 ms a
              division). F9 F6 shows the Sine page; F8 steps the view flat-top, Hann, time,
              flat-top, each with its scale line on text row 1 and the sine's bin at its
              place; the view stays in the main menu and is F4's picture; F7 (the cursor
              menu) brings the time view back.
  screenshot  the README's picture of a spectrum: the demo after F6 F1 and F9 F6 F8,
              compared pixel for pixel with PICTURE (docs/spectrum.png); --update writes it.
"""

import os
import sys

from cursors_test import read_font, text_at
from files_test import read_png
from harness import (CYAN, FIRST_BANK_ROW, GRAPH_LEFT, GRAPH_TOP, READOUT_HEADING_ROW,
                     TRACE_AREA, check, close_and_expect_0, label_line, run_test,
                     start_up_screen, wait_for)
from screenshot_test import START_SIZE, rgb_of_png, write_png

SCALE_ROW = 1  # the scale line: text row 1, columns 10 to 72
FIRST_SAMPLE = (GRAPH_LEFT + 1, 129)  # the time view: channel 1's sine starts on the centre row
FLAT_TOP = "Spectrum flat-top  250 Hz/div  10 dB/div  top +10 dBV"
HANN = "Spectrum Hann  250 Hz/div  10 dB/div  top +10 dBV"
# Column 30 on: the Sine page's heading, the degree sign (0xF8) apart.
SINE_HEADING = ("  f Hz Ampl V Offs V Phase", "  SINAD ENOB b  THD % ")


def scale_line(px, glyphs):
    return text_at(px, glyphs, SCALE_ROW, 10, 72).rstrip()


def sine_peak(px):
    """(screen column, row) of the highest cyan pixel of the graticule, or None."""
    for y in range(GRAPH_TOP + 9, GRAPH_TOP + 250):
        for x in range(GRAPH_LEFT + 7, GRAPH_LEFT + 508):
            if px(x, y) == CYAN:
                return x, y
    return None


def fetch_channel_1(s):
    px = s.wait_screen(start_up_screen)
    main_labels = label_line(px)
    s.keys("F6", "F1")
    s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400 and label_line(px) == main_labels)
    return main_labels


def keys(s, work, glyphs):
    main_labels = fetch_channel_1(s)
    s.keys("F9", "F6")
    px = s.wait_screen(lambda px: text_at(px, glyphs, READOUT_HEADING_ROW, 30, 55)
                       == SINE_HEADING[0])
    check(text_at(px, glyphs, READOUT_HEADING_ROW, 57, 78) == SINE_HEADING[1],
          "the Sine page's heading: %r" % text_at(px, glyphs, READOUT_HEADING_ROW, 30, 78))
    row = text_at(px, glyphs, FIRST_BANK_ROW, 30, 78)
    check(row[:14] == " 40.0   2.67  ", "channel 1's f and Ampl: %r" % row)
    measure_labels = label_line(px)

    # 40 Hz is bin 4.1 of 512 samples at 5 kHz: column 7 + 1000 x 4.1 / 512 = 15 of the view.
    # 1.89 V rms is +5.5 dBV, 4.5 dB under the top: view row 9 + 4.5 x 3 = 22.5.
    for line, peak_rows in ((FLAT_TOP, range(21, 25)), (HANN, range(21, 27))):
        s.keys("F8")
        px = s.wait_screen(lambda px: scale_line(px, glyphs) == line)
        x, y = sine_peak(px)
        check(abs(x - (GRAPH_LEFT + 15)) <= 1 and y in peak_rows,
              "%s: the sine's peak at %r" % (line, (x, y)))
        check(label_line(px) == measure_labels, "F8 keeps the menu open")
    s.keys("F8")
    px = s.wait_screen(lambda px: scale_line(px, glyphs) == "")
    check(px(*FIRST_SAMPLE) == CYAN, "the time view's trace")
    s.keys("F8", "F10")
    px = s.wait_screen(lambda px: label_line(px) == main_labels)
    check(scale_line(px, glyphs) == FLAT_TOP, "the view stays in the main menu")

    s.keys("F4")
    png = os.path.join(work, "dsoview-001.png")
    wait_for(lambda: os.path.exists(png), "F4 saved")
    width, height, rgb = read_png(png)
    px = s.screenshot()
    wrong = [(x, y) for y in range(0, 8 * 24, 2) for x in range(0, width, 3)
             if tuple(rgb[3 * (y * width + x):3 * (y * width + x) + 3]) != px.window_rgb(x, y)]
    check((width, height) == START_SIZE and not wrong,
          "F4's picture shows the spectrum as the window does: %d pixels differ" % len(wrong))

    s.keys("F7")
    px = s.wait_screen(lambda px: scale_line(px, glyphs) == "" and label_line(px) != main_labels)
    check(px(*FIRST_SAMPLE) == CYAN, "the cursor menu brings the time view back")
    s.keys("F10")
    s.wait_screen(lambda px: label_line(px) == main_labels)
    close_and_expect_0(s)


def screenshot(s, picture, update, glyphs):
    fetch_channel_1(s)
    s.keys("F9", "F6", "F8")
    px = s.wait_screen(lambda px: scale_line(px, glyphs) == FLAT_TOP
                       and text_at(px, glyphs, READOUT_HEADING_ROW, 30, 55) == SINE_HEADING[0])
    check((px.width, px.height) == START_SIZE, "the window is %dx%d" % (px.width, px.height))
    shot = os.path.join(os.path.dirname(picture) if update else os.getcwd(), "spectrum-now.ppm")
    s.screenshot(save_as=shot)
    with open(shot, "rb") as f:
        ppm = f.read()
    os.remove(shot)
    if update:
        write_png(ppm, picture)
        print("spectrum: %s written" % picture)
    else:
        now = os.path.join(os.getcwd(), "spectrum-now.png")
        write_png(ppm, now)
        committed, window = rgb_of_png(picture), rgb_of_png(now)
        check(committed == window, "%s and the window differ; the window is in %s (run with "
              "--update when the change is meant)" % (picture, now))
        os.remove(now)
        print("spectrum: the window is %s, pixel for pixel" % picture)
    close_and_expect_0(s)


def main():
    demo, glyphs, case = sys.argv[1], read_font(sys.argv[2]), sys.argv[3]
    if case == "keys":
        run_test([demo], lambda s, work: keys(s, work, glyphs), timeout_s=20.0)
    else:
        picture, update = sys.argv[4], "--update" in sys.argv[5:]
        run_test([demo], lambda s, work: screenshot(s, picture, update, glyphs), timeout_s=20.0)
    print("spectrum %s: passed" % case)


if __name__ == "__main__":
    main()
