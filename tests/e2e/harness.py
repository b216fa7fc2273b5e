"""End-to-end harness: dsoview in a private X server, driven by real keys.

Run with /usr/bin/python3 (it needs python3-xlib).  Every wait has a bound;
nothing sleeps blindly.

    import harness
    def test(s, work):                           # s: the Session, work: the program's folder
        px = s.wait_screen(harness.start_up_screen)  # screenshot until it holds
        s.keys("F1")                             # xdotool key names
        px = s.screenshot()                      # px(x, y) -> palette index 0..15 (-1: other)
        harness.check(px(*harness.FRAME_CORNER) == harness.LIGHT_GREY, "the frame stays")
        harness.quit_and_expect_0(s)             # q, then exit status 0 (bounded)
    harness.run_test([exe], test)                # private Xvfb and a fresh folder, cleaned up

or, driving a Session by hand:

    with harness.Session() as s:                 # private Xvfb, cleaned up on exit
        s.start([exe], cwd=dir, env={"K": "V"})  # the program, DISPLAY set for it
        s.find_window()                          # window id of '^dsoview$' (bounded)
        px = s.wait_screen(harness.start_up_screen)
        s.keys("q")
        status = s.wait_exit()                   # exit status (bounded); None on timeout
        # or: s.close_window() - a real WM_DELETE_WINDOW close request
        # s.cpu_percent(span_s=5.0)              # CPU of the program over a span, in %

Session(timeout_s=10.0)      default bound of every wait
Session.start(argv, cwd=None, env=None) -> subprocess.Popen
Session.find_window(timeout_s=None) -> int
Session.keys(*names)         e.g. s.keys("F1", "q", "shift+q", "Up", "Return")
Session.type_text(text)      types text into the window, one character a key
Session.click(x, y)          a left click on screen pixel (x, y), at the centre of its block
Session.resize_window(width, height)  resizes the window's client area
Session.screenshot(save_as=None) -> px; px.width/px.height are the window size,
                             px.rgb(x, y) the colour shown for screen pixel (x, y)
Session.wait_screen(predicate, timeout_s=None) -> px, or raises TimeoutError
px.window_rgb(wx, wy)        colour of window pixel (wx, wy); px.left, px.top, px.shown_w,
                             px.shown_h: where the 4:3 picture lies in the window
px.count(colour, left, top, right, bottom)  screen pixels of a palette index in a rectangle
Session.close_window()       sends WM_DELETE_WINDOW to the window
Session.wait_exit(timeout_s=None) -> exit status, or None when still running
Session.cpu_percent(span_s=5.0, pid=None) -> float, CPU over the span
Session.output() -> str      what the program wrote to stdout and stderr so far
Session.config_home          XDG_CONFIG_HOME of the program: dsoview/dsoview.conf under it
                             is its settings file (none unless the test writes one)
Session.display              ":N" of the private server
cpu_seconds(pid) -> float    user + system CPU time of a process from /proc

What a test judges the screen by, written down here and never read from the
program's sources, so that a fault in the program shows as a failed test:
PALETTE                      the 16 standard colours (r, g, b), in index order;
                             BLACK, BLUE, ... WHITE name the indices
GRAPH_LEFT .. GRAPH_BOTTOM   the graph viewport (70, 0)-(582, 256); TRACE_AREA its
                             columns 1 to 512, where the traces lie
FRAME_CORNER, FRAME_CORNERS, CENTRE_TICK, CENTRE_LINE  graticule pixels
READOUT_HEADING_ROW, FIRST_BANK_ROW, NOTICE_ROW, KEY_NAME_ROW, LABEL_ROW  text rows
row_pixels(row), column_pixels(column)  pixel rows / columns of a text row / column
start_up_screen(px) -> bool  the graticule shows (frame corner and centre tick)
label_line(px) -> tuple      the pixels of the menu's label line: which menu shows
check(ok, what)              raises AssertionError(what) unless ok
close_and_expect_0(s), quit_and_expect_0(s)  close request / q, then exit status 0
wait_for(condition, what, timeout_s=20.0)  polls condition() until it holds (a file grows, ...)
run_test(argv, test, timeout_s=10.0)  test(s, work) against argv started in a fresh
                             folder; prints the program's output when test fails

The 640 x 350 screen is shown at 4:3, as large as the window allows and
centred (black bars); a screen pixel is sampled at the centre of its block.
Text stands on a grid of 8 x 8 cells, rows and columns counted from 1.

The server is `Xvfb -displayfd N -screen 0 1600x1200x24 -nolisten tcp -noreset`
(Session(screen=...) sets another screen size; no reset when its last client leaves, so a program connecting at that moment is
not refused).  A started program gets DISPLAY, SDL_VIDEODRIVER=x11 and
DBUS_SESSION_BUS_ADDRESS=disabled: (no session bus to autolaunch), then env.
A key that ends the program (q, F10) is typed without error even though the
window is gone before xdotool sends its release.
"""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time

SCREEN_WIDTH = 640
SCREEN_HEIGHT = 350
# dsoview's window, or the demo's, whose title says that its instrument is simulated.
WINDOW_NAME = r"^dsoview( demo \(simulated oscilloscope\))?$"

# The standard 16-colour palette of PC displays, (r, g, b) by colour index.  The
# screen must show exactly these: a colour index drawn in the wrong colour is read back
# as -1 and fails the test that looks at it.
PALETTE = (
    (0x00, 0x00, 0x00),  # 0 black
    (0x00, 0x00, 0xAA),  # 1 blue
    (0x00, 0xAA, 0x00),  # 2 green
    (0x00, 0xAA, 0xAA),  # 3 cyan
    (0xAA, 0x00, 0x00),  # 4 red
    (0xAA, 0x00, 0xAA),  # 5 magenta
    (0xAA, 0x55, 0x00),  # 6 brown
    (0xAA, 0xAA, 0xAA),  # 7 light grey
    (0x55, 0x55, 0x55),  # 8 dark grey
    (0x55, 0x55, 0xFF),  # 9 light blue
    (0x55, 0xFF, 0x55),  # 10 light green
    (0x55, 0xFF, 0xFF),  # 11 light cyan
    (0xFF, 0x55, 0x55),  # 12 light red
    (0xFF, 0x55, 0xFF),  # 13 light magenta
    (0xFF, 0xFF, 0x55),  # 14 yellow
    (0xFF, 0xFF, 0xFF),  # 15 white
)
(BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHT_GREY, DARK_GREY,
 LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE) = range(16)

# The graph viewport on the screen, corners included: graticule, traces, cursor lines.
GRAPH_LEFT, GRAPH_TOP, GRAPH_RIGHT, GRAPH_BOTTOM = 70, 0, 582, 256
# Its columns 1 to 512, one a sample, as a rectangle for Screen.count.
TRACE_AREA = (GRAPH_LEFT + 1, GRAPH_TOP, GRAPH_RIGHT, GRAPH_BOTTOM)
# The graticule, in light grey.  Its frame and its centre ticks are drawn in both forms;
# the centre line between two ticks only in the full grid.
FRAME_CORNERS = ((GRAPH_LEFT + 7, 9), (GRAPH_LEFT + 507, 9),
                 (GRAPH_LEFT + 7, 249), (GRAPH_LEFT + 507, 249))
FRAME_CORNER = FRAME_CORNERS[0]
CENTRE_TICK = (GRAPH_LEFT + 17, 127)  # first tick on the centre row
CENTRE_LINE = (GRAPH_LEFT + 58, 129)  # on the centre row, between two ticks

# Text rows below the graph, counted from 1.
READOUT_HEADING_ROW = 33  # the cursor readout's heading
FIRST_BANK_ROW = 34       # settings line and readout of the first bank that holds a curve
NOTICE_ROW = 41           # "No reply from oscilloscope", "Printer not ready", ...
KEY_NAME_ROW = 42         # the menu bar's key names, the same in every menu
LABEL_ROW = 43            # the menu bar's labels, one line per menu
CELL = 8                  # a text cell is 8 x 8 pixels


def row_pixels(row):
    """Pixel rows of text row row (counted from 1)."""
    return range(CELL * (row - 1), CELL * row)


def column_pixels(column):
    """Pixel columns of text column column (counted from 1)."""
    return range(CELL * (column - 1), CELL * column)


def start_up_screen(px):
    """The graticule shows: its frame corner and its first centre tick are light grey."""
    return px(*FRAME_CORNER) == LIGHT_GREY and px(*CENTRE_TICK) == LIGHT_GREY


def label_line(px):
    """Every pixel of the menu's label line; it tells which menu is showing."""
    return tuple(px(x, y) for y in row_pixels(LABEL_ROW) for x in range(SCREEN_WIDTH))


def check(ok, what):
    """Raises AssertionError(what) unless ok."""
    if not ok:
        raise AssertionError(what)


def wait_for(condition, what, timeout_s=20.0):
    """Polls condition until it holds; raises TimeoutError(what) after timeout_s."""
    deadline = time.monotonic() + timeout_s
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(0.05)


def stop(proc):
    """Ends proc with SIGTERM, with SIGKILL when it is still there after 3 s; nothing when
    it is None or has ended."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=3)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=3)


def close_and_expect_0(s):
    """Sends a close request to the window; the program must end with status 0."""
    s.close_window()
    status = s.wait_exit()
    check(status == 0, "closing the window ends the program with status 0, not %r" % status)


def quit_and_expect_0(s):
    """Types q; the program must end with status 0."""
    try:
        s.keys("q")
    except RuntimeError:
        pass  # the window can go between the press of q and its release; the status tells
    status = s.wait_exit()
    check(status == 0, "q ends the program with status 0, not %r" % status)


def viewer_argv(program):
    """The command line that starts program for a test.  dsoview's default serial device
    is the machine's first serial port, which on a test machine is often the kernel's
    console: a test must not reprogram it, so dsoview gets /dev/null, which is no serial
    port: row 41 says so and nothing is ever sent.  dsoview-demo brings its own simulated
    line."""
    if os.path.basename(program) == "dsoview":
        return [program, "--serial", "/dev/null"]
    return [program]


def run_test(argv, test, timeout_s=10.0):
    """Starts argv in a private server, in a fresh working folder, and calls test(s, work)
    with the Session and the folder.  When test fails (or the run is stopped), prints what
    the program wrote before passing the failure on."""
    with tempfile.TemporaryDirectory() as work, Session(timeout_s=timeout_s) as s:
        s.start(argv, cwd=work)
        try:
            test(s, work)
        except BaseException:
            print("program output:\n" + s.output(), file=sys.stderr)
            raise


def cpu_seconds(pid):
    """User plus system CPU time of process pid, in seconds, from /proc/pid/stat."""
    with open("/proc/%d/stat" % pid, encoding="ascii") as f:
        stat = f.read()
    # The command name in parentheses may hold spaces; the fields follow the last ")".
    fields = stat[stat.rindex(")") + 2:].split()
    utime, stime = int(fields[11]), int(fields[12])  # fields 14 and 15 of the whole line
    return (utime + stime) / os.sysconf("SC_CLK_TCK")


def _read_ppm(data):
    """(width, height, rgb bytes) of a binary P6 picture with maxval 255."""
    tokens = []
    pos = 0
    while len(tokens) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        tokens.append(data[start:pos])
    if tokens[0] != b"P6" or tokens[3] != b"255":
        raise RuntimeError("unexpected picture format %r" % tokens)
    width, height = int(tokens[1]), int(tokens[2])
    pixels = data[pos + 1:pos + 1 + 3 * width * height]
    return width, height, pixels


class Screen:
    """A screenshot of the window, read as screen pixels: px(x, y) -> palette index."""

    def __init__(self, width, height, pixels, colours):
        self.width = width
        self.height = height
        self._pixels = pixels
        self._index = {rgb: i for i, rgb in enumerate(colours)}
        # Largest 4:3 picture that fits the window, centred.
        if width * 3 >= height * 4:
            self.shown_h = height
            self.shown_w = height * 4 // 3
        else:
            self.shown_w = width
            self.shown_h = width * 3 // 4
        self.left = (width - self.shown_w) // 2
        self.top = (height - self.shown_h) // 2

    def window_rgb(self, wx, wy):
        """Colour of window pixel (wx, wy)."""
        at = 3 * (wy * self.width + wx)
        return tuple(self._pixels[at:at + 3])

    def rgb(self, x, y):
        """Colour shown for screen pixel (x, y), sampled at the centre of its block."""
        if not (0 <= x < SCREEN_WIDTH and 0 <= y < SCREEN_HEIGHT):
            raise ValueError("screen pixel (%d, %d) is off the screen" % (x, y))
        wx = self.left + int((x + 0.5) * self.shown_w / SCREEN_WIDTH)
        wy = self.top + int((y + 0.5) * self.shown_h / SCREEN_HEIGHT)
        return self.window_rgb(wx, wy)

    def count(self, colour, left, top, right, bottom):
        """Screen pixels of palette index colour in the rectangle, corners included."""
        return sum(1 for y in range(top, bottom + 1) for x in range(left, right + 1)
                   if self(x, y) == colour)

    def __call__(self, x, y):
        """Palette index of screen pixel (x, y); -1 for a colour not in the palette."""
        return self._index.get(self.rgb(x, y), -1)


class Session:
    """A private Xvfb and at most one program in it; a context manager that cleans up."""

    def __init__(self, timeout_s=10.0, screen="1600x1200x24"):
        self.timeout_s = timeout_s
        self.screen = screen  # the private server's screen, WIDTHxHEIGHTxDEPTH
        self.proc = None
        self.wid = None
        self._colours = PALETTE
        self._dir = tempfile.TemporaryDirectory(prefix="dsoview-e2e-")
        self._out_path = os.path.join(self._dir.name, "program.out")
        self.config_home = os.path.join(self._dir.name, "config")
        self._out = None
        self._xvfb = None
        self.display = None
        self._start_xvfb()

    # ------------------------------------------------------------ the X server

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                 "-nolisten", "tcp",
                 # Without it the server resets whenever its last client leaves, and a
                 # program that connects during the reset (SDL connects twice) is refused.
                 "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = -1
            number = b""
            deadline = time.monotonic() + self.timeout_s
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise TimeoutError("Xvfb did not report its display")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting its display")
                number += chunk
            self.display = ":" + number.decode().strip()
        except BaseException:
            self.close()
            raise
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)

    def _env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def _run(self, argv, timeout_s=None, **kwargs):
        return subprocess.run(argv, env=self._env(), timeout=timeout_s or self.timeout_s,
                              stdin=subprocess.DEVNULL, capture_output=True, **kwargs)

    # ------------------------------------------------------------ the program

    def start(self, argv, cwd=None, env=None):
        """Starts argv in the server with DISPLAY set, in cwd, with env added."""
        if self.proc is not None:
            raise RuntimeError("a program is already running in this session")
        full_env = self._env()
        full_env["SDL_VIDEODRIVER"] = "x11"  # never fall back quietly to another driver
        # The private server has no session bus; without an address libdbus tries to start
        # one through X, fails, and leaks what it allocated (a sanitizer build reports it).
        full_env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        # The settings of whoever runs the tests stay out of them: the program reads its
        # settings file from a folder of the session's own (empty unless a test writes it).
        full_env["XDG_CONFIG_HOME"] = self.config_home
        full_env.update(env or {})
        self._out = open(self._out_path, "wb")
        self.proc = subprocess.Popen(argv, cwd=cwd, env=full_env, stdin=subprocess.DEVNULL,
                                     stdout=self._out, stderr=subprocess.STDOUT)
        self.wid = None
        return self.proc

    def output(self):
        """What the program wrote to stdout and stderr so far."""
        with open(self._out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def find_window(self, timeout_s=None):
        """Window id of the program's window, waiting for it to appear (bounded)."""
        deadline = time.monotonic() + (timeout_s or self.timeout_s)
        while True:
            found = self._run(["xdotool", "search", "--onlyvisible", "--name", WINDOW_NAME])
            ids = found.stdout.split()
            if ids:
                self.wid = int(ids[-1])
                return self.wid
            if self.proc is not None and self.proc.poll() is not None:
                raise RuntimeError("program ended with status %d before its window showed:\n%s"
                                   % (self.proc.returncode, self.output()))
            if time.monotonic() > deadline:
                raise TimeoutError("no window named %s" % WINDOW_NAME)
            time.sleep(0.05)

    def _window(self):
        return self.wid if self.wid is not None else self.find_window()

    def window_title(self):
        """The title the window shows in its title bar."""
        named = self._run(["xdotool", "getwindowname", str(self._window())], check=True)
        return named.stdout.decode().rstrip("\n")

    def keys(self, *names):
        """Types keys (xdotool key names) into the window, in order."""
        typed = self._run(["xdotool", "key", "--window", str(self._window())] + list(names))
        # A key that ends the program takes the window away between its press and its
        # release; xdotool then fails on the release with BadWindow.  The press was delivered.
        if typed.returncode != 0 and b"BadWindow" not in typed.stderr:
            ended = self.proc.poll() if self.proc is not None else None
            raise RuntimeError("xdotool key %s failed (%d, program status %r): %s"
                               % (" ".join(names), typed.returncode, ended,
                                  typed.stderr.decode(errors="replace")))

    def type_text(self, text):
        """Types text into the window, one key a character, in order. A character the
        keyboard lacks (°, 中) is bound to a spare key first, for the rest of the session:
        left to xdotool, which maps it for the moment of its key only, the mapping can be
        taken back before the program has read the key, and the character is lost."""
        self._bind_missing_characters(text)
        typed = self._run(["xdotool", "type", "--window", str(self._window()), "--delay", "20",
                           "--", text])
        if typed.returncode != 0:
            raise RuntimeError("xdotool type failed (%d): %s"
                               % (typed.returncode, typed.stderr.decode(errors="replace")))

    def _bind_missing_characters(self, text):
        """Binds each character of text that no key of the server's keymap gives to a
        keycode that gives nothing, and waits until the server has the new map."""
        from Xlib import display

        d = display.Display(self.display)
        try:
            first = d.display.info.min_keycode
            count = d.display.info.max_keycode - first + 1
            keymap = d.get_keyboard_mapping(first, count)
            given = {sym for row in keymap for sym in row if sym}
            spare = [first + i for i, row in enumerate(keymap) if not any(row)]
            for character in sorted(set(text)):
                code = ord(character)
                # Latin-1 characters have keysyms of their own code; the rest of Unicode
                # is 0x01000000 plus the code point.
                sym = code if 0x20 <= code <= 0xFF else 0x01000000 | code
                if sym in given:
                    continue
                if not spare:
                    raise RuntimeError("no spare keycode left for %r" % character)
                d.change_keyboard_mapping(spare.pop(0), [(sym, sym)])
                given.add(sym)
            d.sync()
        finally:
            d.close()

    def click(self, x, y):
        """A left click on screen pixel (x, y) of the picture as the window shows it now:
        the pointer moved to the centre of the pixel's block, then button 1 pressed and
        released."""
        px = self.screenshot()
        wx = px.left + int((x + 0.5) * px.shown_w / SCREEN_WIDTH)
        wy = px.top + int((y + 0.5) * px.shown_h / SCREEN_HEIGHT)
        wid = str(self._window())
        clicked = self._run(["xdotool", "mousemove", "--window", wid, str(wx), str(wy),
                             "click", "1"])
        if clicked.returncode != 0:
            raise RuntimeError("xdotool click failed (%d): %s"
                               % (clicked.returncode, clicked.stderr.decode(errors="replace")))

    def resize_window(self, width, height):
        """Sets the window's client area to width x height, as a person dragging its edge.
        The window is moved to the screen's top-left corner first: a screenshot shows only
        the part of a window that lies on the (1600 x 1200, unless set) screen."""
        wid = str(self._window())
        self._run(["xdotool", "windowmove", wid, "0", "0"], check=True)
        self._run(["xdotool", "windowsize", wid, str(width), str(height)], check=True)

    def screenshot(self, save_as=None):
        """The window as it shows now; px(x, y) gives the palette index of screen pixel (x, y)."""
        shot = self._run(["import", "-window", str(self._window()), "-depth", "8", "ppm:-"],
                         check=True)
        width, height, pixels = _read_ppm(shot.stdout)
        if save_as:
            with open(save_as, "wb") as f:
                f.write(shot.stdout)
        return Screen(width, height, pixels, self._colours)

    def wait_screen(self, predicate, timeout_s=None):
        """Takes screenshots until predicate(px) holds (bounded); returns that px."""
        deadline = time.monotonic() + (timeout_s or self.timeout_s)
        while True:
            px = self.screenshot()
            if predicate(px):
                return px
            if self.proc is not None and self.proc.poll() is not None:
                raise RuntimeError("program ended with status %d:\n%s"
                                   % (self.proc.returncode, self.output()))
            if time.monotonic() > deadline:
                raise TimeoutError("the screen did not reach the expected state")
            time.sleep(0.05)

    def close_window(self):
        """Asks the window to close as a person closing it does (WM_DELETE_WINDOW)."""
        from Xlib import X, display, protocol

        d = display.Display(self.display)
        try:
            window = d.create_resource_object("window", self._window())
            protocols = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            d.flush()
            d.sync()
        finally:
            d.close()

    def wait_exit(self, timeout_s=None):
        """Exit status of the program once it ends (bounded); None if it is still running."""
        try:
            return self.proc.wait(timeout=timeout_s or self.timeout_s)
        except subprocess.TimeoutExpired:
            return None

    def cpu_percent(self, span_s=5.0, pid=None):
        """CPU the program (or pid) used over the next span_s seconds, in % of one core."""
        pid = pid or self.proc.pid
        start_cpu, start = cpu_seconds(pid), time.monotonic()
        time.sleep(span_s)  # the span being measured, not a wait for a condition
        end_cpu, end = cpu_seconds(pid), time.monotonic()
        return 100.0 * (end_cpu - start_cpu) / (end - start)

    # ------------------------------------------------------------ cleaning up

    def close(self):
        """Stops the program and the X server (each by its own pid)."""
        stop(self.proc)
        if self._out is not None:
            self._out.close()
            self._out = None
        stop(self._xvfb)
        self._dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def _stop_on_signal(signum, frame):
    raise SystemExit(128 + signum)


# A test runner that stops a script with SIGTERM still gets the cleanup of every Session.
signal.signal(signal.SIGTERM, _stop_on_signal)
