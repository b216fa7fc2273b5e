"""Reads a dsoview measurement log with Python's csv module, as a user's script would.

usage: python3 read_log.py FILE

Prints, one per line: the first line, the header row's cells joined by "|", the number
of rows, then "cells ok" when every row has as many cells as the header, its time reads
as an ISO 8601 time with its UTC offset, and every cell after the bank is a float or
empty (but for the reference, a bank's name); "cells bad" and the first bad row otherwise.
"""

import csv
import datetime
import sys


def main():
    with open(sys.argv[1], newline="", encoding="ascii") as f:
        first = f.readline().rstrip("\n")
        rows = list(csv.reader(f))
    header, data = rows[0], rows[1:]
    print(first)
    print("|".join(header))
    print(len(data))
    for row in data:
        try:
            ok = len(row) == len(header)
            ok = ok and datetime.datetime.fromisoformat(row[0]).utcoffset() is not None
            for name, cell in zip(header[2:], row[2:]):
                if cell and name != "reference":
                    float(cell)
        except ValueError:
            ok = False
        if not ok:
            print("cells bad")
            print(",".join(row))
            return
    print("cells ok")


if __name__ == "__main__":
    main()
