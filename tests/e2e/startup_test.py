"""dsoview in a real X server: the start-up screen, F1, q, and closing the window.

usage: /usr/bin/python3 startup_test.py DSOVIEW CASE
CASE: keys          start-up graticule, F1 takes the centre line away, q ends with 0
      close-main    a close request in the main menu ends with status 0
      close-source  the same in the source menu (after F6)
      close-cursor  the same in the cursor menu (after F7)
      close-comment the same while the comment editor is open (after F5)
      close-load    the same while the Load editor is open (after F3)
      close-erase   the same in the Erase menu (after F8)
      close-measure the same in the Measure menu (after F9)
      close-fetch   the same while a curve comes in (DSOVIEW is dsoview-demo, F6 F1)
      resize        a resized window keeps the picture at 4:3 between black bars
      type-ahead    F1 typed while a curve comes in is read afterwards (DSOVIEW is dsoview-demo)
      hang-up       SIGHUP (the terminal closed) while a curve comes in ends with status 0, as
                    a close request does (DSOVIEW is dsoview-demo)
      closed-stderr started with stderr closed, the window still takes keys and ends with 0:
                    the port's reason on stderr goes to /dev/null, not into the X connection
      title         the window's title: "dsoview", and the demo's says that its instrument
                    is simulated
"""

import os

import signal
import sys

from harness import (BLACK, CENTRE_LINE, CENTRE_TICK, CYAN, FRAME_CORNER, GRAPH_LEFT, LIGHT_GREY,
                     TRACE_AREA, check, close_and_expect_0, label_line, quit_and_expect_0,
                     run_test, start_up_screen, viewer_argv)

MARGIN = (GRAPH_LEFT + 3, 3)  # the viewport's margin stays empty


def case_keys(s):
    px = s.wait_screen(start_up_screen)
    check(px(*CENTRE_LINE) == LIGHT_GREY, "full grid: the centre line is drawn")
    check(px(*MARGIN) == BLACK, "the graph margin is empty")
    check(px.width == 1280 and px.height == 960, "window is %dx%d" % (px.width, px.height))

    s.keys("F1")
    px = s.wait_screen(lambda px: px(*CENTRE_LINE) == BLACK)
    check(px(*FRAME_CORNER) == LIGHT_GREY, "frame form: the frame stays")
    check(px(*CENTRE_TICK) == LIGHT_GREY, "frame form: the ticks stay")

    quit_and_expect_0(s)


def close_in(menu_key):
    def case(s):
        px = s.wait_screen(start_up_screen)
        if menu_key:
            main_labels = label_line(px)
            s.keys(menu_key)
            s.wait_screen(lambda px: label_line(px) != main_labels)
        close_and_expect_0(s)
    return case


def close_during_fetch(s):
    # The simulated instrument paces its reply at 9600 baud, about a second long: the
    # close request comes while the viewer waits for the reply's bytes.
    s.wait_screen(start_up_screen)
    s.keys("F6", "F1")
    close_and_expect_0(s)


def case_hang_up(s):
    s.wait_screen(start_up_screen)
    s.keys("F6", "F1")
    s.proc.send_signal(signal.SIGHUP)
    status = s.wait_exit()
    check(status == 0, "SIGHUP during a fetch ends the program with status 0, not %r" % status)


def case_closed_stderr(s):
    # The port (/dev/null, no serial port) is refused with a line on stderr after the
    # window is open, and again at each fetch: F6 F1 tries it once more.
    s.wait_screen(start_up_screen)
    s.keys("F6", "F1")
    s.wait_screen(lambda px: label_line(px) == label_line(s.wait_screen(start_up_screen)))
    s.keys("F1")
    s.wait_screen(lambda px: px(*CENTRE_LINE) == BLACK)
    quit_and_expect_0(s)


def case_type_ahead(s):
    # F6 F1 fetches channel 1 (about a second at 9600 baud); the F1 typed right after
    # waits until the fetch is done, then switches the graticule to its frame form.
    s.wait_screen(start_up_screen)
    s.keys("F6", "F1", "F1")
    px = s.wait_screen(lambda px: px(*CENTRE_LINE) != LIGHT_GREY
                       and px.count(CYAN, *TRACE_AREA) > 400)
    check(px(*FRAME_CORNER) == LIGHT_GREY, "the frame stays")
    quit_and_expect_0(s)


def bars_black(px):
    """Every window pixel outside the 4:3 picture is black (sampled every 4 pixels)."""
    outside = [(x, y) for y in range(0, px.height, 4) for x in range(0, px.width, 4)
               if not (px.left <= x < px.left + px.shown_w and px.top <= y < px.top + px.shown_h)]
    return all(px.window_rgb(x, y) == (0, 0, 0) for x, y in outside)


def case_title(s, program):
    s.wait_screen(start_up_screen)
    want = ("dsoview demo (simulated oscilloscope)"
            if os.path.basename(program) == "dsoview-demo" else "dsoview")
    check(s.window_title() == want, "the window's title is %r, not %r" % (want, s.window_title()))
    quit_and_expect_0(s)


def case_resize(s):
    s.wait_screen(start_up_screen)
    for width, height in [(1600, 960), (1000, 1000), (1280, 960)]:
        # A vertical division line and the pixels beside it: any shift or stretch shows.
        def shown_right(px):
            return ((px.width, px.height) == (width, height) and start_up_screen(px)
                    and px(GRAPH_LEFT + 57, 20) == LIGHT_GREY
                    and px(GRAPH_LEFT + 56, 20) == BLACK and px(GRAPH_LEFT + 58, 20) == BLACK
                    and px(*MARGIN) == BLACK and bars_black(px))
        s.resize_window(width, height)
        s.wait_screen(shown_right)
    close_and_expect_0(s)


CASES = {
    "keys": case_keys,
    "close-main": close_in(None),
    "close-source": close_in("F6"),
    "close-cursor": close_in("F7"),
    "close-comment": close_in("F5"),
    "close-load": close_in("F3"),
    "close-erase": close_in("F8"),
    "close-measure": close_in("F9"),
    "close-fetch": close_during_fetch,
    "resize": case_resize,
    "type-ahead": case_type_ahead,
    "hang-up": case_hang_up,
    "closed-stderr": case_closed_stderr,
}


def main():
    program, case = sys.argv[1], sys.argv[2]
    argv = viewer_argv(program)
    if case == "closed-stderr":
        argv = ["/bin/sh", "-c", 'exec "$0" "$@" 2>&-'] + argv
    if case == "title":
        run_test(argv, lambda s, work: case_title(s, program))
    else:
        run_test(argv, lambda s, work: CASES[case](s))
    print("ok:", case)


if __name__ == "__main__":
    main()
