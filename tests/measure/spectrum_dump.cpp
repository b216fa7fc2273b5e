// spectrum_dump.cpp - writes signals and their amplitude spectra as text, for
// spectrum_numpy_test.py to compare with numpy's transform bin for bin.
//
// Each signal is three lines: "signal NAME N WINDOW" (WINDOW 0 flat-top, 1 Hann), "x"
// and its N samples, "v" and its N / 2 + 1 bins in volts rms; every number as "%.17g".

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "measure/measure.h"

static void write(const char *name, const std::vector<double> &x) {
    const int n = int(x.size());
    for (spectrum_window window : {window_flat_top, window_hann}) {
        std::vector<double> bins(size_t(spectrum_bins(n)));
        if (amplitude_spectrum(x.data(), n, window, bins.data()) != int(bins.size())) {
            std::fprintf(stderr, "spectrum_dump: no spectrum of %s (%d samples)\n", name, n);
            std::exit(1);
        }
        std::printf("signal %s %d %d\nx", name, n, int(window));
        for (double v : x) {
            std::printf(" %.17g", v);
        }
        std::printf("\nv");
        for (double v : bins) {
            std::printf(" %.17g", v);
        }
        std::printf("\n");
    }
}

int main() {
    std::mt19937 random(29);
    std::normal_distribution<double> noise(0, 1);
    // A record as a reply carries it, in volts at 0.5 V/div: a sine of 5.3 cycles, 100
    // codes peak, 10 codes of offset and 0.4 counts of noise, rounded to codes; then the
    // same at lengths a gate between the cursors gives (odd, prime, small).
    for (int n : {512, 509, 500, 257, 64, 17, 5, 3, 2}) {
        std::vector<double> x;
        for (int k = 0; k < n; k++) {
            double code = std::round(138 + 100 * std::cos(2 * M_PI * 5.3 * k / 512 + 0.4) +
                                     0.4 * noise(random));
            x.push_back((code - 128) * 0.5 / 30);
        }
        char name[32];
        std::snprintf(name, sizeof name, "record_%d", n);
        write(name, x);
    }
    // Two tones 80 dB apart, not rounded: the window's far sidelobes below the small one.
    std::vector<double> tones;
    for (int k = 0; k < 1000; k++) {
        tones.push_back(std::sin(2 * M_PI * 101.25 * k / 1000) +
                        1e-4 * std::cos(2 * M_PI * 333.6 * k / 1000));
    }
    write("tones_1000", tones);
    // The longest block the layer takes.
    std::vector<double> longest;
    for (int k = 0; k < spectrum_most_samples; k++) {
        longest.push_back(0.3 * std::cos(2 * M_PI * 613.5 * k / spectrum_most_samples) +
                          1e-3 * noise(random));
    }
    write("longest", longest);
    return 0;
}
