#!/usr/bin/env python3
"""Checks the '// KEPT: <heading>' and '// DESIGN: <heading>' comments under src/ against
the headings of docs/KEPT.md and docs/DESIGN.md: every comment names an entry there, and
every entry is named by at least one place in the code.

Prints each comment that names no entry and each entry that no code names; fails when
there is one.
  scripts/check-kept.py
"""
import pathlib
import re
import sys

top = pathlib.Path(__file__).resolve().parent.parent


def headings(name):
    text = (top / "docs" / name).read_text()
    return {line[4:].strip() for line in text.splitlines() if line.startswith("### ")}


def main():
    entries = {"KEPT": headings("KEPT.md"), "DESIGN": headings("DESIGN.md")}
    named = {"KEPT": set(), "DESIGN": set()}
    faults = []
    for path in sorted((top / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            found = re.match(r"\s*// (KEPT|DESIGN): (.+)$", line)
            if found is None:
                continue
            kind, heading = found.group(1), found.group(2).strip()
            if heading not in entries[kind]:
                faults.append(f"{path.relative_to(top)}:{number}: no entry \"{heading}\" "
                              f"in docs/{kind}.md")
            named[kind].add(heading)
    for kind in entries:
        for heading in sorted(entries[kind] - named[kind]):
            faults.append(f"docs/{kind}.md: no '// {kind}: {heading}' under src/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
