"""The Debian package, made, checked and installed as a distribution and a user would.

usage: /usr/bin/python3 package_test.py SOURCE_DIR VERSION

Builds the package with scripts/package.sh (the distribution's hardened flags, a build
folder of its own) in a scratch folder and runs lintian on it: no error, warning or note.
Checks its name, its control fields and its file list with dpkg-deb, installs it with
dpkg into a scratch root, and looks at what it holds there: each program's --version,
each manual page through man with groff's warnings on, the desktop entries
(desktop-file-validate), the MIME type of the saved files (shared-mime-info's database
and GLib's guess, on a saved file, one with a byte-order mark, a plain CSV and a saved
file by another name), the AppStream data (appstreamcli), the icon's sizes, the
copyright file, the compressed README and the changelog against CHANGELOG.md.  The options --help lists must be
the options the manual page describes.  Removing the package leaves no file of it.
"""

import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

PROGRAMS = ("dsoview", "dsoview-demo", "dsoview-sim", "escp2png")
ICON_SIZES = (48, 64, 128, 256)
METAINFO = "usr/share/metainfo/org.example.dsoview.metainfo.xml"
FILES = ({"./usr/bin/" + p for p in PROGRAMS}
         | {"./usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS}
         | {"./usr/share/applications/%s.desktop" % p for p in ("dsoview", "dsoview-demo")}
         | {"./usr/share/doc/dsoview/" + f for f in ("README.md.gz", "copyright", "changelog.gz")}
         | {"./usr/share/mime/packages/dsoview.xml"}
         | {"./usr/share/icons/hicolor/%dx%d/apps/dsoview.png" % (n, n) for n in ICON_SIZES}
         | {"./usr/share/icons/hicolor/scalable/apps/dsoview.svg", "./" + METAINFO})
# Packages only a build needs: none may be a dependency of the package.
SOURCE = ""  # the source folder, from the command line
BUILD_ONLY = re.compile(r"-dev\b|gtest|gmock|googletest|benchmark|clang")


def run(argv, **kwargs):
    """argv's completed process, its output as text; never waits for ever."""
    return subprocess.run(argv, capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL, **kwargs)


def check(ok, what):
    if not ok:
        raise AssertionError(what)


def make_package(source, version, scratch):
    build = os.path.join(scratch, "build")
    # From the source folder, as a packager runs it: dpkg-buildflags maps that folder's
    # path out of the debugging data.
    made = subprocess.run([os.path.join(source, "scripts", "package.sh"), build], cwd=source,
                          capture_output=True, text=True, timeout=900, stdin=subprocess.DEVNULL,
                          env=dict(os.environ, DSOVIEW_PACKAGE_JOBS="4"))
    check(made.returncode == 0, "package.sh failed:\n%s%s" % (made.stdout, made.stderr))
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    deb = os.path.join(build, "dsoview_%s_%s.deb" % (version, arch))
    check(os.path.isfile(deb), "no %s among %s" % (os.path.basename(deb), os.listdir(build)))
    return deb


def check_lintian(deb):
    """lintian, notes and pedantic tags included, has nothing to say about the package."""
    checked = run(["lintian", "--display-level", ">=pedantic", "--display-experimental", deb])
    tags = [line for line in checked.stdout.splitlines() if line.strip()]
    check(checked.returncode == 0 and not tags,
          "lintian: %d\n%s\n%s" % (checked.returncode, "\n".join(tags), checked.stderr))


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
    # Every paragraph of the long description is about what this version does.
    for words in ("Measure", "again and again", "--fetch", "settings file", "desktop's printers"):
        check(words in field("Description"), "the description names %r" % words)
    # The libraries dsoview opens when a run needs them are named by hand: SDL2, Xlib, libpng
    # and libserialport as dependencies, libcups (only a print on the desktop's printers
    # opens it) as a recommendation; those it links (libinih, FFTW3 for the spectra and the
    # sine fit, the C library) dpkg-shlibdeps finds.
    depends = field("Depends")
    for library in ("libsdl2-2.0-0", "libx11-6", "libpng16-16", "libserialport0", "libinih1",
                    "libfftw3-double3", "libc6"):
        check(re.search(r"\b%s\b" % re.escape(library), depends) is not None,
              "Depends names %s: %r" % (library, depends))
    check("libcups" not in depends, "Depends leaves libcups2 to Recommends: %r" % depends)
    check(re.search(r"\blibcups2\b", field("Recommends")) is not None,
          "Recommends names libcups2: %r" % field("Recommends"))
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


def dpkg_in(root, *args):
    """dpkg on the scratch root's own package database; the host's libraries stand in for
    the dependencies, which that root does not hold."""
    return run(["dpkg", "--root=" + root, "--force-depends", "--force-not-root", *args])


def check_installed(deb, root, version):
    for folder in ("updates", "info"):
        os.makedirs(os.path.join(root, "var", "lib", "dpkg", folder))
    open(os.path.join(root, "var", "lib", "dpkg", "status"), "w").close()
    installed = dpkg_in(root, "-i", deb)
    check(installed.returncode == 0, "dpkg -i failed: %s%s" % (installed.stdout, installed.stderr))
    bin_dir = os.path.join(root, "usr", "bin")

    for program in PROGRAMS:
        shown = run([os.path.join(bin_dir, program), "--version"])
        # The demo says that its instrument is simulated.
        want = ("dsoview-demo %s (simulated oscilloscope)\n" % version
                if program == "dsoview-demo" else "dsoview %s\n" % version)
        check(shown.returncode == 0 and shown.stdout == want,
              "%s --version: %d %r %r" % (program, shown.returncode, shown.stdout, shown.stderr))
    # The two tools refuse an empty command line with their usage.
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

    check_entries(root)
    check_mime_type(root, os.path.dirname(root))
    check_metainfo(root)
    check_icons(root)
    check_documents(root, version)

    removed = dpkg_in(root, "-r", "dsoview")
    check(removed.returncode == 0, "dpkg -r failed: %s" % removed.stderr)
    left = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(root, "usr")) for f in files]
    check(not left, "left after the removal: %s" % left)


def check_entries(root):
    entries = os.path.join(root, "usr", "share", "applications")
    for name in ("dsoview.desktop", "dsoview-demo.desktop"):
        validated = run(["desktop-file-validate", os.path.join(entries, name)])
        check(validated.returncode == 0 and validated.stdout + validated.stderr == "",
              "desktop-file-validate %s: %s%s" % (name, validated.stdout, validated.stderr))
    with open(os.path.join(entries, "dsoview.desktop"), encoding="utf-8") as f:
        lines = set(f.read().splitlines())
    wanted = {"Exec=dsoview %f", "MimeType=application/x-dsoview-waveforms;", "Icon=dsoview",
              "Categories=Science;Electronics;"}
    check(wanted <= lines,
          "the entry opens dsoview's own files only: missing %s" % (wanted - lines))
    with open(os.path.join(entries, "dsoview-demo.desktop"), encoding="utf-8") as f:
        lines = set(f.read().splitlines())
    check({"Exec=dsoview-demo", "Icon=dsoview"} <= lines, "the demo's entry: %s" % lines)


def check_mime_type(root, scratch):
    """The package's MIME file, in a database of its own beside the system's, as a desktop
    reads it: dsoview's saved files are application/x-dsoview-waveforms, every other CSV
    file stays text/csv."""
    share = os.path.join(scratch, "share")
    os.makedirs(os.path.join(share, "mime", "packages"))
    shutil.copy(os.path.join(root, "usr/share/mime/packages/dsoview.xml"),
                os.path.join(share, "mime", "packages"))
    env = dict(os.environ, XDG_DATA_DIRS=share + ":/usr/share", XDG_DATA_HOME=share)
    made = run(["update-mime-database", os.path.join(share, "mime")], env=env)
    check(made.returncode == 0 and made.stderr == "",
          "update-mime-database: %d %s" % (made.returncode, made.stderr))
    files = {
        "run1.csv": (b"# dsoview waveforms 1\n# saved 2026-12-22T09:26:19\n",
                     "application/x-dsoview-waveforms"),
        "resaved.csv": (b"\xef\xbb\xbf# dsoview waveforms 1\n", "application/x-dsoview-waveforms"),
        "table.csv": (b"time,volts\n0,1.5\n", "text/csv"),
        "notes.txt": (b"# dsoview waveforms 1\n", "text/plain"),
    }
    for name, (start, wanted) in files.items():
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(start)
        shown = run(["gio", "info", "-a", "standard::content-type", path], env=env)
        found = re.search(r"standard::content-type: (\S+)", shown.stdout)
        check(found is not None and found.group(1) == wanted,
              "%s is %s, not %s: %s" % (name, found and found.group(1), wanted, shown.stderr))


def check_metainfo(root):
    validated = run(["appstreamcli", "validate", "--no-net", "--pedantic",
                     os.path.join(root, METAINFO)])
    check(validated.returncode == 0 and "Validation was successful" in validated.stdout,
          "appstreamcli validate: %s%s" % (validated.stdout, validated.stderr))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "%s is no PNG" % path)
    return struct.unpack(">II", head[16:24])


def check_icons(root):
    for n in ICON_SIZES:
        path = os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps/dsoview.png" % (n, n))
        check(png_size(path) == (n, n), "%s is %s" % (path, png_size(path)))


def releases_of(changelog_md):
    """[(version, date)] of CHANGELOG.md's "## 1.1.0 (2026-12-24)" headings, newest first."""
    return re.findall(r"^## (\S+) \((\d{4}-\d\d-\d\d)\)$", changelog_md, re.M)


def check_documents(root, version):
    doc = os.path.join(root, "usr", "share", "doc", "dsoview")
    with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
        copyright_text = f.read()
    for words in ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                  "License: Expat", "Files: Uni2-VGA8.psf.gz", "console-setup"):
        check(words in copyright_text, "the copyright file names %r" % words)
    check("font_table.cpp" not in copyright_text,
          "the copyright file names the font, not the table the build makes of it")
    with gzip.open(os.path.join(doc, "README.md.gz"), "rt", encoding="utf-8") as f, \
            open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as source:
        check(f.read() == source.read(), "README.md.gz is the README")

    with open(os.path.join(SOURCE, "CHANGELOG.md"), encoding="utf-8") as f:
        releases = releases_of(f.read())
    check(releases and releases[0][0] == version,
          "CHANGELOG.md's newest version is %s: %s" % (version, releases))
    with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as f:
        entries = re.findall(r"^dsoview \((\S+)\) unstable; urgency=medium$", f.read(), re.M)
    check(entries == [v for v, _ in releases],
          "changelog.gz has the versions %s of CHANGELOG.md: %s" % (releases, entries))
    with open(os.path.join(root, METAINFO), encoding="utf-8") as f:
        metainfo = f.read()
    shown = re.findall(r'<release version="([^"]+)" date="([^"]+)"', metainfo)
    check(shown == releases, "the AppStream releases %s are CHANGELOG.md's %s" % (shown, releases))


def main():
    global SOURCE
    SOURCE, version = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="dsoview-package-") as scratch:
        deb = make_package(SOURCE, version, scratch)
        check_lintian(deb)
        check_control(deb, version)
        check_files(deb)
        check_installed(deb, os.path.join(scratch, "root"), version)
    print("package: dsoview %s made, lintian clean, installed, every program, page, entry, "
          "icon and document checked, removed" % version)


if __name__ == "__main__":
    main()
