"""Two builds' windows, compared pixel for pixel in the same states.

usage: /usr/bin/python3 bench/window_pixels.py OLD_DSOVIEW_DEMO NEW_DSOVIEW_DEMO [SAVE_DIR]

Runs each program in a private Xvfb and walks it through the same states: start-up,
F1 twice (both graticule forms), two fetches from the simulated instrument, the
cursor menu with both cursors moved, and the window resized to several sizes (4:3,
wider, taller, odd sizes, the smallest).  In each state it takes a screenshot of the
whole window (every pixel, bars included) once the picture has settled, and prints
how many pixels differ between the two programs.  With SAVE_DIR, each screenshot is
kept there as STATE-old.ppm and STATE-new.ppm.  A check to run when the way the
window is drawn changes; it exits with 1 when any pixel differs.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import BROWN, CYAN, TRACE_AREA, label_line, start_up_screen  # noqa: E402


def settled(s, predicate):
    """The window's raw pixels once predicate holds and two screenshots in a row agree."""
    s.wait_screen(predicate)
    deadline = time.monotonic() + 10.0
    last = s.screenshot()
    while time.monotonic() < deadline:
        time.sleep(0.2)
        now = s.screenshot()
        if (now.width, now.height, now._pixels) == (last.width, last.height, last._pixels):
            return now
        last = now
    raise TimeoutError("the window did not settle")


def resized(width, height):
    def step(s):
        s.resize_window(width, height)
        # A small window leaves screen pixels out, the graticule's among them: the size it is.
        return lambda px: (px.width, px.height) == (width, height)
    return "resized-%dx%d" % (width, height), step


def keys(name, names, predicate):
    def step(s):
        s.keys(*names)
        return predicate
    return name, step


def states():
    """(name, step): step(s) acts and returns what the screen must show afterwards."""
    main_labels = []

    def start(s):
        main_labels.append(label_line(s.wait_screen(start_up_screen)))
        return start_up_screen

    def in_main_menu(px):
        return label_line(px) == main_labels[0]

    return [
        ("start-up", start),
        keys("f1-frame", ["F1"], lambda px: px(*harness.CENTRE_LINE) == harness.BLACK),
        keys("f1-full", ["F1"], lambda px: px(*harness.CENTRE_LINE) == harness.LIGHT_GREY),
        keys("fetch-ch1", ["F6", "F1"],
             lambda px: in_main_menu(px) and px.count(CYAN, *TRACE_AREA) > 400),
        keys("fetch-ref2", ["F6", "F4"],
             lambda px: in_main_menu(px) and px.count(BROWN, *TRACE_AREA) > 400),
        keys("cursor-menu", ["F7"], lambda px: not in_main_menu(px)),
        keys("cursors-moved", ["F5", "F5", "F5", "F2", "F6", "F3", "F7"],
             lambda px: not in_main_menu(px)),
        keys("back-to-main", ["F10"], in_main_menu),
        resized(1600, 960),
        resized(1280, 1200),
        resized(1000, 1000),
        resized(1001, 751),
        resized(641, 481),
        resized(333, 900),
        resized(320, 175),
        resized(1280, 960),
    ]


def run(program, save_dir, tag):
    shots = {}
    with tempfile.TemporaryDirectory() as work, harness.Session(timeout_s=20.0) as s:
        s.start([program], cwd=work)
        for name, step in states():
            predicate = step(s)
            px = settled(s, predicate)
            shots[name] = (px.width, px.height, px._pixels)
            if save_dir:
                with open(os.path.join(save_dir, "%s-%s.ppm" % (name, tag)), "wb") as f:
                    f.write(b"P6\n%d %d\n255\n" % (px.width, px.height) + px._pixels)
        harness.close_and_expect_0(s)
    return shots


def main():
    old, new = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    save_dir = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    if save_dir:
        os.makedirs(save_dir, exist_ok=True)
    old_shots = run(old, save_dir, "old")
    new_shots = run(new, save_dir, "new")
    differing_states = 0
    for name, _ in states():
        (ow, oh, op), (nw, nh, np_) = old_shots[name], new_shots[name]
        if (ow, oh) != (nw, nh):
            print("%-16s size differs: %dx%d against %dx%d" % (name, ow, oh, nw, nh))
            differing_states += 1
            continue
        differ = sum(1 for i in range(0, len(op), 3) if op[i:i + 3] != np_[i:i + 3])
        differing_states += differ > 0
        print("%-16s %4d x %-4d %8d pixels, %d differ" % (name, ow, oh, ow * oh, differ))
    sys.exit(1 if differing_states else 0)


if __name__ == "__main__":
    main()
