"""--list-ports and --save-settings: they do their work and end, without a window.

usage: /usr/bin/python3 settings_options_test.py DSOVIEW DSOVIEW_DEMO

Both run with DISPLAY unset: a program that tried to open its window would end with
status 1 instead of 0.  No X server is needed.
"""

import os
import subprocess
import sys
import tempfile


def check(ok, what):
    if not ok:
        raise AssertionError(what)


def environment(config):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env["XDG_CONFIG_HOME"] = config
    return env


def run(argv, config, env=None):
    return subprocess.run(argv, env=env or environment(config), stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=10)


def saves_at_once(dsoview, config, conf):
    """Two --save-settings at the same moment, 100 times: each save stands, and each keeps
    the key the other one wrote."""
    for i in range(100):
        runs = [subprocess.Popen([dsoview, "--save-settings", option, "/dev/ttyS%d" % i if
                                  option == "-s" else "/tmp/prints-%d.prn" % i],
                                 env=environment(config), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for option in ("-s", "-p")]
        errors = [p.communicate(timeout=10)[1].decode() for p in runs]
        check(all(p.returncode == 0 for p in runs), "pair %d: %r" % (i, errors))
        with open(conf) as f:
            text = f.read()
        check("serial = /dev/ttyS%d\n" % i in text and "printer = /tmp/prints-%d.prn\n" % i
              in text, "pair %d: both keys kept: %r" % (i, text))
    left = sorted(os.listdir(os.path.dirname(conf)))
    check(left == ["dsoview.conf"], "no temporary file left: %r" % left)


def main():
    dsoview, demo = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as config:
        # Every port of the machine, a line each; a pseudo-terminal is none.
        master, slave = os.openpty()
        pty = os.ttyname(slave)
        listed = run([dsoview, "--list-ports"], config)
        check(listed.returncode == 0, "--list-ports: status %d %r" % (listed.returncode,
                                                                       listed.stderr))
        lines = listed.stdout.splitlines()
        check(lines and all(l.startswith("/dev/") for l in lines)
              or lines == ["No serial ports found."], "--list-ports: %r" % listed.stdout)
        check(pty not in listed.stdout, "the pseudo-terminal %s is no serial port" % pty)
        os.close(slave)
        os.close(master)

        # A save keeps the file's other lines and comments, and writes only what is given.
        conf = os.path.join(config, "dsoview", "dsoview.conf")
        saved = run([dsoview, "--save-settings", "--serial", "/dev/ttyUSB0"], config)
        check(saved.returncode == 0, "first save: %d %r" % (saved.returncode, saved.stderr))
        with open(conf) as f:
            check(f.read() == "serial = /dev/ttyUSB0\n", "a new file holds the one line")
        with open(conf, "w") as f:
            f.write("# my bench\nserial = /dev/ttyS0  # the old port\nprinter = /dev/lp0\n")
        saved = run([dsoview, "--save-settings", "-s", "/dev/ttyUSB1", "-f", "/tmp/m"], config)
        check(saved.returncode == 0, "second save: %d %r" % (saved.returncode, saved.stderr))
        with open(conf) as f:
            text = f.read()
        check(text == "# my bench\nserial = /dev/ttyUSB1\nprinter = /dev/lp0\nfolder = /tmp/m\n",
              "the save keeps the rest: %r" % text)
        # The demo saves its --printer too, never a serial.
        saved = run([demo, "--save-settings", "--printer", "cups:office"], config)
        check(saved.returncode == 0, "demo save: %d %r" % (saved.returncode, saved.stderr))
        with open(conf) as f:
            check("printer = cups:office\n" in f.read(), "the demo saved its printer")

        saves_at_once(dsoview, config, conf)

        # A value that would add a line is refused; neither HOME nor XDG_CONFIG_HOME: no
        # folder is guessed ("/.config"), and the save says why.
        refused = run([dsoview, "--save-settings", "-s", "x\nprinter = /dev/lp9"], config)
        check(refused.returncode == 1 and "holds a line end" in refused.stderr,
              "a line end: %d %r" % (refused.returncode, refused.stderr))
        with open(conf) as f:
            check("lp9" not in f.read(), "the file is left as it was")
        env = environment(config)
        del env["XDG_CONFIG_HOME"]
        env.pop("HOME", None)
        refused = run([dsoview, "--save-settings", "-s", "/dev/ttyUSB0"], config, env)
        check(refused.returncode == 1 and refused.stderr ==
              "dsoview: cannot find the settings folder: HOME is not set\n",
              "no HOME: %d %r" % (refused.returncode, refused.stderr))

        # A settings folder that cannot be made: status 1 and why, the old file untouched.
        blocked = os.path.join(config, "a-file")
        with open(blocked, "w") as f:
            f.write("x")
        refused = run([dsoview, "--save-settings", "-s", "/dev/ttyUSB0"], blocked)
        check(refused.returncode == 1 and "cannot save the settings" in refused.stderr,
              "unwritable: %d %r" % (refused.returncode, refused.stderr))
    print("settings options: --list-ports lists, --save-settings keeps the rest, no window")


if __name__ == "__main__":
    main()
