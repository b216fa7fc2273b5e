#!/usr/bin/env python3
"""Checks every #include "..." under src/ against the layer table in docs/HACKING.md.

The table's rows name a folder (`link/`) and, in the last column, the folders its files
may include (`link/`, `display/`, ...).  "all of the above" stands for every folder of the
rows above.  After a ";" a row may name files (`install_demo.cpp`) that may also include
the folders named beside them.  A folder's files may always include its own headers.

Prints each include that climbs, or names no file under src/, and fails when there is one.
  scripts/check-includes.py
"""
import pathlib
import re
import sys

top = pathlib.Path(__file__).resolve().parent.parent
src = top / "src"


def layer_table():
    """{folder: (folders its files may include, {file: folders it may also include})}"""
    text = (top / "docs" / "HACKING.md").read_text()
    table = {}
    in_table = False
    for line in text.splitlines():
        if line.startswith("| Folder |"):
            in_table = True
            continue
        if not in_table:
            continue
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        folder = re.fullmatch(r"`([a-z]+)/`", cells[0])
        if folder is None:
            continue  # the row under the heading
        may = cells[-1]
        parts = may.split(";")
        allowed = set(re.findall(r"`([a-z]+)/`", parts[0]))
        if "all of the above" in parts[0]:
            allowed |= set(table)
        also = {}
        for part in parts[1:]:
            folders = set(re.findall(r"`([a-z]+)/`", part))
            for name in re.findall(r"`([\w.]+\.(?:cpp|h))`", part):
                also[name] = folders
        table[folder.group(1)] = (allowed, also)
    return table


def main():
    table = layer_table()
    if not table:
        print("check-includes: no layer table found in docs/HACKING.md", file=sys.stderr)
        return 1
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0] if len(relative.parts) > 1 else None
        for number, line in enumerate(path.read_text().splitlines(), 1):
            found = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if found is None:
                continue
            included = found.group(1)
            where = f"src/{relative}:{number}"
            if not (src / included).is_file() and not (path.parent / included).is_file():
                faults.append(f'{where}: "{included}" names no file under src/')
                continue
            target = included.split("/")[0] if "/" in included else folder
            if folder is None or target == folder:
                continue
            if folder not in table:
                faults.append(f"{where}: folder {folder}/ is not in the layer table")
                continue
            allowed, also = table[folder]
            if target in allowed or target in also.get(path.name, set()):
                continue
            faults.append(f'{where}: {folder}/ may not include "{included}"')
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-includes: {len(faults)} include(s) against docs/HACKING.md's layer table",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
