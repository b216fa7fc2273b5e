"""dsoview --fetch from a script: no window, DISPLAY unset, the simulated instrument on a pty.

usage: /usr/bin/python3 script_test.py DSOVIEW DSOVIEW_DEMO DSOVIEW_SIM CASE

CASE is one of:
  status    the exit status of a good run, a failing instrument, no instrument, and each
            usage error (2, and nothing fetched or saved)
  files     the files of one and of three rounds, with and without --output, a NAME that
            exists (nothing overwritten), --no-save
  measure   the --measure rows equal, in every cell but the time, the log the window
            writes for the same curves; the picture equals the window's F4 picture
  log       --log appends across two runs, a FILE that is no log is refused and left as it was
  interval  --interval keeps start-to-start time, and a round longer than it starts the
            next at once
  stop      SIGINT, SIGTERM and SIGHUP in the middle of a reply: no temporary file, earlier
            rounds whole
  closed    stdout and stderr closed at the start: the log holds its rows once, nothing else
  no-line   --count 0 against a missing port: a second between rounds, the repeated
            failure said once with its rounds
  progress  progress on a pty (redrawn in place) versus a pipe (one line a round)
  spectrum  --spectrum's NAME-spectrum.csv bin for bin against numpy's transform of the
            samples in NAME.csv, its numbered names, a name that exists (nothing saved)
  stats     --stats rows against pandas over the same run's --measure rows, without
            --measure, and after SIGTERM (the round it cut short taken back)
"""

import csv
import datetime
import math
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time

from files_test import read_png
from harness import CELL, CYAN, TRACE_AREA, Session, check, start_up_screen, stop, wait_for
from serial_option_test import start_sim

LOG_FIRST_LINE = "# dsoview log 2"
LOG_COLUMNS = ("time,bank,first_sample,last_sample,max_V,min_V,pk_pk_V,mean_V,rms_V,top_V,"
               "base_V,amplitude_V,frequency_Hz,period_s,rise_s,fall_s,pos_width_s,"
               "neg_width_s,duty_percent,curves,sine_frequency_Hz,sine_amplitude_V,"
               "sine_offset_V,sine_phase_deg,sinad_dB,enob_bits,thd_percent,reference,delay_s,"
               "pair_phase_deg,gain,lag_s,correlation,clipped")
LOG_1_FIRST_LINE = "# dsoview log 1"
LOG_1_COLUMNS = ",".join(LOG_COLUMNS.split(",")[:19])
SAMPLES = 512


def no_display_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    return env


def run(argv, cwd, timeout_s=60.0):
    """(status, stdout, stderr) of argv run to its end without a display (bounded)."""
    p = subprocess.run(argv, cwd=cwd, env=no_display_env(), stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=timeout_s)
    return p.returncode, p.stdout, p.stderr


def saved_files(work):
    """The files in work besides the simulator's link and the logs."""
    return sorted(n for n in os.listdir(work) if os.path.isfile(os.path.join(work, n)))


def csv_columns(path):
    """The header row of a saved CSV and the count of its sample rows."""
    with open(path) as f:
        lines = [line for line in f.read().splitlines() if not line.startswith("#")]
    return lines[0], len(lines) - 1


def log_rows(text, version=2, curves="1"):
    """The rows of a log text of version after its two header lines, checked: each row has
    the header's cells, of curves curves (a single fetch's 1), each number with at most 9
    significant digits in version 2."""
    lines = text.splitlines()
    header = [LOG_FIRST_LINE, LOG_COLUMNS] if version == 2 else [LOG_1_FIRST_LINE, LOG_1_COLUMNS]
    check(lines[:2] == header, "the log's two header lines: %r" % lines[:2])
    rows = list(csv.reader(lines[2:]))
    columns = header[1].split(",")
    for row in rows:
        check(len(row) == len(columns), "a row of %d cells: %r" % (len(columns), row))
        if version == 2:
            check(row[columns.index("curves")] == curves, "a row of %s curves" % curves)
            for cell in row[2:]:
                digits = re.sub(r"e.*$", "", cell).replace("-", "").replace(".", "").lstrip("0")
                check(len(digits) <= 9, "at most 9 significant digits: %r in %r" % (cell, row))
    return rows


def row_time(row):
    return datetime.datetime.fromisoformat(row[0]).timestamp()


# ---------------------------------------------------------------- cases


def case_status(dsoview, demo, sim, work):
    sim_proc = start_sim(sim, "scope", work)
    try:
        status, out, err = run([dsoview, "--serial", "scope", "--fetch", "CH1", "--no-save"], work)
        check(status == 0 and out == "", "a good run: 0, nothing on stdout (%d %r)" % (status, err))
    finally:
        stop(sim_proc)
    bad = start_sim(sim, "scope", work, extra=["--fault", "no-colon"])
    try:
        status, _, err = run([dsoview, "--serial", "scope", "--fetch", "CH1,CH2", "--count", "2"],
                             work)
        check(status == 1, "a garbling instrument: 1 (%d)" % status)
        check(err.count("Bad reply from oscilloscope") == 4, "each failure said: %r" % err)
        # The second round fails as the first did: said once for both, at the run's end.
        check(re.findall(r"^round (1|1-2)/2: CH1 CH2 failed", err, re.M) == ["1", "1-2"],
              "the run goes on to its last round: %r" % err)
        check(saved_files(work) == [], "a failed round saves nothing")
    finally:
        stop(bad)
    status, _, err = run([dsoview, "--serial", "missing-device", "--fetch", "REF1"], work)
    check(status == 1 and "missing-device" in err, "no instrument: 1, the device named: %r" % err)

    with open(os.path.join(work, "notes.txt"), "w") as f:
        f.write("not a log\n")
    os.mkfifo(os.path.join(work, "pipe.csv"))
    usage_errors = [
        (["--count", "2"], "--count needs --fetch"),
        (["--measure"], "--measure needs --fetch"),
        (["--no-save"], "--no-save needs --fetch"),
        (["--log", "l.csv"], "--log needs --fetch"),
        (["--output", "x"], "--output needs --fetch"),
        (["--interval", "1"], "--interval needs --fetch"),
        (["--stats"], "--stats needs --fetch"),
        (["--fetch", "CH1", "--stats"], "--stats needs more than one round"),
        (["--fetch", "CH1", "--stats", "--count", "1"], "--stats needs more than one round"),
        (["--fetch", "CH3"], "unknown source 'CH3'"),
        (["--fetch", "CH1,"], "unknown source ''"),
        (["--fetch", "ch1,CH1"], "source CH1 given twice"),
        (["--fetch", "CH1", "--count", "-1"], "--count takes a whole number"),
        (["--fetch", "CH1", "--count", "two"], "--count takes a whole number"),
        (["--fetch", "CH1", "--interval", "-0.5"], "--interval takes seconds"),
        (["--fetch", "CH1", "--interval", "nan"], "--interval takes seconds"),
        (["--fetch", "CH1", "wave.csv"], "--fetch loads no waveform file"),
        (["--fetch", "CH1", "--no-save", "--output", "x"], "--no-save and --output"),
        (["--spectrum"], "--spectrum needs --fetch"),
        (["--fetch", "CH1", "--no-save", "--spectrum"], "--no-save and --spectrum"),
        (["--fetch", "CH1", "--log", "notes.txt"], "notes.txt is no dsoview log"),
        (["--fetch", "CH1", "--log", "no-folder/l.csv"], "cannot open the log"),
        (["--fetch", "CH1", "--log", "pipe.csv"], "the log pipe.csv is not a regular file"),
        (["--fetch", "CH1", "--log", "/dev/null"], "the log /dev/null is not a regular file"),
        (["--fetch", "CH1", "--log", "."], "cannot open the log ."),
        (["--fetch", "CH1", "--output", "-"], "--output - names no file"),
        (["--fetch", "CH1", "--output", ""], "--output '' names no file"),
        (["--fetch", "CH1", "--output", "sub/.csv"], "--output 'sub/.csv' names no file"),
        (["--fetch", "CH1", "--interval", "0x1p-3"], "--interval takes seconds"),
        (["--fetch", "CH1", "--interval", "1e3"], "--interval takes seconds"),
        (["--fetch", "CH1", "--interval", "."], "--interval takes seconds"),
        # A name's control characters are shown as "?", never sent to the terminal.
        (["--fetch", "CH\x1b[2J\x07"], "unknown source 'CH?[2J?'"),
    ]
    for args, reason in usage_errors:
        for program in (dsoview, demo):
            status, out, err = run([program] + args, work, timeout_s=10.0)
            first = err.splitlines()[0] if err else ""
            check(status == 2 and reason in first and "Usage:" in err and out == "",
                  "%s %s: 2, the reason then the usage (%d %r)" % (program, args, status, err))
    check(saved_files(work) == ["notes.txt"], "a refused command line fetches and saves nothing")


def png_texts(path):
    """The tEXt chunks of a PNG, as "key: text" strings."""
    with open(path, "rb") as f:
        data = f.read()
    texts, at = [], 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"tEXt":
            key, _, text = data[at + 8:at + 8 + length].partition(b"\0")
            texts.append("%s: %s" % (key.decode("latin-1"), text.decode("latin-1")))
        at += 12 + length
    return texts


def case_files(dsoview, demo, sim, work):
    sim_proc = start_sim(sim, "scope", work, extra=["--unpaced"])
    try:
        def fetch(folder, *args):
            os.makedirs(folder, exist_ok=True)
            return run([dsoview, "--serial", os.path.join(work, "scope")] + list(args), folder)

        one = os.path.join(work, "one")
        status, _, err = fetch(one, "--fetch", "CH2,CH1")
        check(status == 0 and saved_files(one) == ["dsoview-001.csv", "dsoview-001.png"],
              "one round: dsoview-001 (%d %r %r)" % (status, err, saved_files(one)))
        header, rows = csv_columns(os.path.join(one, "dsoview-001.csv"))
        check(header == "sample,CH1_s,CH1_V,CH2_s,CH2_V" and rows == SAMPLES,
              "the round's banks in bank order: %r, %d rows" % (header, rows))
        width, height, _ = read_png(os.path.join(one, "dsoview-001.png"))
        check((width, height) == (1280, 960), "the picture at the window's start size")
        with open(os.path.join(one, "dsoview-001.csv")) as f:
            third = f.read().splitlines()[2]
        check(third.startswith("# CH1 reply ") and png_texts(os.path.join(one, "dsoview-001.png"))
              == [], "a real instrument's files say nothing of a simulation (%r)" % third)

        # The demo's files say that its instrument is simulated.
        demo_folder = os.path.join(work, "demo")
        os.makedirs(demo_folder)
        status, _, err = run([demo, "--fetch", "CH1"], demo_folder)
        with open(os.path.join(demo_folder, "dsoview-001.csv")) as f:
            lines = f.read().splitlines()
        check(status == 0 and lines[1].startswith("# saved ")
              and lines[2] == "# simulated oscilloscope" and lines[3].startswith("# CH1 reply "),
              "the demo's CSV says so after its '# saved' line (%r %r)" % (err, lines[:4]))
        texts = png_texts(os.path.join(demo_folder, "dsoview-001.png"))
        check(texts == ["Source: dsoview demo, simulated oscilloscope"],
              "the demo's picture says so: %r" % texts)

        status, _, err = fetch(one, "--fetch", "CH1", "--folder", "kept")
        check(status == 0 and "saved kept/dsoview-001.csv .png" in err and
              sorted(os.listdir(os.path.join(one, "kept"))) == ["dsoview-001.csv",
                                                                "dsoview-001.png"],
              "without --output, where F4 saves: the folder rule's folder (%r)" % err)

        three = os.path.join(work, "three")
        os.makedirs(three)
        with open(os.path.join(three, "dsoview-002.csv"), "w") as f:
            f.write("someone else's\n")
        status, _, err = fetch(three, "--fetch", "REF4", "--count", "3")
        names = saved_files(three)
        check(status == 0 and names == ["dsoview-001.csv", "dsoview-001.png", "dsoview-002.csv",
                                        "dsoview-003.csv", "dsoview-003.png", "dsoview-004.csv",
                                        "dsoview-004.png"],
              "three rounds: the next free numbers, a taken one passed over (%r %r)" % (names, err))
        with open(os.path.join(three, "dsoview-002.csv")) as f:
            check(f.read() == "someone else's\n", "nothing overwritten")

        named = os.path.join(work, "named")
        status, _, err = fetch(named, "--fetch", "CH1", "--output", "sub/run")
        check(status == 1 and "not saved: Cannot save: No such file or directory (sub/run)" in err,
              "a folder that is not there: the round fails, saying why (%r)" % err)
        os.makedirs(os.path.join(named, "sub"))
        status, _, err = fetch(named, "--fetch", "CH1", "--output", "sub/run")
        check(status == 0 and sorted(os.listdir(os.path.join(named, "sub"))) == ["run.csv", "run.png"],
              "--output NAME: NAME.csv and NAME.png (%r)" % err)
        check("saved sub/run.csv .png" in err, "the round names its files: %r" % err)
        status, _, err = fetch(named, "--fetch", "CH1", "--output", "sub/run")
        check(status == 1 and "Cannot save: sub/run.csv exists" in err,
              "NAME.csv there: the round fails, saying so (%d %r)" % (status, err))
        # The picture's name taken by a link to nothing: the name said is the one taken.
        os.makedirs(os.path.join(named, "linked"))
        os.symlink("nowhere", os.path.join(named, "linked", "run.png"))
        status, _, err = fetch(named, "--fetch", "CH1", "--output", "linked/run")
        check(status == 1 and "Cannot save: linked/run.png exists" in err,
              "NAME.png a dangling link: the round names it (%d %r)" % (status, err))
        # "run1.csv" names run1: not run1.csv.csv.
        os.makedirs(os.path.join(named, "ended"))
        status, _, err = fetch(named, "--fetch", "CH1", "--output", "ended/run1.csv")
        check(status == 0 and sorted(os.listdir(os.path.join(named, "ended"))) ==
              ["run1.csv", "run1.png"], "--output run1.csv: run1.csv and run1.png (%r %r)"
              % (err, os.listdir(os.path.join(named, "ended"))))
        status, _, err = fetch(named, "--fetch", "CH1", "--output", "sub/run", "--count", "3")
        check(status == 0 and sorted(os.listdir(os.path.join(named, "sub"))) ==
              ["run-001.csv", "run-001.png", "run-002.csv", "run-002.png", "run-003.csv",
               "run-003.png", "run.csv", "run.png"],
              "--output NAME with three rounds: NAME-001 to NAME-003 (%r)" % err)

        nothing = os.path.join(work, "nothing")
        status, out, err = fetch(nothing, "--fetch", "CH1,CH2", "--count", "2", "--no-save")
        check(status == 0 and saved_files(nothing) == [] and out == "",
              "--no-save: no curve files (%r)" % saved_files(nothing))
        check(err.count(" fetched\n") == 2, "each round says what it fetched: %r" % err)
    finally:
        stop(sim_proc)


def case_measure(dsoview, demo, sim, work):
    # The window fetches CH1 twice, the run once: the demo's noise would part their curves.
    os.environ["DSOVIEW_DEMO_NOISE"] = "0"
    window = os.path.join(work, "window")
    script = os.path.join(work, "script")
    os.makedirs(window)
    os.makedirs(script)
    with Session(timeout_s=20.0) as s:
        s.start([demo], cwd=window)
        s.find_window()
        s.wait_screen(start_up_screen)
        s.keys("F6", "F1")
        wait_for(lambda: s.screenshot().count(CYAN, *TRACE_AREA) > 400, "CH1 drawn")
        s.keys("F4")
        wait_for(lambda: os.path.exists(os.path.join(window, "dsoview-001.png")), "F4 saved")
        s.keys("F9", "F4", "F10")
        log = os.path.join(window, "dsoview-log-001.csv")
        wait_for(lambda: os.path.exists(log), "the window's log opened")
        for key in ("F1", "F2", "F3"):
            rows_before = len(open(log).read().splitlines())
            s.keys("F6", key)
            wait_for(lambda: len(open(log).read().splitlines()) > rows_before,
                     "a row for F6 %s" % key)
        s.keys("q")
        check(s.wait_exit() == 0, "the window ends with 0")
    with open(log) as f:
        window_rows = log_rows(f.read())

    status, out, err = run([demo, "--fetch", "CH1,CH2,REF1", "--measure", "--output", "round"],
                           script)
    check(status == 0, "the run succeeds (%d %r)" % (status, err))
    script_rows = log_rows(out)
    check([r[1:] for r in script_rows] == [r[1:] for r in window_rows],
          "every cell but the time as the window's log writes it:\n%r\n%r"
          % (script_rows, window_rows))
    check(all(abs(row_time(r) - time.time()) < 600 for r in script_rows), "the time is now")
    # Each row's time is its reply's end, as the window's log takes it: the paced replies
    # come about 1.1 s apart, not all at the round's end after its save.
    times = [row_time(r) for r in script_rows]
    check(all(0.9 < b - a < 3.0 for a, b in zip(times, times[1:])),
          "each row timed when its reply ended: %r" % [r[0] for r in script_rows])
    _, _, window_picture = read_png(os.path.join(window, "dsoview-001.png"))
    status, _, err = run([demo, "--fetch", "CH1"], script)
    _, _, script_picture = read_png(os.path.join(script, "dsoview-001.png"))
    check(status == 0 and script_picture == window_picture,
          "the picture is the screen the window shows after the same fetch")


def shared_log(dsoview, sim, work):
    """Two runs started together on one missing log, each against its own instrument: one
    header, and every row of both."""
    sims = [start_sim(sim, "scope%d" % i, work, extra=["--unpaced"]) for i in (1, 2)]
    try:
        runs = [subprocess.Popen([dsoview, "--serial", os.path.join(work, "scope%d" % i),
                                  "--fetch", "CH1", "--count", "60", "--no-save", "--log",
                                  "shared.csv"], cwd=work, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 env=no_display_env()) for i in (1, 2)]
        said = [p.communicate(timeout=60) for p in runs]
    finally:
        for proc in sims:
            stop(proc)
    with open(os.path.join(work, "shared.csv")) as f:
        text = f.read()
    rows = log_rows(text)
    check([p.returncode for p in runs] == [0, 0], "both runs succeed: %r" % said)
    check(text.count(LOG_FIRST_LINE) == 1 and len(rows) == 120
          and all(len(r) == len(LOG_COLUMNS.split(",")) and r[1] == "CH1" for r in rows),
          "one header and all 120 rows whole: %d rows" % len(rows))


def case_log(dsoview, demo, sim, work):
    shared_log(dsoview, sim, work)
    log = os.path.join(work, "runs.csv")
    status, out, err = run([demo, "--fetch", "CH1,REF2", "--no-save", "--log", log], work)
    check(status == 0 and out == "", "the first run creates the log (%d %r)" % (status, err))
    with open(log) as f:
        first = log_rows(f.read())
    check([r[1] for r in first] == ["CH1", "REF2"], "one row a curve: %r" % first)
    open(os.path.join(work, "empty.csv"), "w").close()
    status, _, err = run([demo, "--fetch", "CH2", "--count", "2", "--no-save", "--log", log,
                          "--measure"], work)
    with open(log) as f:
        both = log_rows(f.read())
    check(status == 0 and both[:2] == first and [r[1] for r in both[2:]] == ["CH2", "CH2"],
          "the second run appends after the first's rows: %r" % both)
    status, _, _ = run([demo, "--fetch", "CH2", "--no-save", "--log", "empty.csv"], work)
    with open(os.path.join(work, "empty.csv")) as f:
        check(status == 0 and len(log_rows(f.read())) == 1, "an empty FILE gets the header")
    # A version 1 log goes on in its 19 columns, the shortest digits that read back.
    old = os.path.join(work, "old.csv")
    with open(old, "w") as f:
        f.write(LOG_1_FIRST_LINE + "\n" + LOG_1_COLUMNS + "\n")
    status, out, err = run([demo, "--fetch", "CH1", "--no-save", "--log", old, "--measure"], work)
    with open(old) as f:
        old_rows = log_rows(f.read(), 1)
    new_row = log_rows(out)[0]
    check(status == 0 and len(old_rows) == 1 and old_rows[0][1:4] == new_row[1:4] and
          all((a == "") == (b == "") and (a == "" or math.isclose(float(a), float(b),
                                                                   rel_tol=5e-9))
              for a, b in zip(old_rows[0][4:], new_row[4:19])),
          "a version 1 log keeps its columns, the stdout row the same figures: %r %r %r"
          % (old_rows, new_row, err))
    with open(log, "rb") as f:
        before = f.read()
    with open(os.path.join(work, "other.csv"), "w") as f:
        f.write("# dsoview waveforms 1\n")
    status, _, err = run([demo, "--fetch", "CH1", "--log", "other.csv"], work)
    with open(os.path.join(work, "other.csv")) as f:
        check(status == 2 and f.read() == "# dsoview waveforms 1\n",
              "a FILE that is no log: 2, left as it was (%r)" % err)
    with open(log, "rb") as f:
        check(f.read() == before, "the log is untouched by a refused run")


def case_interval(dsoview, demo, sim, work):
    # A paced reply takes about 1.1 s: start to start is 2 s, not 2 s after each round's
    # end; with 0.5 s a round is longer than the interval and the next starts at once.
    for interval, low, high in (("2", 1.95, 2.6), ("0.5", 1.0, 1.45)):
        status, out, err = run([demo, "--fetch", "CH1", "--count", "3", "--interval", interval,
                                "--no-save", "--measure"], work)
        times = [row_time(r) for r in log_rows(out)]
        gaps = [b - a for a, b in zip(times, times[1:])]
        check(status == 0 and len(gaps) == 2 and all(low <= g <= high for g in gaps),
              "--interval %s: rounds %r s apart (%r)" % (interval, gaps, err))


def case_stop(dsoview, demo, sim, work):
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        folder = os.path.join(work, signum.name)
        os.makedirs(folder)
        p = subprocess.Popen([demo, "--fetch", "CH1,CH2", "--count", "0", "--measure"],
                             cwd=folder, env=no_display_env(), stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # The first round's line, then half way into the second round's first reply.
            ready, _, _ = select.select([p.stderr], [], [], 20.0)
            line = p.stderr.readline().decode() if ready else ""
            check(line.startswith("round 1: CH1 CH2 saved dsoview-001.csv"),
                  "the first round saved: %r" % line)
            time.sleep(0.5)
            p.send_signal(signum)
            status = p.wait(timeout=5.0)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        out = p.stdout.read().decode()
        err = line + p.stderr.read().decode()
        check(status == 0, "%s on an endless run: 0 (%d %r)" % (signum.name, status, err))
        check(saved_files(folder) == ["dsoview-001.csv", "dsoview-001.png"],
              "%s: the whole first round, no temporary or half file: %r"
              % (signum.name, saved_files(folder)))
        check(csv_columns(os.path.join(folder, "dsoview-001.csv"))[1] == SAMPLES,
              "the first round's CSV is whole")
        check([r[1] for r in log_rows(out)] == ["CH1", "CH2"],
              "only the completed round's rows, each whole: %r" % out)


def case_progress(dsoview, demo, sim, work):
    argv = [demo, "--fetch", "CH1,REF3", "--count", "2", "--no-save"]
    status, _, err = run(argv, work)
    check(status == 0 and err.splitlines() == ["round 1/2: CH1 REF3 fetched",
                                               "round 2/2: CH1 REF3 fetched"],
          "to a pipe: one line a round (%r)" % err)
    check("\r" not in err, "nothing redrawn on a pipe")

    master, slave = pty.openpty()
    p = subprocess.Popen(argv, cwd=work, env=no_display_env(), stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    shown = b""
    deadline = time.monotonic() + 30.0
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 1.0)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break  # the program's end closed the terminal's last writer
            if not chunk:
                break
            shown += chunk
        elif p.poll() is not None:
            break
    os.close(master)
    status = p.wait(timeout=5.0)
    text = shown.decode()
    redraws = re.findall(r"\rround (\d)/2  (CH1|REF3) \[([#.]{20})\] +(\d+)%", text)
    check(status == 0, "the run on a terminal succeeds")
    check(len(redraws) >= 8, "the progress is redrawn many times a reply: %d" % len(redraws))
    for source in ("CH1", "REF3"):
        percents = [int(r[3]) for r in redraws if r[0] == "1" and r[1] == source]
        check(percents == sorted(percents) and percents[-1] == 100 and percents[0] < 50,
              "%s's bar grows to 100%%: %r" % (source, percents))
    check(all(r[2].count("#") == int(r[3]) // 5 for r in redraws), "the bar matches the percent")
    check(text.rstrip("\r\n").endswith("round 2/2: CH1 REF3 fetched\x1b[K"),
          "the last round's line stays: %r" % text[-80:])


def case_closed(dsoview, demo, sim, work):
    # With 1 and 2 closed, the log would be opened as descriptor 1 and the --measure rows
    # and the progress would go into it too.
    status = subprocess.run(["/bin/sh", "-c", 'exec "$0" "$@" >&- 2>&-', demo, "--fetch",
                             "CH1,CH2", "--measure", "--log", "l.csv", "--no-save"], cwd=work,
                            env=no_display_env(), stdin=subprocess.DEVNULL,
                            timeout=60).returncode
    with open(os.path.join(work, "l.csv")) as f:
        text = f.read()
    check(status == 0, "a run with stdout and stderr closed: 0 (%d %r)" % (status, text))
    check([r[1] for r in log_rows(text)] == ["CH1", "CH2"], "the log once, whole: %r" % text)


def case_no_line(dsoview, demo, sim, work):
    p = subprocess.Popen([dsoview, "--serial", "/dev/ttyUSB-none", "--fetch", "CH1", "--count",
                          "0", "--no-save"], cwd=work, env=no_display_env(),
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    try:
        time.sleep(3.5)
        p.send_signal(signal.SIGTERM)
        _, err = p.communicate(timeout=5.0)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    lines = err.decode().splitlines()
    check(p.returncode == 1, "a run whose rounds failed: 1 (%d)" % p.returncode)
    # About one round a second: rounds 1 to 4, said as the first and then once for all.
    check(len(lines) == 3 and lines[0].startswith("dsoview: ") and
          lines[1].startswith("round 1: CH1 failed: CH1: Not connected: ") and
          re.match(r"round 1-[345]: CH1 failed: CH1: Not connected: ", lines[2]) and
          lines[1].split(":", 1)[1] == lines[2].split(":", 1)[1],
          "a second between rounds, the failure said once for its rounds: %r" % lines)


FLAT_TOP = (0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368)


def saved_curves(path):
    """{bank: (codes, volts per division, seconds per division)} of a saved CSV: the codes
    from each bank's reply (after its name, ":" and 16 settings bytes), the scales from its
    volts and times (9 significant digits), rounded to the table's exact decimals."""
    with open(path) as f:
        lines = f.read().splitlines()
    replies = {}
    for line in lines:
        m = re.match(r"# (\w+) reply CURV \w+:.{16}([0-9A-F]+)", line)
        if m:
            replies[m.group(1)] = m.group(2)
    rows = list(csv.DictReader(line for line in lines if not line.startswith("#")))
    curves = {}
    for bank, digits in replies.items():
        n = sum(1 for row in rows if row[bank + "_V"] != "")
        codes = [int(digits[2 * k:2 * k + 2], 16) for k in range(n)]
        k = next(k for k in range(n) if codes[k] != 128)
        volts_per_division = float("%.6g" % (float(rows[k][bank + "_V"]) * 30 / (codes[k] - 128)))
        seconds_per_division = float("%.6g" % (float(rows[1][bank + "_s"]) * 50))
        curves[bank] = (codes, volts_per_division, seconds_per_division)
    return curves


def numpy_levels(codes, volts_per_division):
    """The flat-top amplitude spectrum of codes in dBV, computed afresh with numpy."""
    import numpy
    n = len(codes)
    x = (numpy.array(codes, dtype=float) - 128) * volts_per_division / 30
    m = numpy.arange(n)
    w = sum((-1) ** j * a * numpy.cos(2 * numpy.pi * j * m / n) for j, a in enumerate(FLAT_TOP))
    volts = numpy.abs(numpy.fft.rfft(x * w)) * math.sqrt(2) / w.sum()
    volts[0] /= math.sqrt(2)
    if n % 2 == 0:
        volts[-1] /= math.sqrt(2)
    return [20 * math.log10(v) if v >= 1e-20 else -400.0 for v in volts]


def case_spectrum(dsoview, demo, sim, work):
    status, _, err = run([demo, "--fetch", "REF2,CH1,CH2", "--spectrum", "--output", "run"], work)
    check(status == 0 and saved_files(work) == ["run-spectrum.csv", "run.csv", "run.png"],
          "NAME-spectrum.csv beside NAME.csv and NAME.png (%d %r %r)"
          % (status, err, saved_files(work)))
    check("saved run.csv .png -spectrum.csv" in err, "the round names its files: %r" % err)
    with open(os.path.join(work, "run-spectrum.csv")) as f:
        lines = f.read().splitlines()
    check(lines[:4] == ["# dsoview spectrum 1", "# window flat-top", "# simulated oscilloscope",
                        "CH1_Hz,CH1_dBV,CH2_Hz,CH2_dBV,REF2_Hz,REF2_dBV"],
          "the header lines (the demo's saying so) and a frequency and a level column a bank: "
          "%r" % lines[:4])
    rows = list(csv.reader(lines[4:]))
    check(len(rows) == SAMPLES // 2 + 1, "one row a bin, 0 Hz to half the rate: %d" % len(rows))
    compared = 0
    for column, (bank, (codes, volts, seconds)) in enumerate(sorted(
            saved_curves(os.path.join(work, "run.csv")).items())):
        expected = numpy_levels(codes, volts)
        largest = max(expected)
        for k, row in enumerate(rows):
            hz, dbv = float(row[2 * column]), float(row[2 * column + 1])
            check(abs(hz - k * 50 / (len(codes) * seconds)) <= 1e-8 * max(hz, 1),
                  "%s bin %d at %r Hz" % (bank, k, hz))
            if expected[k] > largest - 100:
                check(abs(dbv - expected[k]) <= 1e-6,
                      "%s bin %d: %r dBV, numpy %r" % (bank, k, dbv, expected[k]))
                compared += 1
    check(compared > 300, "bins compared: %d" % compared)

    status, _, err = run([demo, "--fetch", "CH1", "--spectrum", "--count", "2"], work)
    check(status == 0 and [n for n in saved_files(work) if n.startswith("dsoview-")] ==
          ["dsoview-001-spectrum.csv", "dsoview-001.csv", "dsoview-001.png",
           "dsoview-002-spectrum.csv", "dsoview-002.csv", "dsoview-002.png"],
          "numbered rounds: dsoview-NNN-spectrum.csv (%r)" % saved_files(work))
    taken = os.path.join(work, "taken")
    os.makedirs(taken)
    with open(os.path.join(taken, "run-spectrum.csv"), "w") as f:
        f.write("someone else's\n")
    status, _, err = run([demo, "--fetch", "CH1", "--spectrum", "--output", "taken/run"], work)
    check(status == 1 and "Cannot save: taken/run-spectrum.csv exists" in err and
          os.listdir(taken) == ["run-spectrum.csv"],
          "NAME-spectrum.csv there: nothing saved, the name said (%d %r %r)"
          % (status, err, os.listdir(taken)))
    with open(os.path.join(taken, "run-spectrum.csv")) as f:
        check(f.read() == "someone else's\n", "nothing overwritten")


def case_average(dsoview, demo, sim, work):
    """--average N: each source's N curves averaged, the rows' curves N, the file version 2;
    refused beside a version 1 log; the settings file's average starts none in a run, while
    F6 F8 in the window averages that many and quietens the demo's noisy CH 1."""
    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "dsoview"))
    with open(os.path.join(config, "dsoview", "dsoview.conf"), "w") as f:
        f.write("average = 3\n")
    os.environ["XDG_CONFIG_HOME"] = config
    status, out, err = run([demo, "--fetch", "CH1", "--measure", "--no-save"], work)
    rows = log_rows(out)
    check(status == 0 and [r[19] for r in rows] == ["1"],
          "a run without --average averages nothing: %r %r" % (rows, err))
    status, out, err = run([demo, "--fetch", "CH1,REF1", "--average", "4", "--measure",
                            "--output", "avg"], work)
    rows = log_rows(out, curves="4")
    check(status == 0 and [r[19] for r in rows] == ["4", "4"],
          "one row a source, of its 4 curves: %r %r" % (rows, err))
    with open(os.path.join(work, "avg.csv")) as f:
        lines = f.read().splitlines()
    check(lines[0] == "# dsoview waveforms 2" and "# CH1 average 4" in lines and
          "# REF1 average 4" in lines, "the averages saved as version 2: %r" % lines[:6])
    old = os.path.join(work, "old.csv")
    with open(old, "w") as f:
        f.write(LOG_1_FIRST_LINE + "\n" + LOG_1_COLUMNS + "\n")
    status, _, err = run([demo, "--fetch", "CH1", "--average", "4", "--log", old], work)
    check(status == 2 and err.startswith(
        "dsoview-demo: %s is a version 1 log: averages need a new log\n" % old),
          "no average beside a version 1 log: %d %r" % (status, err))
    with open(old) as f:
        check(f.read() == LOG_1_FIRST_LINE + "\n" + LOG_1_COLUMNS + "\n", "the old log untouched")

    # The window: F6 F1, then F6 F8 averages 3 curves (the settings file's number); the
    # average's mark stands in column 28 of CH 1's settings row, and the trace, its noise
    # averaged away, takes fewer pixels than the single noisy curve.
    mark = (CELL * 27, CELL * 33, CELL * 28 - 1, CELL * 34 - 1)
    with Session(timeout_s=30.0) as s:
        os.makedirs(os.path.join(s.config_home, "dsoview"), exist_ok=True)
        with open(os.path.join(s.config_home, "dsoview", "dsoview.conf"), "w") as f:
            f.write("average = 3\n")
        s.start([demo], cwd=work)
        s.find_window()
        s.wait_screen(start_up_screen)
        s.keys("F6", "F1")
        wait_for(lambda: s.screenshot().count(CYAN, *TRACE_AREA) > 400, "CH1 drawn")
        single = s.screenshot().count(CYAN, *TRACE_AREA)
        check(s.screenshot().count(CYAN, *mark) == 0, "no mark on a single curve")
        s.keys("F6", "F8")
        wait_for(lambda: s.screenshot().count(CYAN, *mark) > 0, "the average's mark", 30.0)
        time.sleep(4.0)  # the third curve, and the main menu back
        averaged = s.screenshot().count(CYAN, *TRACE_AREA)
        check(averaged < single, "the average is quieter: %d pixels, not %d" % (averaged, single))
        s.keys("q")
        check(s.wait_exit() == 0, "the window ends with 0")



STATISTICS = ("count", "mean", "sigma", "min", "max")
# The value columns: every column from max_V on but curves, reference and clipped.
VALUE_COLUMNS = [c for c in LOG_COLUMNS.split(",")[4:] if c not in ("curves", "reference",
                                                                     "clipped")]


def stats_rows(text, sources):
    """The --measure rows and the --stats rows of a run's stdout, checked: the two header
    lines, the measure rows, then five rows per source in order, each with the time of the
    end of the run and its sample cells empty."""
    import pandas
    from io import StringIO
    lines = text.splitlines()
    check(lines[:2] == [LOG_FIRST_LINE, LOG_COLUMNS], "the log's header lines: %r" % lines[:2])
    log = pandas.read_csv(StringIO("\n".join(lines[1:]) + "\n"), dtype={"reference": str})
    statistic_rows = log[log["bank"].str.contains(" ")]
    measures = log[~log["bank"].str.contains(" ")]
    names = ["%s %s" % (source, which) for source in sources for which in STATISTICS]
    check(list(statistic_rows["bank"]) == names, "five rows a source: %r" % list(log["bank"]))
    check(list(log.index[len(measures):]) == list(statistic_rows.index),
          "the statistics after every measurement row")
    check(statistic_rows["time"].nunique() == 1 and
          (len(measures) == 0 or statistic_rows["time"].iloc[0] >= measures["time"].max()),
          "the time cell: the end of the run")
    check(statistic_rows[["first_sample", "last_sample"]].isna().all().all(),
          "the sample cells empty")
    return measures, statistic_rows


def close(a, b, size):
    """a (the --stats cell) equals b (pandas on the 9-digit rows) to 1e-6 relative, both
    empty alike. The rows hold 9 digits of values as large as size: a difference below
    1e-9 of it is no digit they carry (a sigma of identical rows is 0, pandas' 4e-18)."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return abs(a - b) <= 1e-6 * abs(b) + 1e-9 * size


def check_against_pandas(measures, statistic_rows, sources):
    """Each source's count, mean, sigma (ddof 1), min and max rows against pandas on its
    --measure rows."""
    compared = 0
    for source in sources:
        rows = measures[measures["bank"] == source]
        for which in STATISTICS:
            got = statistic_rows[statistic_rows["bank"] == "%s %s" % (source, which)].iloc[0]
            check(got["curves"] == len(rows), "%s %s: curves %s, %d rows"
                  % (source, which, got["curves"], len(rows)))
            for column in VALUE_COLUMNS:
                values = rows[column].dropna()
                want = {"count": float(len(values)),
                        "mean": values.mean() if len(values) else math.nan,
                        "sigma": values.std(ddof=1) if len(values) > 1 else math.nan,
                        "min": values.min() if len(values) else math.nan,
                        "max": values.max() if len(values) else math.nan}[which]
                size = values.abs().max() if len(values) else 0.0
                check(close(float(got[column]), float(want), size),
                      "%s %s %s: --stats %r, pandas %r" % (source, which, column, got[column],
                                                         want))
                compared += 1
    return compared


def case_stats(dsoview, demo, sim, work):
    # The demo's own curves as they were before its noise (its sigmas are checked against
    # pandas over the rows' 9 digits).
    os.environ["DSOVIEW_DEMO_NOISE"] = "0"
    # Jittered replies: curves that differ, with values undetermined in some of them.
    sim_proc = start_sim(sim, "scope", work, extra=["--unpaced", "--fault", "jitter"])
    try:
        status, out, err = run([dsoview, "--serial", "scope", "--fetch", "CH1,CH2", "--count",
                                "50", "--no-save", "--measure", "--stats"], work)
        check(status == 0, "50 rounds: 0 (%d %r)" % (status, err[-500:]))
        measures, statistic_rows = stats_rows(out, ["CH1", "CH2"])
        check(len(measures) == 100, "100 measurement rows: %d" % len(measures))
        compared = check_against_pandas(measures, statistic_rows, ["CH1", "CH2"])
        check(compared > 200, "cells compared: %d" % compared)

        # Without --measure: the header lines, then only the statistics.
        status, out, err = run([dsoview, "--serial", "scope", "--fetch", "REF1", "--count", "3",
                                "--no-save", "--stats"], work)
        check(status == 0, "--stats alone: 0 (%d %r)" % (status, err))
        measures, statistic_rows = stats_rows(out, ["REF1"])
        check(len(measures) == 0 and list(statistic_rows["curves"]) == [3] * 5,
              "three curves' statistics and nothing else: %r" % out)
    finally:
        stop(sim_proc)

    # SIGTERM in the middle of round 4's CH2 reply: round 4's CH1 is taken back with its
    # rows, so the statistics cover the rows written.
    p = subprocess.Popen([demo, "--fetch", "CH1,CH2", "--count", "0", "--no-save", "--measure",
                          "--stats"], cwd=work, env=no_display_env(), stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        err = ""
        deadline = time.monotonic() + 30.0
        while "round 3: " not in err and time.monotonic() < deadline:
            ready, _, _ = select.select([p.stderr], [], [], 1.0)
            if ready:
                err += p.stderr.readline().decode()
        check("round 3: CH1 CH2 fetched" in err, "three rounds: %r" % err)
        time.sleep(1.6)  # CH1 of round 4 fetched (1.1 s), CH2 coming in
        p.send_signal(signal.SIGTERM)
        status = p.wait(timeout=5.0)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    out = p.stdout.read().decode()
    err += p.stderr.read().decode()
    check(status == 0 and "round 4: stopped" in err, "stopped in round 4: %d %r" % (status, err))
    measures, statistic_rows = stats_rows(out, ["CH1", "CH2"])
    check(len(measures) == 6, "three rounds' rows: %d" % len(measures))
    check_against_pandas(measures, statistic_rows, ["CH1", "CH2"])


CASES = {
    "average": case_average,
    "stats": case_stats,
    "status": case_status,
    "files": case_files,
    "measure": case_measure,
    "log": case_log,
    "interval": case_interval,
    "stop": case_stop,
    "progress": case_progress,
    "closed": case_closed,
    "no-line": case_no_line,
    "spectrum": case_spectrum,
}


def main():
    dsoview, demo, sim, case = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as work:
        CASES[case](dsoview, demo, sim, work)
    print("script %s: passed" % case)


if __name__ == "__main__":
    main()
