"""F6 F7 in a real X server: the last source fetched again and again until a key.

usage: /usr/bin/python3 repeat_test.py DSOVIEW FONT_TABLE_CPP CASE

dsoview talks to an instrument this script plays on a pseudo-terminal, so that the test
knows every byte it sent and when.  The replies are paced at about 9600 baud.
CASE: count       a repeat counts good and bad replies on row 41 and goes on; row 43 says a
                  key stops it; a click does not; a key does, "Stopped after ..." and the
                  main menu come back, and no query follows
      mid-reply   a single fetch shows its bar mid-reply (its cells against the bytes sent)
                  and not after; a key in the middle of a repeat's reply drops that reply
                  and the graph stays as the good curve before left it
      missing     the device is missing: the repeat tries it about once a second without
                  spinning, picks it up once it is there, and a close request ends it
      ahead       F6 F7 before any fetch says how to start one; a key typed ahead of F7
                  stops the repeat before its first query
      esc         row 43 says Esc stops a single fetch; Esc in the middle of a reply stops
                  it at once ("Fetch stopped", no curve), a key typed with it is read by
                  the main menu afterwards, and the next fetch works
      no-reply    a silent line: row 41 and stderr name the device as given
      lost        the line pulled in the middle of a reply: "Not connected: the line was
                  lost", and the next fetch opens it again
      stuck       a line that takes no data (its far end reads nothing): "Not connected:
                  the line takes no data" after a second, and a key stops a repeat on it
                  at once
"""

import fcntl
import math
import os
import re
import select
import sys
import tempfile
import termios
import threading
import time
import tty

from cursors_test import read_font, text_at
from harness import (BLACK, CENTRE_LINE, CYAN, LABEL_ROW, NOTICE_ROW, TRACE_AREA, Session,
                     check,
                     close_and_expect_0, column_pixels, label_line, row_pixels, start_up_screen,
                     wait_for)

BYTE_S = 10 / 9600  # line time of one byte


def reply(shape):
    """The instrument's answer to "CURV? CH1;" with 512 samples shape(k) (0 to 255)."""
    samples = [max(0, min(255, int(round(shape(k))))) for k in range(512)]
    checksum = (256 - (2 + sum(samples)) % 256) % 256
    text = "CURV CH1:0700001491000200" + "".join("%02X" % v for v in samples)
    return (text + "%02X;" % checksum).encode("ascii")


SINE = reply(lambda k: 128 + 60 * math.sin(2 * math.pi * k / 128))
SQUARE = reply(lambda k: 80 if (k // 64) % 2 else 176)
assert len(SINE) == 1052


class Instrument:
    """Answers each curve query on a pseudo-terminal, in a thread, with the next of its
    answers (the last one again once they run out).  An answer is a list of pieces
    (bytes, pause_s): the bytes paced at the line rate, then the pause.  Keeps the time of
    every query and the bytes sent of the answer under way."""

    def __init__(self, link, answers):
        self.answers = answers
        self.queries = []  # time.monotonic() of each query
        self.sent = 0      # bytes of the current answer on the line
        self._stop = threading.Event()
        self.master, self._slave = os.openpty()
        tty.setraw(self._slave)
        attrs = termios.tcgetattr(self._slave)
        attrs[0] &= ~termios.IXOFF
        attrs[2] = (attrs[2] & ~termios.CRTSCTS) | termios.CLOCAL | termios.CREAD | termios.CS8
        termios.tcsetattr(self._slave, termios.TCSANOW, attrs)
        os.symlink(os.ttyname(self._slave), link)
        self.link = link
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        pending = b""
        while not self._stop.is_set():
            try:
                if not select.select([self.master], [], [], 0.05)[0]:
                    continue
                pending += os.read(self.master, 256)
            except OSError:
                return
            while b";" in pending:
                _, pending = pending.split(b";", 1)
                n = len(self.queries)
                self.queries.append(time.monotonic())
                self.sent = 0
                answer = self.answers[min(n, len(self.answers) - 1)]
                for piece, pause_s in answer:
                    self._send(piece)
                    self._sleep(pause_s)

    def _sleep(self, seconds):
        self._stop.wait(seconds)

    def _send(self, data):
        start = time.monotonic()
        for at in range(0, len(data), 8):
            if self._stop.is_set():
                return
            chunk = data[at:at + 8]
            os.write(self.master, chunk)
            self.sent += len(chunk)
            due = start + (at + len(chunk)) * BYTE_S
            self._sleep(max(0.0, due - time.monotonic()))

    def close(self):
        self._stop.set()
        self._thread.join(timeout=5)
        os.unlink(self.link)
        os.close(self.master)
        os.close(self._slave)


def text(px, glyphs, row, first=1, last=80):
    return text_at(px, glyphs, row, first, last).rstrip()


def full_cells(px):
    """Cells of the bar (columns 15 to 34 of row 41) whose every pixel is lit."""
    rows = row_pixels(NOTICE_ROW)
    return sum(1 for col in range(15, 35)
               if all(px(x, y) != BLACK for x in column_pixels(col) for y in rows))


def trace(px):
    """The trace area's pixels, one tuple: what the graph shows."""
    left, top, right, bottom = TRACE_AREA
    return tuple(px(x, y) for y in range(top, bottom + 1, 2) for x in range(left, right + 1, 2))


def count_of(line):
    """(curves, failed) of a count "Repeat CH 1: 3 curves, 1 failed; ...", (-1, -1) when the
    line holds none."""
    m = re.match(r"Repeat CH 1: (\d+) curves?(?:, (\d+) failed)?", line)
    return (int(m.group(1)), int(m.group(2) or 0)) if m else (-1, -1)


def case_count(s, work, glyphs):
    garbage = [(b"CURV CH1:07;", 0)]
    good = [(SINE, 0)]
    scope = Instrument(os.path.join(work, "scope"), [good, good, garbage, good])
    try:
        s.start([DSOVIEW, "--serial", "scope"], cwd=work)
        px = s.wait_screen(start_up_screen)
        main_labels = label_line(px)
        s.keys("F6", "F1")
        s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400 and len(scope.queries) == 1)
        s.keys("F6", "F7")
        px = s.wait_screen(lambda px: count_of(text(px, glyphs, NOTICE_ROW, 36))[0] >= 3,
                           timeout_s=15)
        check(text(px, glyphs, LABEL_ROW).strip().lower().find("key") >= 0,
              "row 43 says a key stops it: %r" % text(px, glyphs, LABEL_ROW))
        line = text(px, glyphs, NOTICE_ROW, 36)
        check(re.match(r"Repeat CH 1: \d+ curves, 1 failed; last: Bad", line) is not None,
              "the count holds the failure and its notice: %r" % line)
        check(text(px, glyphs, NOTICE_ROW, 1, 14) == "Fetching CH 1", "the bar beside the count")
        # A click is no key: the repeat goes on.
        queries = len(scope.queries)
        s._run(["xdotool", "mousemove", "--window", str(s.wid), "300", "200", "click", "1"])
        wait_for(lambda: len(scope.queries) >= queries + 2, "the repeat goes on after a click")
        s.keys("x")
        px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW).startswith("Stopped after"))
        stopped = text(px, glyphs, NOTICE_ROW)
        check(re.fullmatch(r"Stopped after \d+ curves, 1 failed", stopped) is not None, stopped)
        check(label_line(px) == main_labels, "the main menu is back")
        asked = len(scope.queries)
        time.sleep(1.5)  # the span in which no query may follow
        check(len(scope.queries) == asked, "no query after the stop")
        good_curves = int(stopped.split()[2])
        # One query was the single fetch's, one got the bad reply, and the last one may
        # have been under way when the key stopped it.
        check(asked - 3 <= good_curves <= asked - 2, "%s after %d queries" % (stopped, asked))
        s.keys("F1")  # the key that stopped it was used up: the main menu takes the next
        close_and_expect_0(s)
    finally:
        scope.close()


def case_mid_reply(s, work, glyphs):
    half = 526  # 10 of the bar's 20 cells of a 1,052-byte reply
    scope = Instrument(os.path.join(work, "scope"),
                       [[(SINE[:half], 3.0), (SINE[half:], 0)],
                        [(SQUARE[:300], 0), (SQUARE[300:half], 3.0), (SQUARE[half:], 0)]])
    try:
        s.start([DSOVIEW, "--serial", "scope"], cwd=work)
        s.wait_screen(start_up_screen)
        s.keys("F6", "F1")
        wait_for(lambda: scope.sent == half, "the first half of the reply sent")
        # The bar is drawn five times a second: it catches up within 0.25 s of the pause,
        # well inside its 3 s.
        px = s.wait_screen(lambda px: full_cells(px) == 10, timeout_s=2.0)
        check(scope.sent == half, "still in the pause")
        check(text(px, glyphs, NOTICE_ROW, 1, 14) == "Fetching CH 1", "the words before the bar")
        check(full_cells(px) == 10, "10 of 20 cells full after 526 of 1052 bytes, not %d"
              % full_cells(px))
        px = s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400, timeout_s=10)
        px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW) == "")
        check(full_cells(px) == 0, "the bar is gone after the reply")
        before = trace(px)

        s.keys("F6", "F7")
        wait_for(lambda: len(scope.queries) == 2 and scope.sent == half, "half the second reply")
        px = s.wait_screen(lambda px: full_cells(px) == 10, timeout_s=2.0)  # inside the pause
        check(scope.sent == half, "the repeat's bar shown in the pause")
        s.keys("x")
        px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW) == "Stopped after 0 curves")
        check(trace(px) == before, "the bank keeps its curve: the graph is as before")
        wait_for(lambda: scope.sent == len(SQUARE), "the rest of the dropped reply sent", 10)
        time.sleep(0.5)  # the late rest lands in the line while dsoview is idle
        check(trace(s.screenshot()) == before, "the rest of the dropped reply changes nothing")
        close_and_expect_0(s)
    finally:
        scope.close()


def cannot_open_lines(s):
    """Lines on stderr that say the device could not be opened: one a try."""
    return sum(1 for line in s.output().splitlines()
               if line.startswith("dsoview: ") and "scope" in line)


def case_missing(s, work, glyphs):
    link = os.path.join(work, "scope")
    s.start([DSOVIEW, "--serial", "scope"], cwd=work)
    s.wait_screen(start_up_screen)
    s.keys("F6", "F1")
    s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW).startswith("Not connected: "))
    s.keys("F6", "F7")
    s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW, 36).startswith("Repeat CH 1: 0 curves"))
    tries = cannot_open_lines(s)
    cpu = s.cpu_percent(span_s=3.0)
    tries = cannot_open_lines(s) - tries
    check(2 <= tries <= 4, "about one try a second, not %d in 3 s" % tries)
    check(cpu < 10.0, "no spin while the device is missing: %.1f %% CPU" % cpu)
    scope = Instrument(link, [[(SINE, 0)]])
    try:
        s.wait_screen(lambda px: count_of(text(px, glyphs, NOTICE_ROW, 36))[0] >= 1,
                      timeout_s=10)
        close_and_expect_0(s)  # during the repeat
    finally:
        scope.close()


def case_ahead(s, work, glyphs):
    scope = Instrument(os.path.join(work, "scope"), [[(SINE, 0)]])
    try:
        s.start([DSOVIEW, "--serial", "scope"], cwd=work)
        px = s.wait_screen(start_up_screen)
        main_labels = label_line(px)
        s.keys("F6", "F7")
        px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW) != "")
        check(text(px, glyphs, NOTICE_ROW)
              == "Fetch a curve first: F6 and a source key; then F6 F7 repeats it",
              text(px, glyphs, NOTICE_ROW))
        check(label_line(px) == main_labels and not scope.queries, "nothing asked, main menu")
        # Typed during the single fetch: F7 and the key that stops the repeat both wait.
        s.keys("F6", "F1", "F6", "F7", "x")
        px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW) == "Stopped after 0 curves",
                           timeout_s=10)
        check(px.count(CYAN, *TRACE_AREA) > 400, "the single fetch's curve")
        time.sleep(1.0)  # the span in which no query may follow
        check(len(scope.queries) == 1, "the repeat asked nothing: %d queries"
              % len(scope.queries))
        close_and_expect_0(s)
    finally:
        scope.close()


def case_esc(s, work, glyphs):
    half = 526
    scope = Instrument(os.path.join(work, "scope"),
                       [[(SINE[:half], 3.0), (SINE[half:], 0)], [(SQUARE, 0)]])
    try:
        s.start([DSOVIEW, "--serial", "scope"], cwd=work)
        px = s.wait_screen(start_up_screen)
        main_labels = label_line(px)
        s.keys("F6", "F1")
        wait_for(lambda: scope.sent == half, "the first half of the reply sent")
        px = s.screenshot()
        check(text(px, glyphs, LABEL_ROW) ==
              " Fetching: Esc stops; other keys wait for the main menu",
              "row 43 during the fetch: %r" % text(px, glyphs, LABEL_ROW))
        s.keys("F1", "Escape")
        px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW) == "Fetch stopped",
                           timeout_s=2.0)
        check(scope.sent == half, "stopped in the pause, not by the reply's end")
        check(px.count(CYAN, *TRACE_AREA) == 0, "no curve: the bank is as it was")
        # F1, typed during the fetch, is the main menu's: the grid's centre line goes.
        s.wait_screen(lambda px: px(*CENTRE_LINE) == BLACK and label_line(px) == main_labels)
        wait_for(lambda: scope.sent == len(SINE), "the rest of the dropped reply", 10)
        s.keys("F6", "F1")  # the rest is dropped before the query; the next answer is taken
        s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400 and len(scope.queries) == 2)
        close_and_expect_0(s)
    finally:
        scope.close()


def case_no_reply(s, work, glyphs):
    scope = Instrument(os.path.join(work, "scope"), [[]])
    try:
        s.start([DSOVIEW, "--serial", "scope"], cwd=work)
        s.wait_screen(start_up_screen)
        s.keys("F6", "F1")
        px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW) != "" and
                           not text(px, glyphs, NOTICE_ROW).startswith("Fetching"), timeout_s=10)
        check(text(px, glyphs, NOTICE_ROW) == "No reply from oscilloscope on scope",
              "row 41: %r" % text(px, glyphs, NOTICE_ROW))
        said = "dsoview: No reply from oscilloscope on scope (dsoview --list-ports shows the " \
               "serial ports)"
        wait_for(lambda: said in s.output().splitlines(), "stderr: %r" % said)
        close_and_expect_0(s)
    finally:
        scope.close()


def case_lost(s, work, glyphs):
    link = os.path.join(work, "scope")
    scope = Instrument(link, [[(SINE[:300], 30.0)]])
    s.start([DSOVIEW, "--serial", "scope"], cwd=work)
    s.wait_screen(start_up_screen)
    s.keys("F6", "F1")
    wait_for(lambda: scope.sent == 300, "part of the reply sent")
    scope.close()  # pulled out: the far end and the link gone
    px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW).startswith("Not connected"),
                       timeout_s=10)
    check(text(px, glyphs, NOTICE_ROW) == "Not connected: the line was lost",
          "row 41: %r" % text(px, glyphs, NOTICE_ROW))
    scope = Instrument(link, [[(SINE, 0)]])  # plugged in again behind the same name
    try:
        s.keys("F6", "F1")
        s.wait_screen(lambda px: px.count(CYAN, *TRACE_AREA) > 400, timeout_s=10)
        close_and_expect_0(s)
    finally:
        scope.close()


class StuckLine:
    """A pseudo-terminal whose far end reads nothing: fill() fills its queue towards the far
    end to the brim (once the viewer has opened it, which drops what waited before), so
    that the viewer's query finds no room."""

    def __init__(self, link):
        self.master, self._slave = os.openpty()
        tty.setraw(self._slave)
        flags = fcntl.fcntl(self._slave, fcntl.F_GETFL)
        fcntl.fcntl(self._slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        os.symlink(os.ttyname(self._slave), link)
        self.link = link

    def fill(self):
        full_since = None
        while full_since is None or time.monotonic() - full_since < 0.2:
            try:
                os.write(self._slave, b"x" * 64)
                full_since = None
            except BlockingIOError:
                full_since = full_since or time.monotonic()
                time.sleep(0.01)

    def close(self):
        os.unlink(self.link)
        os.close(self.master)
        os.close(self._slave)


def case_stuck(s, work, glyphs):
    line = StuckLine(os.path.join(work, "scope"))
    try:
        s.start([DSOVIEW, "--serial", "scope"], cwd=work)
        px = s.wait_screen(start_up_screen)
        main_labels = label_line(px)
        line.fill()
        s.keys("F6", "F1")
        px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW).startswith("Not connected"),
                           timeout_s=3)
        check(text(px, glyphs, NOTICE_ROW) == "Not connected: the line takes no data",
              "row 41: %r" % text(px, glyphs, NOTICE_ROW))
        s.keys("F6", "F7")
        s.wait_screen(lambda px: text(px, glyphs, LABEL_ROW).startswith(" Repeating"))
        time.sleep(0.3)  # inside the repeat's wait for room
        s.keys("x")
        px = s.wait_screen(lambda px: text(px, glyphs, NOTICE_ROW).startswith("Stopped after"),
                           timeout_s=1.0)
        check(label_line(px) == main_labels, "the main menu is back")
        close_and_expect_0(s)
    finally:
        line.close()


CASES = {"count": case_count, "mid-reply": case_mid_reply, "missing": case_missing,
         "ahead": case_ahead, "esc": case_esc, "no-reply": case_no_reply, "lost": case_lost,
         "stuck": case_stuck}

DSOVIEW = None


def main():
    global DSOVIEW
    DSOVIEW, font_table, case = sys.argv[1], sys.argv[2], sys.argv[3]
    glyphs = read_font(font_table)
    with tempfile.TemporaryDirectory() as work, Session(timeout_s=20.0) as s:
        try:
            CASES[case](s, work, glyphs)
        except BaseException:
            print("program output:\n" + s.output(), file=sys.stderr)
            raise
    print("repeat %s: as expected" % case)


if __name__ == "__main__":
    main()
