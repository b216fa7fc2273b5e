"""The window's costs against plain SDL programs in the same private X server and run.

usage: /usr/bin/python3 bench/window_bench.py BUILD_DIR [RUNS] [--sizes]

Each run starts a fresh Xvfb (3900x1200x24) and runs its programs in it with
DSOVIEW_FRAME_LOG=1 (each then writes a line on stderr with the CLOCK_MONOTONIC time of
every frame it presents). The references are built beside dsoview in BUILD_DIR/bench from
bench/sdl_reference.c, plain C and SDL, their windows drawn in software (no OpenGL):

- start-up and memory: BUILD_DIR/bench/sdl_bare_window, a bare SDL window of 1280 x 960
  presented once, then BUILD_DIR/dsoview, which starts in a window of the same size, one
  after the other. For each: start-up (from just before the start to its first presented
  frame), peak RSS once started (VmHWM of /proc/PID/status) and the shared libraries it
  maps (the .so files of /proc/PID/maps);
- a key: BUILD_DIR/dsoview-demo with its six banks fetched and the cursor menu open, and
  beside it BUILD_DIR/bench/sdl_key_block, the bare window that on each key fills a 16 x 8
  block and presents only that, and BUILD_DIR/bench/sdl_key_column, the bare window that
  on each key moves a line 2 pixels wide and 702 rows tall two pixels along and presents
  those 4 x 702 pixels (what a cursor step changes in the window, drawn by SDL alone).
  Twenty rounds of 20 keys go to the block, to dsoview, to the column, then 20 F12 keys
  to dsoview (which reads and drops them), 12 ms apart (each key handled and
  presented on its own, as a person types), through XTEST from one X connection that the
  script keeps for the whole run: F5 and F4 in turn to dsoview-demo (the left cursor
  single steps right, then back), F5 to the reference. Both programs run on one
  processor and the X server on another (the last three this script may use, the third
  for the simulated instrument), so that both meet the same caches and the same cost of
  a wake-up from the server, and short rounds in turn share the moment's load. A key's
  CPU is the time on a processor of every thread of the program
  (/proc/PID/task/*/schedstat, nanoseconds), from just before a round's first key to its
  last key's frame, summed over the rounds and divided by the keys; the ratio is
  dsoview's over the reference's (the goal's is sdl_key_block's; the column's says how
  much of dsoview's key the cursor line's pixels alone cost). The X server's CPU is
  measured alike, less the typing's own share of it (the fake keys and their delivery),
  which the F12 rounds measure;
- a fetch: in the same dsoview-demo, back in the main menu with the six banks and the
  cursor readout on the screen, 20 fetches of CH 1 from the paced simulated instrument,
  each after an erase of CH 1 (F8 F1), so that every fetch brings pixels the window does
  not show: dsoview's CPU and the X server's (less one key's typing) from the F1 of the
  source menu to the frame that shows the curve, the median of the 20, and the most
  frames presented meanwhile.

With --sizes it also measures the peak RSS of dsoview-demo (six banks fetched, cursors
moved) and of sdl_bare_window at each window size, in a 2600 x 2000 screen.

It prints min / median / max over the runs (default 5) of each figure and of each ratio
(worked out within each run), the 1-minute load average of the machine from before the
first run to after the last, and the goals beside them. A figure to report, not a test:
it asserts nothing.
"""

import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

# The end-to-end harness lives with the end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import (BLACK, CELL, FIRST_BANK_ROW, GRAPH_BOTTOM, GRAPH_LEFT,  # noqa: E402
                     GRAPH_TOP, WHITE, label_line, row_pixels, start_up_screen)

KEY_ROUNDS = 20  # rounds of keys to each program, in turn
ROUND_KEYS = 20  # keys a round
FETCHES = 20
FRAME_LINE = re.compile(r"dsoview: frame (\d+) presented at (\d+\.\d+) s")
SOURCE_KEYS = ["F1", "F2", "F3", "F4", "F5", "F6"]  # the six banks, in the source menu
# Room for dsoview's window and the two key references' side by side.
SCREEN = "3900x1200x24"
WINDOW_SIZES = [(640, 480), (1280, 960), (1600, 1200), (1920, 1440), (2560, 1920)]


# The demo's window says it shows a simulated oscilloscope.
DEMO_TITLE = "dsoview demo (simulated oscilloscope)"


def title_pattern(title):
    """xdotool's pattern (an extended regular expression) for exactly title."""
    return re.sub(r"([][(){}.*+?^$|\\])", r"\\\1", title)


class Program:
    """A program started in the session's X server, with an output file of its own, so
    that the reference can run beside dsoview."""

    def __init__(self, s, argv, work, title, cpu=None):
        self.s, self.title = s, title
        fd, self._out_path = tempfile.mkstemp(prefix="program-", suffix=".out", dir=work)
        env = s._env()
        env.update({"SDL_VIDEODRIVER": "x11", "DBUS_SESSION_BUS_ADDRESS": "disabled:",
                    "XDG_CONFIG_HOME": s.config_home, "DSOVIEW_FRAME_LOG": "1"})
        self.started = time.monotonic()
        with os.fdopen(fd, "wb") as out:
            self.proc = subprocess.Popen(
                argv, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=out,
                stderr=subprocess.STDOUT,
                preexec_fn=None if cpu is None else lambda: os.sched_setaffinity(0, {cpu}))
        self._wid = None

    def output(self):
        with open(self._out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def window(self):
        """The program's window (found by its process and title, waiting for it)."""
        deadline = time.monotonic() + self.s.timeout_s
        while self._wid is None:
            found = self.s._run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                 str(self.proc.pid), "--name", "^%s$" % title_pattern(self.title)])
            ids = found.stdout.split()
            if ids:
                self._wid = int(ids[-1])
            elif self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("no window of %s:\n%s" % (self.title, self.output()))
            else:
                time.sleep(0.05)
        return self._wid

    def look(self):
        """Points the session's screenshots (and its checks of the program) at this one."""
        self.s.wid, self.s.proc = self.window(), self.proc

    def close(self):
        """Asks the window to close, as a person does; the program must end with status 0."""
        from Xlib import X, display, protocol

        d = display.Display(self.s.display)
        try:
            window = d.create_resource_object("window", self.window())
            event = protocol.event.ClientMessage(
                window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            d.sync()
        finally:
            d.close()
        status = self.proc.wait(timeout=self.s.timeout_s)
        if self.s.proc is self.proc:
            self.s.proc = None
        harness.check(status == 0, "%s ended with status %r" % (self.title, status))


def processors():
    """Where the key and the fetch are measured: the programs on one processor, the X
    server on another, the simulated instrument on a third; None when this process may
    run on fewer than three."""
    allowed = sorted(os.sched_getaffinity(0))
    return tuple(allowed[-3:]) if len(allowed) >= 3 else None


def pin(pid, cpu):
    """Every thread of pid (and of its children) on processor cpu."""
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            os.sched_setaffinity(int(task), {cpu})
            with open("/proc/%d/task/%s/children" % (pid, task), encoding="ascii") as f:
                for child in f.read().split():
                    pin(int(child), cpu)
        except (FileNotFoundError, ProcessLookupError):
            pass


def frames(p):
    """(number, CLOCK_MONOTONIC time) of every frame the program has logged."""
    return [(int(n), float(t)) for n, t in FRAME_LINE.findall(p.output())]


def first_frame_s(p):
    deadline = time.monotonic() + p.s.timeout_s
    while time.monotonic() < deadline:
        logged = frames(p)
        if logged:
            return logged[0][1] - p.started
        time.sleep(0.005)
    raise TimeoutError("no frame logged; is DSOVIEW_FRAME_LOG read?\n" + p.output())


def frames_settled(p, count_at_least, quiet_s=0.15):
    """Waits (bounded) until at least count_at_least frames are logged and no new one has
    come for quiet_s; reads the log only, so the X server does nothing meanwhile."""
    deadline = time.monotonic() + 30.0
    last, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        count = len(frames(p))
        if count != last:
            last, since = count, time.monotonic()
        elif count >= count_at_least and time.monotonic() - since >= quiet_s:
            return count
        time.sleep(0.01)
    raise TimeoutError("the frames did not settle")


def peak_rss_mb(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        kb = int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1))
    return kb / 1024.0


def libraries(pid):
    """How many shared libraries pid maps, each counted once."""
    found = set()
    with open("/proc/%d/maps" % pid, encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.split(None, 5)
            if len(fields) == 6 and re.search(r"\.so(\.|$)", os.path.basename(fields[5].strip())):
                found.add(fields[5].strip())
    return len(found)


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


class Typist:
    """Types keys as a person would, through the XTEST extension from one X connection
    kept open for the whole run: key codes are looked up once, so the X server's share of
    a key is its delivery and what the program draws, never a new connection."""

    def __init__(self, s):
        from Xlib import display

        self._display = display.Display(s.display)
        self._codes = {}

    def focus(self, p):
        from Xlib import X

        window = self._display.create_resource_object("window", p.window())
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self._display.sync()

    def keys(self, name, count=1, gap_s=0.012):
        from Xlib import X, XK
        from Xlib.ext import xtest

        if name not in self._codes:
            self._codes[name] = self._display.keysym_to_keycode(XK.string_to_keysym(name))
        code = self._codes[name]
        for _ in range(count):
            xtest.fake_input(self._display, X.KeyPress, code)
            xtest.fake_input(self._display, X.KeyRelease, code)
            self._display.sync()
            time.sleep(gap_s)

    def close(self):
        self._display.close()


def settings_line_shown(px, bank):
    """The settings line of the bank-th bank (from 0) stands on its text row."""
    return any(px(x, y) != BLACK for y in row_pixels(FIRST_BANK_ROW + bank)
               for x in range(0, 27 * CELL))


def line_at(px, x):
    return all(px(x, y) == WHITE for y in range(GRAPH_TOP, GRAPH_BOTTOM))


def started(s, argv, work, title, ready=None):
    """Start-up, peak RSS and libraries of argv once its window shows (ready, when given)."""
    p = Program(s, argv, work, title)
    startup_s = first_frame_s(p)
    if ready is not None:
        p.look()
        s.wait_screen(ready)
    frames_settled(p, 1)
    figures = startup_s, peak_rss_mb(p.proc.pid), libraries(p.proc.pid)
    p.close()
    return figures


def fetch_six_banks(s, p):
    """Fetches the six banks in the main menu; returns the main menu's label line."""
    p.look()
    px = s.wait_screen(start_up_screen)
    main_labels = label_line(px)
    for bank, key in enumerate(SOURCE_KEYS):
        s.keys("F6", key)
        s.wait_screen(lambda px: settings_line_shown(px, bank)
                      and label_line(px) == main_labels)
    return main_labels


def key_round(p, server, typist, name, presents=True):
    """CPU of ROUND_KEYS keys name: the program's and the X server's, in ms, and the
    frames presented (none expected unless presents). The focus moves to the program first, and what the program and the
    server do for that is over before the measuring starts."""
    typist.focus(p)
    time.sleep(0.05)
    before = frames_settled(p, 0)
    cpu_before, server_before = on_processor_s(p.proc.pid), on_processor_s(server)
    typist.keys(name, ROUND_KEYS)
    after = frames_settled(p, before + (ROUND_KEYS if presents else 0))
    return (1000.0 * (on_processor_s(p.proc.pid) - cpu_before),
            1000.0 * (on_processor_s(server) - server_before), after - before)


def fetches(p, server, typist):
    """Median CPU of FETCHES fetches of CH 1, each after an erase: dsoview's and the X
    server's, from the F1 to the fetched curve's frame; and the most frames presented."""
    typist.focus(p)
    pid = p.proc.pid
    dsoview_ms, server_ms, presents = [], [], []
    count = frames_settled(p, 0)
    for _ in range(FETCHES):
        typist.keys("F8")
        count = frames_settled(p, count + 1)
        typist.keys("F1")  # CH 1 erased: the fetched curve is not on the screen
        count = frames_settled(p, count + 1)
        typist.keys("F6")
        count = frames_settled(p, count + 1)
        cpu_before, server_before = on_processor_s(pid), on_processor_s(server)
        typist.keys("F1", gap_s=0)
        # The bar presents at most every 200 ms; the fetch's last frame shows its curve.
        after = frames_settled(p, count + 1, quiet_s=0.5)
        dsoview_ms.append(1000.0 * (on_processor_s(pid) - cpu_before))
        server_ms.append(1000.0 * (on_processor_s(server) - server_before))
        presents.append(after - count)
        count = after
    return statistics.median(dsoview_ms), statistics.median(server_ms), max(presents)


def run(build):
    """One run in one fresh X server: every figure but the window sizes'."""
    bench = os.path.join(build, "bench")
    r = {}
    with tempfile.TemporaryDirectory() as work, \
            harness.Session(timeout_s=20.0, screen=SCREEN) as s:
        server = s._xvfb.pid
        r["bare"] = started(s, [os.path.join(bench, "sdl_bare_window"), "sdl_bare_window"],
                            work, "sdl_bare_window")
        r["viewer"] = started(s, harness.viewer_argv(os.path.join(build, "dsoview")), work,
                              "dsoview", start_up_screen)

        cpus = processors()
        demo = Program(s, [os.path.join(build, "dsoview-demo")], work, DEMO_TITLE,
                       cpu=cpus and cpus[0])
        reference = column = None
        typist = Typist(s)
        try:
            # dsoview centres its window on the screen: at the left edge the references
            # stand beside it, not over it (a screenshot shows what covers a window).
            s._run(["xdotool", "windowmove", str(demo.window()), "0", "0"], check=True)
            main_labels = fetch_six_banks(s, demo)
            if cpus:
                pin(server, cpus[1])
                for child in open("/proc/%d/task/%d/children" % (demo.proc.pid, demo.proc.pid),
                                  encoding="ascii").read().split():
                    pin(int(child), cpus[2])  # the simulated instrument
            s.keys("F7")
            s.wait_screen(lambda px: label_line(px) != main_labels)
            reference = Program(s, [os.path.join(bench, "sdl_key_block"), "sdl_key_block"],
                                work, "sdl_key_block", cpu=cpus and cpus[0])
            s._run(["xdotool", "windowmove", str(reference.window()), "1300", "0"], check=True)
            frames_settled(reference, 1)
            column = Program(s, [os.path.join(bench, "sdl_key_column"), "sdl_key_column"],
                             work, "sdl_key_column", cpu=cpus and cpus[0])
            s._run(["xdotool", "windowmove", str(column.window()), "2600", "0"], check=True)
            frames_settled(column, 1)
            rounds, columns = [], []
            for k in range(KEY_ROUNDS):
                block = key_round(reference, server, typist, "F5")
                key = key_round(demo, server, typist, "F5" if k % 2 == 0 else "F4")
                columns.append(key_round(column, server, typist, "F5"))
                dropped = key_round(demo, server, typist, "F12", presents=False)
                rounds.append((key, block, dropped))
                if k == 0:
                    place = GRAPH_LEFT + 6 + 10 + ROUND_KEYS  # the left cursor from 10
                    s.wait_screen(lambda px: line_at(px, place), timeout_s=30.0)
            reference.close()
            reference = None
            column.close()
            column = None
            keys = KEY_ROUNDS * ROUND_KEYS
            r["key"] = [sum(k[i] for k, _, _ in rounds) / keys for i in range(3)]
            r["block"] = [sum(b[i] for _, b, _ in rounds) / keys for i in range(3)]
            r["column"] = [sum(c[i] for c in columns) / keys for i in range(3)]
            r["typing"] = sum(d[1] for _, _, d in rounds) / keys
            r["rounds"] = [k[0] / b[0] for k, b, _ in rounds]
            typist.focus(demo)
            typist.keys("F10")  # the main menu, the readout beside the settings lines
            s.wait_screen(lambda px: label_line(px) == main_labels)
            r["fetch"] = fetches(demo, server, typist)
            px = s.screenshot()
            if px.count(harness.CYAN, *harness.TRACE_AREA) < 400:
                raise RuntimeError("the fetched curve is not on the screen")
            r["demo_rss"] = peak_rss_mb(demo.proc.pid)
            demo.close()
        finally:
            typist.close()
            harness.stop(demo.proc)
            if reference is not None:
                harness.stop(reference.proc)
            if column is not None:
                harness.stop(column.proc)
    return r


def run_size(build, width, height):
    """Peak RSS of dsoview-demo with six banks and moved cursors, and of the bare SDL
    window, in a width x height window."""
    with tempfile.TemporaryDirectory() as work, \
            harness.Session(timeout_s=20.0, screen="2600x2000x24") as s:
        bare = Program(s, [os.path.join(build, "bench", "sdl_bare_window"), "sdl_bare_window"],
                       work, "sdl_bare_window")
        bare.look()
        s.resize_window(width, height)
        s.wait_screen(lambda px: (px.width, px.height) == (width, height))
        frames_settled(bare, 2)
        bare_rss = peak_rss_mb(bare.proc.pid)
        bare.close()

        demo = Program(s, [os.path.join(build, "dsoview-demo")], work, DEMO_TITLE)
        main_labels = fetch_six_banks(s, demo)
        s.resize_window(width, height)
        s.wait_screen(lambda px: (px.width, px.height) == (width, height))
        s.keys("F7", "F5", "F5", "F7")
        s.wait_screen(lambda px: label_line(px) != main_labels)
        frames_settled(demo, 0, quiet_s=0.3)
        rss = peak_rss_mb(demo.proc.pid)
        demo.close()
    return rss, bare_rss


def spread(values, unit, goal):
    return "min %7.3f  median %7.3f  max %7.3f %-2s (goal %s)" % (
        min(values), statistics.median(values), max(values), unit, goal)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    build = os.path.abspath(args[0])
    runs = int(args[1]) if len(args) > 1 else 5
    loads = [os.getloadavg()[0]]
    results = []
    for _ in range(runs):
        results.append(run(build))
        loads.append(os.getloadavg()[0])

    def each(pick):
        return [pick(r) for r in results]

    def line(what, values, unit, goal):
        print("%-44s %s" % (what, spread(values, unit, goal)))

    print("%d runs, each in a fresh Xvfb %s, windows 1280 x 960; references" % (runs, SCREEN))
    print("build/bench/sdl_bare_window, build/bench/sdl_key_block and build/bench/sdl_key_column"
          " in the same X server")
    line("start-up to first frame, bare SDL window", each(lambda r: 1000 * r["bare"][0]),
         "ms", "none")
    line("start-up to first frame, dsoview", each(lambda r: 1000 * r["viewer"][0]), "ms",
         "<= 60 ms")
    line("  dsoview / bare SDL window", each(lambda r: r["viewer"][0] / r["bare"][0]), "x",
         "none")
    line("peak RSS once started, bare SDL window", each(lambda r: r["bare"][1]), "MB", "none")
    line("peak RSS once started, dsoview", each(lambda r: r["viewer"][1]), "MB", "none")
    line("  dsoview / bare SDL window", each(lambda r: r["viewer"][1] / r["bare"][1]), "x",
         "<= 1.10")
    line("shared libraries mapped, bare SDL window", each(lambda r: r["bare"][2]), "", "none")
    line("shared libraries mapped, dsoview", each(lambda r: r["viewer"][2]), "", "<= 58")
    print("CPU of one key (%d rounds of %d keys to each program in turn):" % (KEY_ROUNDS,
                                                                            ROUND_KEYS))
    line("  sdl_key_block (a 16 x 8 block)", each(lambda r: r["block"][0]), "ms", "none")
    line("  dsoview, a cursor step, six banks", each(lambda r: r["key"][0]), "ms", "none")
    line("  dsoview / sdl_key_block", each(lambda r: r["key"][0] / r["block"][0]), "x",
         "<= 1.2")
    line("    the same, median of the rounds' ratios",
         each(lambda r: statistics.median(r["rounds"])), "x", "none")
    line("  sdl_key_column (a 2 x 702 line moved)", each(lambda r: r["column"][0]), "ms", "none")
    line("  sdl_key_column / sdl_key_block", each(lambda r: r["column"][0] / r["block"][0]),
         "x", "none")
    line("  dsoview / sdl_key_column", each(lambda r: r["key"][0] / r["column"][0]), "x",
         "none")
    line("the X server's for one typed key (F12)", each(lambda r: r["typing"]), "ms", "none")
    line("  for sdl_key_block's key, less the typing",
         each(lambda r: r["block"][1] - r["typing"]), "ms", "none")
    line("  for sdl_key_column's key, less the typing",
         each(lambda r: r["column"][1] - r["typing"]), "ms", "none")
    line("  for dsoview's key, less the typing", each(lambda r: r["key"][1] - r["typing"]),
         "ms", "none")
    print("frames presented a key, sdl_key_block / dsoview: %s / %s" % (
        sorted(set(round(r["block"][2], 2) for r in results)),
        sorted(set(round(r["key"][2], 2) for r in results))))
    print("a fetch of CH 1 after an erase (median of %d), six banks on the screen:" % FETCHES)
    line("  CPU, dsoview", each(lambda r: r["fetch"][0]), "ms", "<= 1.6 ms")
    line("  CPU, the X server's, less one key's typing", each(lambda r: r["fetch"][1] - r["typing"]),
         "ms", "none")
    line("  frames presented, the most of the fetches", each(lambda r: r["fetch"][2]), "",
         "<= 7")
    line("  dsoview's CPU / sdl_key_block's for a key", each(lambda r: r["fetch"][0] / r["block"][0]),
         "x", "none")
    line("peak RSS, dsoview-demo after keys, fetches", each(lambda r: r["demo_rss"]), "MB", "none")
    if "--sizes" in sys.argv[1:]:
        print("peak RSS at each window size, dsoview-demo (six banks, cursors moved) and the "
              "bare SDL window, 2600x2000x24:")
        for width, height in WINDOW_SIZES:
            sizes = [run_size(build, width, height) for _ in range(runs)]
            loads.append(os.getloadavg()[0])
            print("  %4d x %-4d  dsoview-demo %6.1f MB  bare %6.1f MB  (medians)  ratio %s" % (
                width, height, statistics.median(p[0] for p in sizes),
                statistics.median(p[1] for p in sizes),
                spread([p[0] / p[1] for p in sizes], "x", "none")))
    print("load average (1 min) from before the first run to after the last: %.2f to %.2f"
          % (min(loads), max(loads)))


if __name__ == "__main__":
    main()
