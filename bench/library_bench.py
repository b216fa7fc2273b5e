"""The libraries a run of dsoview loads, and what loading them costs.

usage: /usr/bin/python3 bench/library_bench.py BUILD_DIR [RUNS]

Prints, with the machine's load average before and after:
- the shared libraries a started window maps (from /proc/PID/maps, once its start-up
  screen shows), and whether libcups or libgnutls is among them before F2 on a
  `--printer cups` (and libcups after it: the print system here is a socket that is not
  there, so the print fails at once);
- the CPU of `dsoview --version` (user + system, from wait4) over RUNS x 10 runs, beside
  `/bin/true`'s in the same run;
- the CPU of a script run, `dsoview --fetch CH1 --no-save` against the paced simulated
  oscilloscope, against `sigrok-cli -d demo --samples 512 -O csv` (Debian's sigrok-cli,
  installed here when missing and run as root) in the same run, the two taking turns, as
  the ratio of their medians.

Goals: at most 58 libraries, no libcups or libgnutls before a print, --version at most
2 ms, the script run at most 1.0 times the reference.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from script_bench import start_sim  # noqa: E402

REFERENCE = ["sigrok-cli", "-d", "demo", "--samples", "512", "-O", "csv"]


def libraries(pid):
    """The shared libraries the process maps, by file name."""
    with open("/proc/%d/maps" % pid) as f:
        paths = {line.split()[-1] for line in f if len(line.split()) >= 6}
    return sorted(os.path.basename(p) for p in paths if ".so" in os.path.basename(p))


def window_libraries(dsoview):
    """(libraries at start, libraries after F2 on --printer cups) of a started window."""
    with tempfile.TemporaryDirectory() as work, harness.Session() as s:
        s.start(harness.viewer_argv(dsoview) + ["--printer", "cups"], cwd=work,
                env={"CUPS_SERVER": os.path.join(work, "no-print-system")})
        s.find_window()
        s.wait_screen(harness.start_up_screen)
        at_start = libraries(s.proc.pid)
        s.keys("F2")
        harness.wait_for(lambda: any(n.startswith("libcups") for n in libraries(s.proc.pid)),
                         "F2 opens libcups", 10.0)
        after_print = libraries(s.proc.pid)
        harness.quit_and_expect_0(s)
    return at_start, after_print


def cpu_ms(argv, cwd):
    """User + system CPU of argv run to its end, ms; its output goes nowhere."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    p = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s ended with %d" % (" ".join(argv), os.waitstatus_to_exitcode(status)))
    return (usage.ru_utime + usage.ru_stime) * 1000


def find_reference():
    """sigrok-cli's path, installing Debian's package when it is missing and we are root."""
    if shutil.which(REFERENCE[0]) is None and os.getuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "-q", "--no-install-recommends", "sigrok-cli"],
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=False)
    return shutil.which(REFERENCE[0])


def spread(values):
    return "%6.2f / %6.2f / %6.2f ms" % (min(values), statistics.median(values), max(values))


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    dsoview = os.path.join(build, "dsoview")
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())

    at_start, after_print = window_libraries(dsoview)
    unwanted = [n for n in at_start if n.startswith(("libcups", "libgnutls"))]
    print("window at start: %d shared libraries mapped; libcups/libgnutls among them: %s"
          % (len(at_start), ", ".join(unwanted) or "none"))
    print("after F2 on --printer cups: %d mapped (%d more: %s)"
          % (len(after_print), len(after_print) - len(at_start),
             " ".join(n for n in after_print if n not in at_start)))

    with tempfile.TemporaryDirectory() as work:
        versions, trues = [], []
        for _ in range(runs * 10):
            versions.append(cpu_ms([dsoview, "--version"], work))
            trues.append(cpu_ms(["/bin/true"], work))
        print("dsoview --version  min / median / max %s  (/bin/true %s, ratio %.2f)"
              % (spread(versions), spread(trues),
                 statistics.median(versions) / statistics.median(trues)))

        reference = find_reference()
        scripts, references = [], []
        if reference is not None:
            sim = start_sim(os.path.join(build, "dsoview-sim"), work)
            try:
                for _ in range(runs):
                    scripts.append(cpu_ms([dsoview, "--serial", "scope", "--fetch", "CH1",
                                           "--no-save"], work))
                    references.append(cpu_ms([reference] + REFERENCE[1:], work))
            finally:
                sim.terminate()
                sim.wait(timeout=5)
            ratio = statistics.median(scripts) / statistics.median(references)
            print("script run         min / median / max %s" % spread(scripts))
            print("sigrok-cli demo    min / median / max %s  (ratio %.2f)"
                  % (spread(references), ratio))
        else:
            print("script run: no reference (Debian's sigrok-cli is not installed)")
    print("load average after:  %.2f %.2f %.2f" % os.getloadavg())

    goals = [
        ("%d libraries at start <= 58" % len(at_start), len(at_start) <= 58),
        ("no libcups or libgnutls before a print", not unwanted),
        ("--version %.2f ms <= 2 ms" % statistics.median(versions),
         statistics.median(versions) <= 2.0),
    ]
    if scripts:
        goals.append(("script run %.2f x sigrok-cli's <= 1.0" % ratio, ratio <= 1.0))
    for text, held in goals:
        print("%-48s %s" % (text, "holds" if held else "MISSED"))


if __name__ == "__main__":
    main()
