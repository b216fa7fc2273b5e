"""Start-up time, peak memory and the CPU of a cursor key, in a private X server.

usage: /usr/bin/python3 bench/window_bench.py BUILD_DIR [RUNS]

Each run starts a fresh Xvfb and in it, with DSOVIEW_FRAME_LOG=1 (the program then
writes a line on stderr with the CLOCK_MONOTONIC time of every frame it presents):

- start-up: from just before the program is started to its first presented frame,
  which is the whole start-up screen (the window is mapped by then, and the frame's
  pixels have reached the X server when the line is written); for build/dsoview and
  for build/dsoview-demo;
- key CPU: dsoview-demo fetches all six banks from its simulated instrument, opens
  the cursor menu, and then 200 F5 keys are typed (xdotool's 12 ms between keys, so
  each is handled and presented on its own, as a person types) that move the left
  cursor 200 single steps.  The time on a processor of every thread of dsoview and
  of the X server (/proc/PID/task/*/schedstat, in nanoseconds, not clock ticks),
  from before the first key to the last key's frame, divided by 200.  Beside the X
  server's share stands what 200 F12 keys cost it, which dsoview reads and drops:
  the typing's own share (xdotool's fake keys and their delivery), which is in the
  first figure too;
- peak RSS: VmHWM from /proc/PID/status, of dsoview after start-up and of
  dsoview-demo after the fetches and the keys;
- peak RSS at each window size: dsoview-demo in a 2600 x 2000 screen, the six banks
  fetched, the window set to the size, the cursor menu opened and a cursor moved.

It prints min / median / max over the runs (default 5) and the goals beside them.
A figure to report, not a test: it asserts nothing.
"""

import os
import re
import statistics
import sys
import tempfile
import time

# The end-to-end harness lives with the end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import (BLACK, CELL, FIRST_BANK_ROW, GRAPH_BOTTOM, GRAPH_TOP, WHITE,  # noqa: E402
                     label_line, row_pixels, start_up_screen)

STEPS = 200
FETCHES = 20
FRAME_LINE = re.compile(r"dsoview: frame (\d+) presented at (\d+\.\d+) s")
SOURCE_KEYS = ["F1", "F2", "F3", "F4", "F5", "F6"]  # the six banks, in the source menu
WINDOW_SIZES = [(640, 480), (1280, 960), (1600, 1200), (1920, 1440), (2560, 1920)]


def frames(s):
    """(number, CLOCK_MONOTONIC time) of every frame the program has logged."""
    return [(int(n), float(t)) for n, t in FRAME_LINE.findall(s.output())]


def first_frame_s(s, started):
    deadline = time.monotonic() + s.timeout_s
    while time.monotonic() < deadline:
        logged = frames(s)
        if logged:
            return logged[0][1] - started
        time.sleep(0.005)
    raise TimeoutError("no frame logged; is DSOVIEW_FRAME_LOG read?\n" + s.output())


def peak_rss_mb(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        kb = int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1))
    return kb / 1024.0


def on_processor_s(pid):
    """Time every thread of pid has run on a processor, in seconds (schedstat's first field)."""
    total_ns = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task), encoding="ascii") as f:
                total_ns += int(f.read().split()[0])
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return total_ns * 1e-9


def frames_settled(s, count_at_least, quiet_s=0.15):
    """Waits (bounded) until at least count_at_least frames are logged and no new one has
    come for quiet_s; reads the log only, so the X server does nothing meanwhile."""
    deadline = time.monotonic() + 30.0
    last, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        count = len(frames(s))
        if count != last:
            last, since = count, time.monotonic()
        elif count >= count_at_least and time.monotonic() - since >= quiet_s:
            return count
        time.sleep(0.01)
    raise TimeoutError("the frames did not settle")


def type_keys(s, name, count):
    """Types count presses of the key name into the window as a person would, 12 ms apart,
    through the XTEST extension from one connection: the key code is looked up once, so
    the X server's share of a key is the key's delivery and what the program draws."""
    from Xlib import X, XK, display
    from Xlib.ext import xtest

    d = display.Display(s.display)
    try:
        window = d.create_resource_object("window", s.find_window())
        d.set_input_focus(window, X.RevertToParent, X.CurrentTime)
        code = d.keysym_to_keycode(XK.string_to_keysym(name))
        for _ in range(count):
            xtest.fake_input(d, X.KeyPress, code)
            xtest.fake_input(d, X.KeyRelease, code)
            d.sync()
            time.sleep(0.012)
    finally:
        d.close()


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def settings_line_shown(px, bank):
    """The settings line of the bank-th bank (from 0) stands on its text row."""
    return any(px(x, y) != BLACK for y in row_pixels(FIRST_BANK_ROW + bank)
               for x in range(0, 27 * CELL))


def line_at(px, x):
    return all(px(x, y) == WHITE for y in range(GRAPH_TOP, GRAPH_BOTTOM))


def start(s, program, work):
    started = time.monotonic()
    s.start(harness.viewer_argv(program), cwd=work, env={"DSOVIEW_FRAME_LOG": "1"})
    return first_frame_s(s, started)


def run_viewer(program):
    """Start-up and peak RSS of dsoview idle in its main menu."""
    with tempfile.TemporaryDirectory() as work, harness.Session(timeout_s=20.0) as s:
        startup_s = start(s, program, work)
        s.wait_screen(start_up_screen)
        rss = peak_rss_mb(s.proc.pid)
        harness.close_and_expect_0(s)
    return startup_s, rss


def fetch_six_banks(s):
    """Fetches the six banks in the main menu; returns the main menu's label line."""
    px = s.wait_screen(start_up_screen)
    main_labels = label_line(px)
    for bank, key in enumerate(SOURCE_KEYS):
        s.keys("F6", key)
        s.wait_screen(lambda px: settings_line_shown(px, bank)
                      and label_line(px) == main_labels)
    return main_labels


def run_demo(program):
    """Start-up, CPU of a cursor key (dsoview's, the X server's, the typing's share of the
    X server), frames per key, peak RSS and threads of dsoview-demo."""
    with tempfile.TemporaryDirectory() as work, harness.Session(timeout_s=20.0) as s:
        startup_s = start(s, program, work)
        main_labels = fetch_six_banks(s)
        s.keys("F7")
        s.wait_screen(lambda px: label_line(px) != main_labels)
        pid, server = s.proc.pid, s._xvfb.pid

        # The typing's own share: F12 keys, which dsoview reads and drops.
        frames_settled(s, 0)
        server_before = on_processor_s(server)
        type_keys(s, "F12", STEPS)
        frames_before = frames_settled(s, 0)
        typing_ms = 1000.0 * (on_processor_s(server) - server_before) / STEPS

        cpu_before, server_before = on_processor_s(pid), on_processor_s(server)
        type_keys(s, "F5", STEPS)
        frames_after = frames_settled(s, frames_before + STEPS)
        key_ms = 1000.0 * (on_processor_s(pid) - cpu_before) / STEPS
        server_ms = 1000.0 * (on_processor_s(server) - server_before) / STEPS
        last_place = harness.GRAPH_LEFT + 6 + 10 + STEPS  # the left cursor from 10
        s.wait_screen(lambda px: line_at(px, last_place), timeout_s=30.0)
        frames_per_key = (frames_after - frames_before) / STEPS
        rss = peak_rss_mb(pid)
        task_count = threads(pid)
        harness.close_and_expect_0(s)
    return startup_s, key_ms, rss, frames_per_key, task_count, server_ms, typing_ms


def run_fetches(program):
    """CPU of each of FETCHES fetches of CH 1 from the paced simulated instrument in the
    window at its start size: dsoview's and the X server's, from the F1 of the source
    menu to the frame that shows the fetched curve, in ms; and the typing's share of the
    X server for one key.  The bank is erased (F8 F1) before each fetch, so that every
    fetch brings a curve the window does not show."""
    dsoview_ms, server_ms = [], []
    with tempfile.TemporaryDirectory() as work, harness.Session(timeout_s=20.0) as s:
        s.start(harness.viewer_argv(program), cwd=work, env={"DSOVIEW_FRAME_LOG": "1"})
        s.wait_screen(start_up_screen)
        pid, server = s.proc.pid, s._xvfb.pid
        count = frames_settled(s, 0)
        server_before = on_processor_s(server)
        type_keys(s, "F12", STEPS)
        count = frames_settled(s, 0)
        typing_ms = 1000.0 * (on_processor_s(server) - server_before) / STEPS
        for _ in range(FETCHES):
            # F8 F1 first: the fetched curve is not on the screen, as with a changed signal.
            type_keys(s, "F8", 1)
            count = frames_settled(s, count + 1)
            type_keys(s, "F1", 1)
            count = frames_settled(s, count + 1)
            type_keys(s, "F6", 1)
            count = frames_settled(s, count + 1)
            cpu_before, server_before = on_processor_s(pid), on_processor_s(server)
            type_keys(s, "F1", 1)
            count = frames_settled(s, count + 1, quiet_s=0.4)
            dsoview_ms.append(1000.0 * (on_processor_s(pid) - cpu_before))
            server_ms.append(1000.0 * (on_processor_s(server) - server_before))
        px = s.screenshot()
        if px.count(harness.CYAN, *harness.TRACE_AREA) < 400:
            raise RuntimeError("the fetched curve is not on the screen")
        harness.close_and_expect_0(s)
    return statistics.median(dsoview_ms), statistics.median(server_ms), typing_ms


def run_size(program, width, height):
    """Peak RSS of dsoview-demo with six banks and moved cursors in a width x height window."""
    with tempfile.TemporaryDirectory() as work, \
            harness.Session(timeout_s=20.0, screen="2600x2000x24") as s:
        s.start(harness.viewer_argv(program), cwd=work)
        main_labels = fetch_six_banks(s)
        s.resize_window(width, height)
        s.wait_screen(lambda px: (px.width, px.height) == (width, height))
        s.keys("F7", "F5", "F5", "F7")
        s.wait_screen(lambda px: label_line(px) != main_labels)
        time.sleep(0.3)
        rss = peak_rss_mb(s.proc.pid)
        harness.close_and_expect_0(s)
    return rss


def spread(values, unit, goal):
    return "min %7.2f  median %7.2f  max %7.2f %-3s (goal %s)" % (
        min(values), statistics.median(values), max(values), unit, goal)


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    viewer = os.path.join(build, "dsoview")
    demo = os.path.join(build, "dsoview-demo")
    viewer_runs = [run_viewer(viewer) for _ in range(runs)]
    demo_runs = [run_demo(demo) for _ in range(runs)]
    print("%d runs each, in a private Xvfb 1600x1200x24, window 1280 x 960" % runs)
    print("start-up to first frame, dsoview:       " +
          spread([1000.0 * r[0] for r in viewer_runs], "ms", "<= 60 ms"))
    print("start-up to first frame, dsoview-demo:  " +
          spread([1000.0 * r[0] for r in demo_runs], "ms", "<= 60 ms"))
    print("CPU of one cursor key (six banks):      " +
          spread([r[1] for r in demo_runs], "ms", "<= 0.06 ms"))
    print("peak RSS, dsoview at start-up:          " +
          spread([r[1] for r in viewer_runs], "MB", "<= 20 MB"))
    print("peak RSS, dsoview-demo after the keys:  " +
          spread([r[2] for r in demo_runs], "MB", "<= 20 MB"))
    print("CPU of one cursor key, X server:        " +
          spread([r[5] for r in demo_runs], "ms", "none"))
    print("  of it the typing's own share:         " +
          spread([r[6] for r in demo_runs], "ms", "none"))
    print("  the key's own, the two apart:         " +
          spread([r[5] - r[6] for r in demo_runs], "ms", "<= 0.08 ms"))
    print("frames presented per key: %s; threads: %s" % (
        sorted(set(round(r[3], 2) for r in demo_runs)), sorted(set(r[4] for r in demo_runs))))
    fetch_runs = [run_fetches(demo) for _ in range(runs)]
    print("CPU of one fetch (median of %d), dsoview: " % FETCHES +
          spread([r[0] for r in fetch_runs], "ms", "<= 1.2 ms"))
    print("  the X server's, less one key's typing: " +
          spread([r[1] - r[2] for r in fetch_runs], "ms", "none"))
    for width, height in WINDOW_SIZES:
        sizes = [run_size(demo, width, height) for _ in range(runs)]
        print("peak RSS, dsoview-demo at %4d x %-4d:   " % (width, height) +
              spread(sizes, "MB", "none"))


if __name__ == "__main__":
    main()
