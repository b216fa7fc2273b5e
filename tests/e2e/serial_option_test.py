"""dsoview --serial LINK --printer FILE in a real X server, with dsoview-sim serving LINK.

usage: /usr/bin/python3 serial_option_test.py DSOVIEW DSOVIEW_SIM

The simulated oscilloscope makes LINK a link to its pseudo-terminal; dsoview, told the
device on its command line, fetches live channel 1 from it (F6 F1: the cyan trace and
its settings line) and prints the screen (F2) into FILE, which the print creates.
"""

import os
import select
import subprocess
import sys
import tempfile

from harness import (BLACK, CELL, CYAN, FIRST_BANK_ROW, NOTICE_ROW, Session, TRACE_AREA, check,
                     close_and_expect_0, row_pixels, start_up_screen, stop, wait_for)

SETTINGS_COLUMNS = range(0, 27 * CELL)  # text columns 1 to 27
FORM_FEED = b"\x0c"


def lit_cells(px, row):
    """Pixels not in colour 0 on text row row, columns 1 to 27."""
    return sum(1 for y in row_pixels(row) for x in SETTINGS_COLUMNS if px(x, y) != BLACK)


def start_sim(sim, link, work, timeout_s=10.0, extra=()):
    """dsoview-sim serving link (with the options extra), once it has said the link is in
    place (bounded)."""
    proc = subprocess.Popen([sim, link] + list(extra), cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    ready, _, _ = select.select([proc.stdout], [], [], timeout_s)
    line = proc.stdout.readline().decode(errors="replace") if ready else ""
    if not line.startswith("dsoview-sim: %s -> " % link):
        proc.kill()
        proc.wait(timeout=3)
        raise RuntimeError("dsoview-sim did not make its link: %r" % line)
    return proc


def printed(path):
    """The bytes of the print file, b"" while there is none."""
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def main():
    dsoview, sim = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work, Session(timeout_s=20.0) as s:
        sim_proc = start_sim(sim, "scope", work)
        try:
            s.start([dsoview, "--serial", "scope", "--printer", "prints.prn"], cwd=work)
            try:
                run(s, os.path.join(work, "prints.prn"))
            except BaseException:
                print("program output:\n" + s.output(), file=sys.stderr)
                raise
        finally:
            stop(sim_proc)  # SIGTERM: the simulator removes its link and ends
        check(not os.path.lexists(os.path.join(work, "scope")), "the simulator removed its link")
    print("serial option: CH1 fetched over the given device, printed into the given file")


def run(s, print_file):
    s.find_window()
    s.wait_screen(start_up_screen)
    check(not os.path.exists(print_file), "no print file before the first print")

    s.keys("F6", "F1")
    px = s.wait_screen(lambda px: lit_cells(px, FIRST_BANK_ROW) > 0
                       and px.count(CYAN, *TRACE_AREA) > 400)
    check(lit_cells(px, FIRST_BANK_ROW + 1) == 0, "one curve, one settings line")
    check(lit_cells(px, NOTICE_ROW) == 0, "no notice: the instrument answered")

    s.keys("F2")
    wait_for(lambda: printed(print_file).endswith(FORM_FEED),
             "the print goes into the file named by --printer, ended by a form feed")
    check(printed(print_file).startswith(b"\x1b"), "the file holds the ESC/P stream")

    close_and_expect_0(s)


if __name__ == "__main__":
    main()
