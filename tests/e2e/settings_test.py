"""The settings file and the folder files go into, in a real X server.

usage: /usr/bin/python3 settings_test.py DSOVIEW DSOVIEW_DEMO DSOVIEW_SIM CASE

CASE is one of:
  file     dsoview without options: the serial line named in the settings file reaches
           dsoview-sim (F6 F1 fetches its curve); a bad line is named on stderr with its
           number and shows on row 41 (nothing else holds the row)
  demo     dsoview-demo passes over the file's serial (its line is its own instrument) and
           takes the file's folder: F4 saves there, F2's print file lies there
  folders  F4 in the demo started in /, in the home folder (documents folder given, from
           user-dirs.dirs, neither), in a plain folder, with --folder, and with a folder that
           cannot be made
"""

import os
import sys
import tempfile

from harness import (BLACK, CYAN, FIRST_BANK_ROW, NOTICE_ROW, Session, TRACE_AREA, check,
                     quit_and_expect_0, row_pixels, start_up_screen, stop, wait_for)
from serial_option_test import lit_cells, start_sim


def notice_cells(px):
    """Pixels not in colour 0 on the notice row, all 80 columns."""
    return sum(1 for y in row_pixels(NOTICE_ROW) for x in range(0, 640, 2) if px(x, y) != BLACK)


def write_settings(s, text):
    os.makedirs(os.path.join(s.config_home, "dsoview"), exist_ok=True)
    path = os.path.join(s.config_home, "dsoview", "dsoview.conf")
    with open(path, "w") as f:
        f.write(text)
    return path


def fetch_ch1(s):
    s.keys("F6", "F1")
    return s.wait_screen(lambda px: lit_cells(px, FIRST_BANK_ROW) > 0
                         and px.count(CYAN, *TRACE_AREA) > 400)


def case_file(dsoview, demo, sim):
    with tempfile.TemporaryDirectory() as work, Session(timeout_s=20.0) as s:
        sim_proc = start_sim(sim, "scope", work)
        try:
            conf = write_settings(s, "# the bench\nserial = %s/scope\ncolour = red\n" % work)
            s.start([dsoview], cwd=work)
            try:
                s.find_window()
                px = s.wait_screen(start_up_screen)
                check(notice_cells(px) > 0, "the bad line shows on row 41")
                wait_for(lambda: "%s:3: unknown key 'colour'" % conf in s.output(),
                         "stderr names the bad line with its number")
                px = fetch_ch1(s)
                check(notice_cells(px) == 0, "the fetch cleared row 41: the instrument answered")
                quit_and_expect_0(s)
            except BaseException:
                print("program output:\n" + s.output(), file=sys.stderr)
                raise
        finally:
            stop(sim_proc)
    print("settings file: its serial line reaches the instrument, its bad line is named")


def case_demo(dsoview, demo, sim):
    with tempfile.TemporaryDirectory() as work, Session(timeout_s=20.0) as s:
        saves = os.path.join(work, "saves")
        write_settings(s, "serial = /dev/nonexistent\nfolder = %s\n" % saves)
        s.start([demo], cwd=work)
        try:
            s.find_window()
            s.wait_screen(start_up_screen)
            fetch_ch1(s)  # the simulated instrument, not the file's serial
            s.keys("F4")
            wait_for(lambda: os.path.exists(os.path.join(saves, "dsoview-001.png")),
                     "F4 saves into the file's folder, made for it")
            s.keys("F2")
            wait_for(lambda: os.path.exists(os.path.join(saves, "dsoview-print.prn")),
                     "the print file lies in the folder too")
            check(not os.path.exists(os.path.join(work, "dsoview-001.csv")),
                  "nothing saved in the current folder")
            quit_and_expect_0(s)
        except BaseException:
            print("program output:\n" + s.output(), file=sys.stderr)
            raise
    print("demo: the file's serial passed over, its folder taken")


def case_folders(dsoview, demo, sim):
    with tempfile.TemporaryDirectory() as top:
        home = os.path.join(top, "home")
        plain = os.path.join(top, "plain")
        docs = os.path.join(top, "docs")
        for d in (home, plain):
            os.makedirs(d)
        with open(os.path.join(top, "a-file"), "w") as f:
            f.write("x")
        # (name, current folder, environment, options, folder the save lands in or None)
        cases = [
            ("root", "/", {"XDG_DOCUMENTS_DIR": docs}, [], os.path.join(docs, "dsoview")),
            ("home, documents given", home, {"XDG_DOCUMENTS_DIR": docs}, [],
             os.path.join(docs, "dsoview")),
            ("home, user-dirs.dirs", home, {}, [], os.path.join(home, "Papers", "dsoview")),
            ("home, none given", home, {}, ["user-dirs gone"],
             os.path.join(home, "Documents", "dsoview")),
            ("plain", plain, {}, [], plain),
            ("--folder", home, {}, ["--folder", os.path.join(top, "given")],
             os.path.join(top, "given")),
            ("cannot be made", home, {}, ["--folder", os.path.join(top, "a-file", "x")], None),
        ]
        for name, here, env, options, lands in cases:
            with Session(timeout_s=20.0) as s:
                os.makedirs(s.config_home)
                if "user-dirs gone" not in options:
                    with open(os.path.join(s.config_home, "user-dirs.dirs"), "w") as f:
                        f.write('XDG_DOCUMENTS_DIR="$HOME/Papers"\n')
                options = [o for o in options if o != "user-dirs gone"]
                full_env = {"HOME": home}
                full_env.update(env)
                s.start([demo] + options, cwd=here, env=full_env)
                try:
                    s.find_window()
                    s.wait_screen(start_up_screen)
                    fetch_ch1(s)
                    s.keys("F4")
                    if lands is not None:
                        saved = os.path.join(lands, "dsoview-001.csv")
                        wait_for(lambda: os.path.exists(saved), "%s: saved in %s" % (name, lands))
                        os.remove(saved)
                        os.remove(os.path.join(lands, "dsoview-001.png"))
                    else:
                        s.wait_screen(lambda px: notice_cells(px) > 0)
                        check(not os.path.exists(os.path.join(home, "dsoview-001.csv")),
                              "%s: saved nowhere" % name)
                        check(lit_cells(s.screenshot(), FIRST_BANK_ROW) > 0,
                              "%s: the curve stays" % name)
                    quit_and_expect_0(s)
                except BaseException:
                    print("%s: program output:\n%s" % (name, s.output()), file=sys.stderr)
                    raise
        check(not os.path.exists(os.path.join(home, "dsoview-001.csv")),
              "nothing saved in the home folder itself")
    print("folders: /, home, plain, --folder and one that cannot be made")


def main():
    dsoview, demo, sim, case = sys.argv[1:5]
    {"file": case_file, "demo": case_demo, "folders": case_folders}[case](dsoview, demo, sim)


if __name__ == "__main__":
    main()
