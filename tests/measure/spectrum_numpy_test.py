#!/usr/bin/env python3
"""Compares dsoview's amplitude spectra with numpy's transform, bin for bin.

Runs the spectrum_dump program named on the command line, which writes signals and the
spectra the measure layer computed of them, and computes each spectrum again with
numpy.fft.rfft through the same periodic windows (from their coefficients, written out
here: numpy's own hanning() is the symmetric window, not the periodic one), scaled by the
window's sum, sqrt 2 on every bin but 0 Hz and (even lengths) half the sample rate.
Every bin within 100 dB of the largest must agree to 1e-6 dB.
  spectrum_numpy_test.py SPECTRUM_DUMP
"""
import subprocess
import sys

import numpy

COEFFICIENTS = {
    0: (0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368),  # flat-top
    1: (0.5, 0.5),  # Hann
}
NAMES = {0: "flat-top", 1: "Hann"}


def window(kind, n):
    m = numpy.arange(n)
    w = numpy.zeros(n)
    for j, a in enumerate(COEFFICIENTS[kind]):
        w += (-1) ** j * a * numpy.cos(2 * numpy.pi * j * m / n)
    return w


def reference(x, kind):
    n = len(x)
    w = window(kind, n)
    v = numpy.abs(numpy.fft.rfft(x * w)) / w.sum()
    v[1:] *= numpy.sqrt(2)
    if n % 2 == 0:
        v[-1] /= numpy.sqrt(2)
    return v


def db(v):
    return 20 * numpy.log10(numpy.maximum(v, 1e-300))


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    faults = []
    compared = signals = 0
    for i in range(0, len(lines), 3):
        _, name, n, kind = lines[i].split()
        n, kind = int(n), int(kind)
        x = numpy.array([float(t) for t in lines[i + 1].split()[1:]])
        got = numpy.array([float(t) for t in lines[i + 2].split()[1:]])
        want = reference(x, kind)
        label = f"{name} {NAMES[kind]}"
        if len(x) != n or len(got) != len(want):
            faults.append(f"{label}: {len(got)} bins, numpy has {len(want)}")
            continue
        shown = want >= want.max() * 1e-5  # within 100 dB of the largest
        worst = numpy.abs(db(got[shown]) - db(want[shown])).max()
        compared += int(shown.sum())
        signals += 1
        if worst > 1e-6:
            faults.append(f"{label}: a bin {worst:.3g} dB from numpy's")
    for f in faults:
        print(f)
    print(f"{signals} spectra, {compared} bins within 100 dB of their largest compared")
    if signals == 0:
        print("no spectra written")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
