"""Reads a saved dsoview CSV file with Python's csv module, as a user's script would.

usage: python3 read_csv.py FILE ROW:COLUMN ...

Prints, one per line: the number of "#" lines before the header row, the header row's
cells joined by "|", the number of sample rows, "cells ok" when every row has as many
cells as the header and every non-empty cell reads as a Python float, then the text of
each cell asked for (ROW counts sample rows from 0, COLUMN is a header name).
"""

import csv
import sys


def main():
    path, wanted = sys.argv[1], sys.argv[2:]
    with open(path, newline="", encoding="ascii") as f:
        lines = f.read().splitlines(keepends=True)
    comments = 0
    while comments < len(lines) and lines[comments].startswith("#"):
        comments += 1
    rows = list(csv.reader(lines[comments:]))
    header, samples = rows[0], rows[1:]
    print(comments)
    print("|".join(header))
    print(len(samples))
    ok = True
    for row in samples:
        if len(row) != len(header):
            ok = False
        for cell in row:
            if cell:
                try:
                    float(cell)
                except ValueError:
                    ok = False
    print("cells ok" if ok else "cells bad")
    for item in wanted:
        row, column = item.split(":")
        print(samples[int(row)][header.index(column)])


if __name__ == "__main__":
    main()
