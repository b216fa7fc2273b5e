"""Without a display, dsoview says so on stderr and ends with status 1 at once.

usage: /usr/bin/python3 no_display_test.py PROGRAM...

Each program is run with DISPLAY unset, empty, and naming a display that has no
server behind it, without SDL_VIDEODRIVER (SDL would fall back quietly to a driver
that shows nothing, and the program would wait for keys that never come) and with
SDL_VIDEODRIVER=x11 (SDL cannot start at all).  No X server is needed.
"""

import os
import signal
import subprocess
import sys
import time

BOUND_S = 5.0  # far above the fraction of a second it takes; only a hang reaches it
MESSAGE = "found no display to open the window on"


def free_display():
    """A display number with no server: no socket and no lock file."""
    for number in range(999, 2000):
        if not (os.path.exists("/tmp/.X11-unix/X%d" % number)
                or os.path.exists("/tmp/.X%d-lock" % number)):
            return ":%d" % number
    raise RuntimeError("no free display number")


def run(program, display, driver):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    if display is not None:
        env["DISPLAY"] = display
    if driver is not None:
        env["SDL_VIDEODRIVER"] = driver
    # No session bus: without an address libdbus tries to start one through the display
    # named, fails, and leaks what it allocated (a sanitizer build reports it).
    env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
    started = time.monotonic()
    # A group of its own, so that a program that hangs goes with its children (the
    # demo's instrument) when the bound is reached.
    proc = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            start_new_session=True)
    try:
        _, stderr = proc.communicate(timeout=BOUND_S)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        return None, "", BOUND_S
    return proc.returncode, stderr.decode(errors="replace"), time.monotonic() - started


def main():
    # DISPLAY (None: unset), SDL_VIDEODRIVER (None: unset)
    cases = [(None, None), ("", None), (free_display(), None), (None, "x11"),
             (free_display(), "x11")]
    failures = []
    for program in sys.argv[1:]:
        for display, driver in cases:
            what = "%s with DISPLAY %s, SDL_VIDEODRIVER %s" % (
                os.path.basename(program), "unset" if display is None else repr(display),
                "unset" if driver is None else driver)
            status, stderr, took_s = run(program, display, driver)
            print("%s: status %r after %.2f s: %s" % (what, status, took_s, stderr.strip()))
            if status is None:
                failures.append("%s still runs after %.0f s" % (what, BOUND_S))
                continue
            if status != 1:
                failures.append("%s ended with status %r, not 1" % (what, status))
            if MESSAGE not in stderr:
                failures.append("%s did not say %r on stderr" % (what, MESSAGE))
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
