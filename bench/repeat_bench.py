"""F6 F7 against the line, in a private X server: curves a second and CPU per fetch.

usage: /usr/bin/python3 bench/repeat_bench.py BUILD_DIR [RUNS] [--quiet]

Each run starts build/dsoview-demo (its simulated instrument paces every byte at 9600
baud, the query's own line time included) in a fresh Xvfb, fetches CH1 once (F6 F1),
and starts a repeat (F6 F7); then, in another fresh Xvfb, the same with the measurement
log open first (F9 F4 F10), so that every curve also appends a row, synced, to
dsoview-log-001.csv. The demo's live channels carry noise, so every curve differs from
the one before and its frame hands the window new pixels; with --quiet the demo runs
with DSOVIEW_DEMO_NOISE=0, every curve the same, and only the bar and the count change
on the screen. dsoview runs on one processor, the X server on another and the
simulated instrument on a third (when this script may use three), as in
bench/window_bench.py. From the moment the count on row 41 reads 2 curves to the moment
it reads 22, it measures:

- curves a second against the line: 20 fetches over that span, against one exchange's
  line time (the 10-byte query and the 1,052-byte reply: 1.106 s); goal at least 0.98;
- CPU per fetch: the program's own, every thread (/proc/PID/task/*/schedstat, which
  counts nanoseconds), the bar's presents included, divided by 20; goals at most 3 ms,
  and at most 2 ms with the log open.
  The simulated instrument is a child process and is not counted. The X server's CPU
  over the same span is printed beside it (it also serves the few screenshots that
  find the two moments).

It prints min / median / max over the runs (default 3) and the 1-minute load average of
the machine from before the first run to after the last. A figure to report, not a test.
"""

import os
import re
import statistics
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
import harness  # noqa: E402
import window_bench  # noqa: E402
from cursors_test import read_font, text_at  # noqa: E402
from harness import CYAN, NOTICE_ROW, TRACE_AREA, start_up_screen  # noqa: E402

FETCHES = 20
EXCHANGE_S = (10 + 1052) * 10 / 9600  # query and reply at 9600 baud, 10 bits a byte


def task_cpu_s(pid):
    """CPU of every thread of pid, in seconds, from schedstat's nanoseconds."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task), encoding="ascii") as f:
            total += int(f.read().split()[0])
    return total / 1e9


def curves(px, glyphs):
    found = re.match(r"Repeat CH 1: (\d+) curve", text_at(px, glyphs, NOTICE_ROW, 36, 80))
    return int(found.group(1)) if found else -1


def moment(s, glyphs, count):
    """Polls screenshots until the count reads count; the time it was first seen."""
    px = s.wait_screen(lambda px: curves(px, glyphs) >= count, timeout_s=60)
    seen = time.monotonic()
    if curves(px, glyphs) != count:
        raise RuntimeError("the count went past %d before it was seen" % count)
    return seen


def run(demo, glyphs, log, quiet):
    with tempfile.TemporaryDirectory() as work, harness.Session(timeout_s=20.0) as s:
        s.start([demo], cwd=work, env={"DSOVIEW_DEMO_NOISE": "0"} if quiet else None)
        pid, xvfb = s.proc.pid, s._xvfb.pid
        cpus = window_bench.processors()
        if cpus:
            window_bench.pin(pid, cpus[0])
            window_bench.pin(xvfb, cpus[1])
        s.wait_screen(start_up_screen)
        if log:
            s.keys("F9", "F4")
            s.wait_screen(lambda px: text_at(px, glyphs, NOTICE_ROW, 1, 30).startswith(
                "Logging to dsoview-log-001.csv"))
            s.keys("F10")
        s.keys("F6", "F1")
        s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400)
        if cpus:
            for child in open("/proc/%d/task/%d/children" % (pid, pid),
                              encoding="ascii").read().split():
                window_bench.pin(int(child), cpus[2])  # the simulated instrument
        s.keys("F6", "F7")
        moment(s, glyphs, 1)
        # The start: the count turning from 1 to 2, found by polling screenshots.
        start = moment(s, glyphs, 2)
        cpu_start, x_start = task_cpu_s(pid), task_cpu_s(xvfb)
        # Sit out most of the span without screenshots, then find the end.
        time.sleep(max(0.0, (FETCHES - 0.7) * EXCHANGE_S - (time.monotonic() - start)))
        end = moment(s, glyphs, 2 + FETCHES)
        cpu_end, x_end = task_cpu_s(pid), task_cpu_s(xvfb)
        s.keys("x")
        harness.close_and_expect_0(s)
        if log:
            with open(os.path.join(work, "dsoview-log-001.csv"), encoding="utf-8") as f:
                rows = sum(1 for line in f if not line.startswith(("#", "time,")))
            if rows < 2 + FETCHES:
                raise RuntimeError("the log holds %d rows, not a row a curve" % rows)
    per_second = FETCHES / (end - start)
    return (per_second * EXCHANGE_S, 1000.0 * (cpu_end - cpu_start) / FETCHES,
            1000.0 * (x_end - x_start) / FETCHES)


def spread(values, unit, goal):
    return "min %7.3f  median %7.3f  max %7.3f %-3s (goal %s)" % (
        min(values), statistics.median(values), max(values), unit, goal)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quiet = "--quiet" in sys.argv[1:]
    build = os.path.abspath(args[0])
    runs = int(args[1]) if len(args) > 1 else 3
    glyphs = read_font(os.path.join(build, "src", "platform", "font_table.cpp"))
    loads = [os.getloadavg()[0]]
    demo = os.path.join(build, "dsoview-demo")
    results, logged = [], []
    for _ in range(runs):
        results.append(run(demo, glyphs, False, quiet))
        logged.append(run(demo, glyphs, True, quiet))
        loads.append(os.getloadavg()[0])
    print("%d runs of %d repeated fetches of CH1 from the paced simulator (%s), window 1280 x 960"
          % (runs, FETCHES, "no noise, every curve the same" if quiet else "noisy curves"))
    for name, rows, goal in (("no log", results, "<= 3 ms"), ("the log open", logged, "<= 2 ms")):
        print("%s:" % name)
        print("  %-40s %s" % ("curves a second / line's own (1 / %.3f s)" % EXCHANGE_S,
                              spread([r[0] for r in rows], "", ">= 0.98")))
        print("  %-40s %s" % ("CPU per fetch, the program", spread([r[1] for r in rows], "ms",
                                                                   goal)))
        print("  %-40s %s" % ("CPU per fetch, the X server", spread([r[2] for r in rows], "ms",
                                                                    "reported")))
    print("load average (1 min) from before the first run to after the last: %.2f to %.2f"
          % (min(loads), max(loads)))


if __name__ == "__main__":
    main()
