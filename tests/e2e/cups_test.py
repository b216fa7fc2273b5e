"""dsoview-demo --printer cups:bench in a real X server: a print system that never
answers, and a private cupsd.

usage: /usr/bin/python3 cups_test.py DSOVIEW_DEMO FONT_TABLE

First a print system that takes the connection and never answers (a socket that listens
and is never read): libcups is mapped only once F2 is pressed, the window answers while
the print waits, Esc cancels the print ("Print cancelled" on row 41) and the keys typed
before it then act, and a close request during a print ends the program at once.

Then the print system is the test's own (root only: cupsd drops to the user lp): its
configuration, spool and socket in a scratch folder, and a queue "bench" whose device
writes each job's document into a file.  F2 puts one PNG page there, 640 x 583, one bit
a pixel, in a job titled "dsoview screen"; row 41 says where it went.  Ends with status
77 (skipped) after the first part where no cupsd can be started.
"""

import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

from cursors_test import read_font, text_at
from harness import (CENTRE_LINE, LIGHT_GREY, NOTICE_ROW, Session, check, quit_and_expect_0,
                     row_pixels, start_up_screen, stop, wait_for)

SKIPPED = 77

BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct tofile "Unknown" "file"'; exit 0; fi
out=${DEVICE_URI#tofile:}
printf '%s\\n' "$3" > "$out.job"
if [ $# -ge 6 ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
mv "$out.part" "$out"
"""


def start_cupsd(top):
    """A cupsd on top/sock with the queue bench, or None where it cannot start."""
    for sub in ("conf", "spool", "cache", "state", "tmp", "log", "out", "bin/backend"):
        os.makedirs(os.path.join(top, sub))
    os.symlink("/usr/lib/cups/daemon", os.path.join(top, "bin", "daemon"))
    os.symlink("/usr/lib/cups/filter", os.path.join(top, "bin", "filter"))
    backend = os.path.join(top, "bin", "backend", "tofile")
    with open(backend, "w") as f:
        f.write(BACKEND)
    os.chmod(backend, 0o755)
    os.chmod(top, 0o755)
    with open(os.path.join(top, "cupsd.conf"), "w") as f:
        f.write("Listen %s/sock\nLogLevel debug\nWebInterface No\nBrowsing Off\n"
                "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                "</Location>\n" % top)
    with open(os.path.join(top, "cups-files.conf"), "w") as f:
        f.write("".join("%s %s/%s\n" % kv for kv in [
            ("ServerRoot", top, "conf"), ("ServerBin", top, "bin"),
            ("RequestRoot", top, "spool"), ("CacheDir", top, "cache"),
            ("StateDir", top, "state"), ("TempDir", top, "tmp"),
            ("AccessLog", top, "log/access_log"), ("ErrorLog", top, "log/error_log"),
            ("PageLog", top, "log/page_log")]) + "User lp\nGroup lp\n")
    for sub in ("spool", "out", "tmp", "cache"):
        shutil.chown(os.path.join(top, sub), "lp", "lp")
    env = dict(os.environ, CUPS_SERVER=os.path.join(top, "sock"))
    cupsd = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", os.path.join(top, "cupsd.conf"),
                              "-s", os.path.join(top, "cups-files.conf")],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if subprocess.run(["lpstat", "-r"], env=env, capture_output=True).returncode == 0:
            break
        time.sleep(0.05)
    else:
        stop(cupsd)
        return None, env
    # A cupsd that answers may still be reading its configuration: the queue is added once
    # it takes it.
    for _ in range(100):
        added = subprocess.run(["lpadmin", "-p", "bench", "-v", "tofile:%s/out/page.png" % top,
                                "-m", "raw", "-E"], env=env, capture_output=True, text=True)
        if added.returncode == 0:
            return cupsd, env
        time.sleep(0.05)
    stop(cupsd)
    raise RuntimeError("lpadmin could not add the queue: %s" % added.stderr)


def mapped(pid, name):
    """Whether the process maps a library whose file name starts with name."""
    with open("/proc/%d/maps" % pid) as f:
        return any(os.path.basename(line.split()[-1]).startswith(name)
                   for line in f if len(line.split()) >= 6)


def notice(s, glyphs):
    return text_at(s.screenshot(), glyphs, NOTICE_ROW, 1, 40).rstrip()


def silent_print_system(demo, glyphs, work):
    """The print system accepts the connection and never answers."""
    with tempfile.TemporaryDirectory() as top:
        path = os.path.join(top, "sock")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        listener.listen(16)
        try:
            with Session(timeout_s=20.0) as s:
                s.start([demo, "--printer", "cups"], cwd=work, env={"CUPS_SERVER": path})
                try:
                    s.find_window()
                    s.wait_screen(start_up_screen)
                    pid = s.proc.pid
                    check(not mapped(pid, "libcups") and not mapped(pid, "libgnutls"),
                          "no libcups or libgnutls before a print")
                    s.keys("F2")
                    wait_for(lambda: mapped(pid, "libcups"), "F2 opens libcups", 5.0)
                    # The print waits with the window alive: F1 waits for the main menu,
                    # Esc cancels the print at once (the print system's limit is 10 s).
                    s.keys("F1", "Escape")
                    wait_for(lambda: notice(s, glyphs) == "Print cancelled",
                             "Esc cancels the print: row 41 says %r" % notice(s, glyphs), 5.0)
                    s.wait_screen(lambda px: px(*CENTRE_LINE) != LIGHT_GREY, 5.0)  # F1: frame
                    check("does not answer" not in s.output(), "the print was cancelled")

                    # A close request while a print waits ends the program at once.
                    s.keys("F2")
                    time.sleep(0.5)  # the print waiting on the print system
                    s.close_window()
                    status = s.wait_exit(3.0)
                    check(status == 0, "a close request during a print ends with 0: %r" % status)
                except BaseException:
                    print("program output:\n" + s.output(), file=sys.stderr)
                    raise
        finally:
            listener.close()
    print("cups: a silent print system: libcups only from F2, Esc cancels, a close ends it")


def main():
    demo, glyphs = sys.argv[1], read_font(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        silent_print_system(demo, glyphs, work)
    if os.getuid() != 0 or not os.access("/usr/sbin/cupsd", os.X_OK):
        print("cups: the rest skipped: a private cupsd needs root and Debian's cups-daemon")
        sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as top, tempfile.TemporaryDirectory() as work:
        cupsd, env = start_cupsd(top)
        if cupsd is None:
            print("cups: the rest skipped: cupsd did not start")
            sys.exit(SKIPPED)
        try:
            with Session(timeout_s=20.0) as s:
                s.start([demo, "--printer", "cups:bench"], cwd=work,
                        env={"CUPS_SERVER": env["CUPS_SERVER"]})
                try:
                    s.find_window()
                    s.wait_screen(start_up_screen)
                    s.keys("F2")
                    page = os.path.join(top, "out", "page.png")
                    wait_for(lambda: os.path.exists(page), "the queue's device got the page")
                    with open(page, "rb") as f:
                        head = f.read(26)
                    width, height = struct.unpack(">II", head[16:24])
                    check(head[1:4] == b"PNG" and (width, height) == (640, 583)
                          and head[24:26] == b"\x01\x00",
                          "one 640 x 583 one-bit grey PNG, not %r" % head)
                    with open(page + ".job") as f:
                        check(f.read() == "dsoview screen\n", "the job is titled dsoview screen")
                    wait_for(lambda: notice(s, glyphs) == "Printed on bench",
                             "row 41 says where the print went: %r" % notice(s, glyphs), 5.0)
                    check(not os.path.exists(os.path.join(work, "dsoview-print.prn")),
                          "no print file beside it")
                    quit_and_expect_0(s)
                except BaseException:
                    print("program output:\n" + s.output(), file=sys.stderr)
                    raise
        finally:
            stop(cupsd)
    print("cups: F2 with --printer cups:bench put one PNG page into the queue's file")


if __name__ == "__main__":
    main()
