"""Channel pairs in a real X server: F9 F7's Pair page and F9 F9's XY view, with real keys.

usage: /usr/bin/python3 pair_test.py DSOVIEW_DEMO FONT_TABLE_CPP CASE [PICTURE [--update]]

xy      dsoview-demo starts with a waveform file of CH1 and CH2 at one time base (two sines,
        CH2 45 degrees behind at 150 codes of 2 V/div against 90 of 1 V/div): F9 F7 shows
        CH1's row as the reference and CH2's figures against it; F9 draws the XY view,
        CH 2's colour only, its scale line naming both V/div; the window is compared pixel
        for pixel with PICTURE (docs/xy.png; --update writes it); F10 and F7 (the cursor
        menu) bring the time view back, both traces drawn.
needs   the demo's own CH1 (10 mS) and CH2 (20 uS): F9 F9 draws the graticule alone and
        says "XY needs CH 1 and CH 2 at one time base"; F9 again shows the traces.
"""

import math
import os
import sys
import tempfile

from cursors_test import read_font, text_at
from harness import (BLACK, CYAN, FIRST_BANK_ROW, GRAPH_BOTTOM, GRAPH_LEFT, GRAPH_RIGHT,
                     GRAPH_TOP, READOUT_HEADING_ROW, RED, TRACE_AREA, Session, check,
                     close_and_expect_0, label_line, start_up_screen)
from screenshot_test import rgb_of_png, write_png

SCALE_ROW = 1  # the view's scale line: text row 1, columns 10 to 72
GRATICULE = (GRAPH_LEFT + 7, GRAPH_TOP + 9, GRAPH_LEFT + 507, GRAPH_TOP + 249)
START_SIZE = (1280, 960)


def reply(name, settings, codes):
    """The instrument's curve reply: name, settings digits, mode, count, samples, checksum."""
    body = "00%04X" % len(codes) + "".join("%02X" % c for c in codes)
    total = 0x00 + (len(codes) >> 8) + (len(codes) & 0xFF) + sum(codes)
    return "CURV %s:%s%s%02X;" % (name, settings, body, (-total) & 0xFF)


def write_pair_file(path):
    """CH1 and CH2 at 20 uS/div (settings digit 4 is the time base's 8), 1.0 and 2.0 V/div."""
    period = 102.4  # samples: five periods in the record
    ch1 = [round(128 + 90 * math.sin(2 * math.pi * k / period)) for k in range(512)]
    ch2 = [round(128 + 75 * math.sin(2 * math.pi * k / period - math.pi / 4))
           for k in range(512)]
    with open(path, "w") as f:
        f.write("# dsoview waveforms 1\n")
        f.write("# CH1 reply %s\n" % reply("CH1", "0700803010", ch1))
        f.write("# CH2 reply %s\n" % reply("CH2", "0001803010", ch2))
        f.write("sample,CH1_s,CH1_V,CH2_s,CH2_V\n")


def scale_line(px, glyphs):
    return text_at(px, glyphs, SCALE_ROW, 10, 72).rstrip()


def colour_in_graticule(px, colour):
    return px.count(colour, *GRATICULE)


def case_xy(demo, glyphs, picture, update):
    with tempfile.TemporaryDirectory() as work, Session(timeout_s=20.0) as s:
        write_pair_file(os.path.join(work, "pair.csv"))
        s.start([demo, "pair.csv"], cwd=work)
        try:
            s.find_window()
            px = s.wait_screen(lambda px: start_up_screen(px)
                               and px.count(CYAN, *TRACE_AREA) > 400
                               and px.count(RED, *TRACE_AREA) > 400)
            main_labels = label_line(px)
            check(scale_line(px, glyphs) == "", "the time view has no scale line")

            s.keys("F9")
            s.wait_screen(lambda px: label_line(px) != main_labels)
            s.keys("F7")
            px = s.wait_screen(lambda px: text_at(px, glyphs, READOUT_HEADING_ROW, 31, 78)
                               == "Dly s Phase?   Gain     dB  Lag s   Corr        ")
            ch1 = text_at(px, glyphs, FIRST_BANK_ROW, 30, 78)
            ch2 = text_at(px, glyphs, FIRST_BANK_ROW + 1, 30, 78)
            check(ch1 == "   ref " + " " * 42, "CH1 is the reference: %r" % ch1)
            # 45 degrees of 102.4 samples of 0.4 us: 5.12 us; the gain 150 / 90 codes of
            # volts, 4.44 dB (4.45 from the whole codes); cos 45 degrees.
            cells = [ch2[i:i + 7] for i in range(0, 49, 7)]
            check(cells[0] == " 5.12u " and cells[1] == "-45.0  " and cells[2] == " 1.67  "
                  and cells[3] in (" 4.44  ", " 4.45  ") and cells[4] == " 5.12u "
                  and cells[5] == " 0.71  " and cells[6] == " " * 7,
                  "CH2 against CH1: %r" % ch2)

            s.keys("F9")
            px = s.wait_screen(lambda px: scale_line(px, glyphs)
                               == "XY  x CH 1  1.0 V/div  y CH 2  2.0 V/div")
            check(colour_in_graticule(px, RED) > 300, "the figure is drawn in CH 2's colour")
            check(colour_in_graticule(px, CYAN) == 0, "no trace of CH 1 over time")
            # The ellipse's widest column: 90 codes of 5/3 columns either side of the centre.
            columns = [x for x in range(GRATICULE[0], GRATICULE[2] + 1)
                       if any(px(x, y) == RED for y in range(GRATICULE[1], GRATICULE[3] + 1))]
            check(abs(min(columns) - (GRAPH_LEFT + 257 - 150)) <= 1
                  and abs(max(columns) - (GRAPH_LEFT + 257 + 150)) <= 1,
                  "the figure spans columns %d to %d" % (min(columns), max(columns)))
            check(text_at(px, glyphs, FIRST_BANK_ROW, 30, 36) == "   ref ",
                  "the Pair page stays below the figure")

            check((px.width, px.height) == START_SIZE, "the window is %dx%d"
                  % (px.width, px.height))
            shot = os.path.join(work, "now.ppm")
            s.screenshot(save_as=shot)
            with open(shot, "rb") as f:
                ppm = f.read()
            if update:
                write_png(ppm, picture)
                print("pair: %s written" % picture)
            else:
                now = os.path.join(work, "now.png")
                write_png(ppm, now)
                _, _, committed = rgb_of_png(picture)
                _, _, window = rgb_of_png(now)
                if window != committed:
                    kept = os.path.join(os.getcwd(), "xy-now.png")
                    write_png(ppm, kept)
                    raise AssertionError("%s and the window differ; the window is in %s "
                                         "(run with --update when the change is meant)"
                                         % (picture, kept))

            # The view stays in the main menu; the cursor menu brings the time view back.
            s.keys("F10")
            px = s.wait_screen(lambda px: label_line(px) == main_labels)
            check(scale_line(px, glyphs).startswith("XY  x CH 1"), "the XY view stays")
            s.keys("F7")
            px = s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400
                               and scale_line(px, glyphs) == "")
            check(px.count(RED, *TRACE_AREA) > 400, "both traces over time again")
            s.keys("F10")
            s.wait_screen(lambda px: label_line(px) == main_labels)
            close_and_expect_0(s)
        except BaseException:
            print("program output:\n" + s.output(), file=sys.stderr)
            raise


def case_needs(demo, glyphs):
    with tempfile.TemporaryDirectory() as work, Session(timeout_s=20.0) as s:
        s.start([demo], cwd=work)
        try:
            s.find_window()
            px = s.wait_screen(start_up_screen)
            main_labels = label_line(px)
            for key, colour in (("F1", CYAN), ("F2", RED)):
                s.keys("F6")
                s.wait_screen(lambda px: label_line(px) != main_labels)
                s.keys(key)
                s.wait_screen(lambda px: px.count(colour, *TRACE_AREA) > 400
                              and label_line(px) == main_labels)
            s.keys("F9")
            s.wait_screen(lambda px: label_line(px) != main_labels)
            s.keys("F9")
            px = s.wait_screen(lambda px: scale_line(px, glyphs)
                               == "XY needs CH 1 and CH 2 at one time base")
            check(colour_in_graticule(px, RED) == 0 and colour_in_graticule(px, CYAN) == 0,
                  "the graticule alone")
            s.keys("F9")
            px = s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400
                               and px.count(RED, *TRACE_AREA) > 400)
            check(scale_line(px, glyphs) == "", "the time view again, without a scale line")
            s.keys("F10")
            s.wait_screen(lambda px: label_line(px) == main_labels)
            close_and_expect_0(s)
        except BaseException:
            print("program output:\n" + s.output(), file=sys.stderr)
            raise


def main():
    demo, font_table, case = sys.argv[1], sys.argv[2], sys.argv[3]
    glyphs = read_font(font_table)
    if case == "xy":
        case_xy(demo, glyphs, sys.argv[4], "--update" in sys.argv[5:])
    elif case == "needs":
        case_needs(demo, glyphs)
    else:
        raise SystemExit("unknown case %r" % case)
    print("pair %s: ok" % case)


if __name__ == "__main__":
    main()
