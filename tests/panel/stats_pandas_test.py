"""The Measure table's statistics against pandas: a repeat of 50 noisy curves of CH1 and of
REF3 with the log open (stats_dump); each cell of Mean, Sigma, Min and Max on the Levels,
Timing, Sine and Pair pages must be what pandas' mean(), std() (ddof 1), min() and max() of the
log's column for that bank read as the screen writes a cell (the Pair page's dB: of 20 log10
of each row's gain). CH1 is the reference: its Pair row reads "ref" whatever is shown.

usage: /usr/bin/python3 stats_pandas_test.py STATS_DUMP
"""

import math
import os
import subprocess
import sys
import tempfile

import numpy
import pandas

PAGES = {
    "levels": ["max_V", "min_V", "pk_pk_V", "mean_V", "rms_V", "top_V", "base_V"],
    "timing": ["frequency_Hz", "period_s", "rise_s", "fall_s", "pos_width_s", "neg_width_s",
               "duty_percent"],
    "sine": ["sine_frequency_Hz", "sine_amplitude_V", "sine_offset_V", "sine_phase_deg",
             "sinad_dB", "enob_bits", "thd_percent"],
    "pair": ["delay_s", "pair_phase_deg", "gain", "dB", "lag_s", "correlation", None],
}
# No prefix, two decimals below 1.
PLAIN = {"duty_percent", "sine_phase_deg", "sinad_dB", "enob_bits", "thd_percent",
         "pair_phase_deg", "gain", "dB", "correlation"}
REFERENCE_ROW = "   ref " + " " * 42
STATISTICS = ["Mean", "Sigma", "Min", "Max"]
BANKS = ["CH1", "REF3"]
CURVES = 50


def cell(value, plain):
    """Seven columns: three significant digits right-aligned in five, an SI prefix (p n u m k
    M) or a space, a space; " 0.00  " for 0; "   --- " for none or out of range."""
    if value is None or not math.isfinite(value):
        return "   --- "
    if value == 0:
        return " 0.00  "
    digits, exponent = ("%.2e" % abs(value)).split("e")
    exponent = int(exponent)
    mantissa = digits.replace(".", "")
    sign = "-" if value < 0 else ""
    if plain:
        if exponent >= 3:
            return "   --- "
        if exponent < 0:
            body = "%.2f" % abs(value)
        else:
            body = mantissa[:exponent + 1] + ("." + mantissa[exponent + 1:] if exponent < 2 else "")
        return (sign + body).rjust(5) + "  "
    group = math.floor(exponent / 3)
    if group < -4 or group > 2:
        return "   --- "
    whole = exponent - 3 * group + 1
    body = mantissa[:whole] + ("." + mantissa[whole:] if whole < 3 else "")
    return (sign + body).rjust(5) + "pnum kM"[group + 4] + " "


def statistic(column, which):
    values = column.dropna()
    if which == "Mean":
        v = values.mean() if len(values) else None
    elif which == "Sigma":
        v = values.std(ddof=1) if len(values) > 1 else None
    elif which == "Min":
        v = values.min() if len(values) else None
    else:
        v = values.max() if len(values) else None
    return None if v is None or (isinstance(v, float) and math.isnan(v)) else float(v)


def main():
    dump = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        log_path = os.path.join(work, "log.csv")
        out = subprocess.run([dump, log_path], capture_output=True, text=True, timeout=50)
        if out.returncode != 0 or out.stderr:
            sys.exit("stats_dump failed (%d): %s" % (out.returncode, out.stderr))
        log = pandas.read_csv(log_path, comment="#")
    gain = log["gain"].where(log["gain"] > 0)
    log["dB"] = 20 * numpy.log10(gain)
    for bank in BANKS:
        if (log["bank"] == bank).sum() != CURVES:
            failures.append("%s: %d rows in the log" % (bank, (log["bank"] == bank).sum()))
    tables = [line.split("|") for line in out.stdout.splitlines()]
    if len(tables) != len(PAGES) * len(STATISTICS):
        sys.exit("stats_dump printed %d tables: %r" % (len(tables), out.stdout))
    checked = 0
    for (page, words, *rows), which in zip(tables, STATISTICS * len(PAGES)):
        expected_words = ("%s of %d: record" % (which, CURVES)).ljust(28)
        if words != expected_words:
            failures.append("%s %s: row 33 %r, not %r" % (page, which, words, expected_words))
        for bank, row in zip(BANKS, rows):
            column_values = log[log["bank"] == bank]
            if page == "pair" and bank == "CH1":
                checked += 1
                if row != REFERENCE_ROW:
                    failures.append("pair %s: the reference's row %r" % (which, row))
                continue
            for i, name in enumerate(PAGES[page]):
                want = " " * 7 if name is None else cell(statistic(column_values[name], which),
                                                         name in PLAIN)
                got = row[7 * i:7 * i + 7]
                checked += 1
                if got != want:
                    failures.append("%s %s %s %s: screen %r, pandas %r"
                                    % (page, which, bank, name, got, want))
    if failures:
        sys.exit("\n".join(failures))
    print("stats_pandas: %d cells equal pandas over %d curves of each bank" % (checked, CURVES))


if __name__ == "__main__":
    main()
