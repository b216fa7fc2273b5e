"""dsoview --fetch CH1 --no-save against the paced simulated oscilloscope: wall time, CPU and
peak resident memory of the whole process, over several runs.

usage: /usr/bin/python3 bench/script_bench.py BUILD_DIR [RUNS]

Goals: wall time at most the exchange's own line time + 60 ms (the query and the reply at
9600 baud, 10 bits a byte); CPU of the whole process (user + system, from wait4) at most
15 ms; peak RSS at most 2 MB above that of `dsoview --version`, since the window's libraries
are never started.  Prints min / median / max of each and whether the medians hold.
"""

import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

QUERY = b"CURV? CH1;"
REPLY_BYTES = 1052  # "CURV CH1:", 16 settings, 1024 sample characters, 2 checksum, ";"
LINE_MS = (len(QUERY) + REPLY_BYTES) * 10 * 1000 / 9600


def start_sim(sim, work):
    proc = subprocess.Popen([sim, "scope"], cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    ready, _, _ = select.select([proc.stdout], [], [], 10.0)
    if not ready or not proc.stdout.readline().startswith(b"dsoview-sim: scope -> "):
        proc.kill()
        raise RuntimeError("dsoview-sim did not start")
    return proc


def measure(argv, cwd):
    """(wall ms, CPU ms, peak RSS KB, status) of argv run to its end.

    A child's peak RSS counts the image it was forked from, so Python's own 12 MB would
    hide the program's: GNU time, a small process, starts it and reports its peak. The CPU
    is that of time and the program together, from wait4, to the microsecond."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    report = os.path.join(cwd, "time.out")
    start = time.monotonic()
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report] + argv, cwd=cwd, env=env,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall_ms = (time.monotonic() - start) * 1000
    with open(report) as f:
        peak_kb = int(f.read().split()[-1])
    return (wall_ms, (usage.ru_utime + usage.ru_stime) * 1000, peak_kb,
            os.waitstatus_to_exitcode(status))


def spread(values, unit):
    return "%8.1f / %8.1f / %8.1f %s" % (min(values), statistics.median(values), max(values),
                                         unit)


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    dsoview = os.path.join(build, "dsoview")
    with tempfile.TemporaryDirectory() as work:
        sim = start_sim(os.path.join(build, "dsoview-sim"), work)
        try:
            fetches = [measure([dsoview, "--serial", "scope", "--fetch", "CH1", "--no-save"],
                               work) for _ in range(runs)]
        finally:
            sim.terminate()
            sim.wait(timeout=5)
        versions = [measure([dsoview, "--version"], work) for _ in range(runs)]
    if any(f[3] != 0 for f in fetches):
        raise SystemExit("a fetch failed: %r" % fetches)
    wall = [f[0] for f in fetches]
    cpu = [f[1] for f in fetches]
    rss = [f[2] for f in fetches]
    base_rss = statistics.median(v[2] for v in versions)
    over_line = statistics.median(wall) - LINE_MS
    print("runs %d, line time of the exchange %.1f ms" % (runs, LINE_MS))
    print("wall time        min / median / max %s" % spread(wall, "ms"))
    print("CPU              min / median / max %s" % spread(cpu, "ms"))
    print("peak RSS         min / median / max %s" % spread(rss, "KB"))
    print("--version RSS    median %8.1f KB" % base_rss)
    goals = [
        ("wall - line time %.1f ms <= 60 ms" % over_line, over_line <= 60),
        ("CPU %.1f ms <= 15 ms" % statistics.median(cpu), statistics.median(cpu) <= 15),
        ("RSS above --version %.0f KB <= 2048 KB" % (statistics.median(rss) - base_rss),
         statistics.median(rss) - base_rss <= 2048),
    ]
    for text, held in goals:
        print("%-48s %s" % (text, "holds" if held else "MISSED"))


if __name__ == "__main__":
    main()
