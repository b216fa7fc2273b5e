"""CPU that dsoview uses while it waits for a key, on a real (virtual) X server.

usage: /usr/bin/python3 bench/idle_cpu.py build/dsoview [SPAN_S]

Starts the program in a private Xvfb, waits until its start-up screen shows,
lets it settle for 2 s, then measures user + system CPU from /proc/PID/stat
over SPAN_S seconds (default 5) and prints the share of one core.  A figure
to report, not a test: it asserts nothing.
"""

import os
import sys
import tempfile
import time

# The end-to-end harness lives with the end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def main():
    program = os.path.abspath(sys.argv[1])  # it runs in a scratch folder
    span_s = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    with tempfile.TemporaryDirectory() as work, harness.Session() as s:
        s.start(harness.viewer_argv(program), cwd=work)
        s.wait_screen(lambda px: px(77, 9) == 7)
        time.sleep(2.0)  # settling time before the measured span, as the figure is defined
        percent = s.cpu_percent(span_s)
        s.keys("q")
        status = s.wait_exit()
    print("idle CPU over %.1f s: %.2f %% of one core (exit status %s)" % (span_s, percent, status))


if __name__ == "__main__":
    main()
