"""The Debian package of a build, made and unpacked as a packager and a user would.

usage: /usr/bin/python3 package_test.py BUILD_DIR VERSION

Builds the package with `cpack -G DEB` from BUILD_DIR into a scratch folder, checks
its name, its control fields and its file list with dpkg-deb, unpacks it with
`dpkg -x`, and runs what it holds: each program from the unpacked tree, each manual
page through man with groff's warnings on, and desktop-file-validate on the desktop
entry.  The options --help lists must be the options the manual page describes.
"""

import os
import re
import subprocess
import sys
import tempfile

PROGRAMS = ("dsoview", "dsoview-demo", "dsoview-sim", "escp2png")
FILES = ({"./usr/bin/" + p for p in PROGRAMS}
         | {"./usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS}
         | {"./usr/share/applications/dsoview.desktop", "./usr/share/doc/dsoview/README.md"})
# Packages only a build needs: none may be a dependency of the package.
BUILD_ONLY = re.compile(r"-dev\b|gtest|gmock|googletest|benchmark|clang")


def run(argv, **kwargs):
    """argv's completed process, its output as text; never waits for ever."""
    return subprocess.run(argv, capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL, **kwargs)


def check(ok, what):
    if not ok:
        raise AssertionError(what)


def make_package(build, version, scratch):
    made = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
                "-B", scratch])
    check(made.returncode == 0, "cpack failed:\n%s%s" % (made.stdout, made.stderr))
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    deb = os.path.join(scratch, "dsoview_%s_%s.deb" % (version, arch))
    check(os.path.isfile(deb), "no %s among %s" % (os.path.basename(deb), os.listdir(scratch)))
    return deb


def check_control(deb, version):
    def field(name):
        return run(["dpkg-deb", "-f", deb, name]).stdout.strip()

    check(field("Package") == "dsoview", "package name %r" % field("Package"))
    check(field("Version") == version, "version %r, not %r" % (field("Version"), version))
    check(field("Section") == "science", "section %r" % field("Section"))
    check(re.fullmatch(r".+ <[^ >]+@[^ >]+>", field("Maintainer")) is not None,
          "maintainer %r is no name and address" % field("Maintainer"))
    description = field("Description").splitlines()
    check(len(description) > 1 and description[0], "a summary and a long description")
    depends = field("Depends")
    for library in ("libsdl2-2.0-0", "libpng16-16", "libc6"):
        check(re.search(r"\b%s\b" % re.escape(library), depends) is not None,
              "Depends names %s: %r" % (library, depends))
    check(BUILD_ONLY.search(depends) is None, "Depends names a build package: %r" % depends)


def check_files(deb):
    listing = run(["dpkg-deb", "-c", deb])
    check(listing.returncode == 0, "dpkg-deb -c failed: %s" % listing.stderr)
    # Each line ends in the path (a link would add " -> target"; there are none).
    paths = {line.split()[-1] for line in listing.stdout.splitlines() if line.strip()}
    missing = FILES - paths
    check(not missing, "missing from the package: %s" % sorted(missing))
    programs = {p for p in paths if p.startswith("./usr/bin/") and not p.endswith("/")}
    check(programs == {"./usr/bin/" + p for p in PROGRAMS},
          "the programs in usr/bin are exactly the four: %s" % sorted(programs))


def options_listed(help_text):
    """The options a --help text lists, one a line: ["-s, --serial", ..., "--fetch", ...]."""
    return re.findall(r"^ +((?:-\w, )?--[a-z-]+)", help_text, re.M)


def options_described(page_text):
    """The options the OPTIONS section of a rendered manual page describes, in order."""
    section = re.split(r"\n(?=[A-Z][A-Z ]*\n)", page_text.split("\nOPTIONS\n", 1)[1])[0]
    return re.findall(r"^ {7}((?:-\w, )?--[a-z-]+)", section, re.M)


def check_unpacked(deb, root, version):
    unpacked = run(["dpkg", "-x", deb, root])
    check(unpacked.returncode == 0, "dpkg -x failed: %s" % unpacked.stderr)
    bin_dir = os.path.join(root, "usr", "bin")

    for program in ("dsoview", "dsoview-demo"):
        shown = run([os.path.join(bin_dir, program), "--version"])
        check(shown.returncode == 0 and shown.stdout == "dsoview %s\n" % version,
              "%s --version: %d %r %r" % (program, shown.returncode, shown.stdout, shown.stderr))
    # The two tools start from the unpacked tree and refuse an empty command line.
    for program in ("dsoview-sim", "escp2png"):
        refused = run([os.path.join(bin_dir, program)])
        check(refused.returncode == 2 and refused.stderr.startswith("usage: " + program),
              "%s without arguments: %d %r" % (program, refused.returncode, refused.stderr))

    env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", MAN_KEEP_FORMATTING="")
    for program in PROGRAMS:
        page = os.path.join(root, "usr", "share", "man", "man1", program + ".1.gz")
        shown = run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=env)
        check(shown.returncode == 0 and shown.stderr == "",
              "man -l %s: %d\n%s" % (program, shown.returncode, shown.stderr))
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"):
            check(re.search(r"^%s$" % heading, shown.stdout, re.M) is not None,
                  "the page of %s has a %s section" % (program, heading))
        if program in ("dsoview", "dsoview-demo"):
            helped = run([os.path.join(bin_dir, program), "--help"])
            check(options_listed(helped.stdout) == options_described(shown.stdout),
                  "%s: --help lists %s, its page describes %s"
                  % (program, options_listed(helped.stdout), options_described(shown.stdout)))

    entry = os.path.join(root, "usr", "share", "applications", "dsoview.desktop")
    validated = run(["desktop-file-validate", entry])
    check(validated.returncode == 0 and validated.stdout + validated.stderr == "",
          "desktop-file-validate: %s%s" % (validated.stdout, validated.stderr))
    with open(entry, encoding="utf-8") as f:
        lines = f.read().splitlines()
    check("Exec=dsoview" in lines and "Categories=Science;Electronics;" in lines,
          "the entry starts dsoview under Science and Electronics")


def main():
    build, version = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="dsoview-package-") as scratch:
        deb = make_package(build, version, scratch)
        check_control(deb, version)
        check_files(deb)
        check_unpacked(deb, os.path.join(scratch, "root"), version)
    print("package: %s %s made, unpacked, every program, page and the entry checked"
          % ("dsoview", version))


if __name__ == "__main__":
    main()
