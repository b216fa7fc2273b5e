"""Where the window's resident memory grows from its start to six fetched banks.

usage: /usr/bin/python3 bench/rss_map.py BUILD_DIR

Starts BUILD_DIR/dsoview-demo in a private Xvfb (2600x2000x24, as window_bench.py's
--sizes), reads /proc/PID/smaps once its window shows, fetches the six banks and moves
the cursors (F7 F5 F5 F7) as window_bench.py does, and reads it again. It prints VmHWM
and the resident memory by kind (anonymous, file-backed, shared memory) at both points,
every mapping whose resident size changed (file and permissions, anonymous or file
pages), and the static variables of dsoview-demo whose pages became resident (from the
present bits of /proc/PID/pagemap and `nm`). The kernel maps a file's pages 64 kB around
each fault (fault-around), so a library's growth comes in 64 kB steps. A figure to
report, not a test: it asserts nothing.
"""

import collections
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_bench as wb  # noqa: E402
from window_bench import harness  # noqa: E402

MAPPING = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$")
FIGURE = re.compile(r"^(Rss|Anonymous):\s+(\d+) kB")
PAGE = 4096


def mappings(pid):
    """[(start, end, perms, path, rss kB, anonymous kB)] of pid's smaps."""
    found = []
    with open("/proc/%d/smaps" % pid, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = MAPPING.match(line)
            if m:
                found.append([int(m.group(1), 16), int(m.group(2), 16), m.group(3),
                              m.group(4), 0, 0])
                continue
            m = FIGURE.match(line)
            if m:
                found[-1][4 if m.group(1) == "Rss" else 5] += int(m.group(2))
    return found


def status(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        text = f.read()
    return {k: int(re.search(r"%s:\s+(\d+) kB" % k, text).group(1))
            for k in ("VmHWM", "VmRSS", "RssAnon", "RssFile", "RssShmem")}


def resident_pages(pid, start, end):
    """The start addresses of the pages of start .. end that are resident."""
    with open("/proc/%d/pagemap" % pid, "rb") as f:
        f.seek(start // PAGE * 8)
        data = f.read((end - start) // PAGE * 8)
    return {start + i * PAGE for i in range(len(data) // 8)
            if struct.unpack_from("<Q", data, i * 8)[0] >> 63}


def static_pages(pid, exe):
    """Resident pages of exe's writable data: its own rw mappings and the heap-less
    anonymous mapping right after them (the .bss)."""
    maps = mappings(pid)
    end = max(e for s, e, p, path, r, a in maps if path == exe)
    pages = set()
    for s, e, p, path, r, a in maps:
        if (path == exe and "w" in p) or (path == "" and s == end):
            pages |= resident_pages(pid, s, e)
    return pages


def variables(exe):
    """[(offset, size, name)] of exe's data and bss symbols."""
    out = subprocess.run(["nm", "-SC", "--defined-only", exe], capture_output=True,
                         text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        f = line.split(None, 3)
        if len(f) == 4 and f[2] in "bBdD":
            found.append((int(f[0], 16), int(f[1], 16), f[3]))
    return found


def name_of(mapping):
    s, e, perms, path, rss, anon = mapping
    return "%s %s" % (os.path.basename(path) if path.startswith("/") else path or "[anon]",
                      perms)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    exe = os.path.abspath(os.path.join(sys.argv[1], "dsoview-demo"))
    with tempfile.TemporaryDirectory() as work, \
            harness.Session(timeout_s=20.0, screen="2600x2000x24") as s:
        demo = wb.Program(s, [exe], work, wb.DEMO_TITLE)
        demo.look()
        s.wait_screen(wb.start_up_screen)
        wb.frames_settled(demo, 1, quiet_s=0.3)
        pid = demo.proc.pid
        base = min(m[0] for m in mappings(pid) if m[3] == exe)
        before, status_before, pages_before = mappings(pid), status(pid), static_pages(pid, exe)
        main_labels = wb.fetch_six_banks(s, demo)
        s.keys("F7", "F5", "F5", "F7")
        s.wait_screen(lambda px: wb.label_line(px) != main_labels)
        wb.frames_settled(demo, 0, quiet_s=0.3)
        after, status_after, pages_after = mappings(pid), status(pid), static_pages(pid, exe)
        demo.close()

    for when, figures in (("once started", status_before), ("six banks fetched", status_after)):
        print("%-18s " % when + "  ".join("%s %6d kB" % kv for kv in figures.items()))
    print("mappings whose resident size changed (kB):")
    was = {(m[0], m[3]): m for m in before}
    rows = []
    for m in after:
        old = was.pop((m[0], m[3]), [0, 0, "", "", 0, 0])
        if m[4] != old[4]:
            rows.append((m[4] - old[4], m[5] - old[5], name_of(m), old[4], m[4], m[1] - m[0]))
    rows += [(-m[4], -m[5], name_of(m) + " (gone)", m[4], 0, m[1] - m[0])
             for m in was.values() if m[4]]
    for grew, anon, name, old, new, size in sorted(rows, reverse=True):
        print("  %+6d  %-36s %6d -> %6d of %6d  (%s)" % (
            grew, name, old, new, size // 1024, "anonymous" if anon else "file"))
    new_pages = sorted(pages_after - pages_before)
    symbols = variables(exe)
    counted = collections.Counter()
    for page in new_pages:
        lo = page - base
        for start, size, name in symbols:
            if start < lo + PAGE and start + max(size, 1) > lo:
                counted[name] += 1
    print("static pages of dsoview-demo made resident: %d (%d kB); by variable (pages):"
          % (len(new_pages), len(new_pages) * PAGE // 1024))
    for name, count in counted.most_common():
        print("  %4d  %s" % (count, name))


if __name__ == "__main__":
    main()
