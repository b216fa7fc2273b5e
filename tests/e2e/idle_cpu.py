"""CPU that dsoview uses while it waits for a key, on a real (virtual) X server.

usage: /usr/bin/python3 idle_cpu.py DSOVIEW [SPAN_S]

Starts the program in a private Xvfb, waits until its start-up screen shows,
lets it settle for 2 s, then measures user + system CPU from /proc/PID/stat
over SPAN_S seconds (default 5) and prints the share of one core.  A figure
to report, not a test: it asserts nothing.
"""

import sys
import tempfile
import time

import harness


def main():
    program = sys.argv[1]
    span_s = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    with tempfile.TemporaryDirectory() as work, harness.Session() as s:
        s.start([program], cwd=work)
        s.wait_screen(lambda px: px(77, 9) == 7)
        time.sleep(2.0)  # settling time before the measured span, as the figure is defined
        percent = s.cpu_percent(span_s)
        s.keys("q")
        status = s.wait_exit()
    print("idle CPU over %.1f s: %.2f %% of one core (exit status %s)" % (span_s, percent, status))


if __name__ == "__main__":
    main()
