// spectrum.cpp - the amplitude spectrum of a block of samples through a periodic window,
// scaled by the window's coherent gain, by FFTW's real-to-complex transform of any length.

#include <fftw3.h>

#include <cmath>

#include "measure/measure.h"

// ---------------------------------------------------------------- windows

// clang-format off
// The cosine-sum coefficients a0 .. a4 of each window, in spectrum_window's order.
static const double window_coefficients[][5] = {
    {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368},  // flat-top
    {0.5,        0.5,        0,           0,           0},            // Hann
};
// clang-format on

constexpr int window_kinds = int(sizeof window_coefficients / sizeof window_coefficients[0]);
constexpr int most_bins = spectrum_most_samples / 2 + 1;

// One window's n samples and their sum, kept for the length last asked for: the banks of
// one time base share a length, so six spectra compute one window.
struct window_table {
    int n;  // 0: none computed yet
    double sum;
    double values[spectrum_most_samples];
};

// DESIGN: The spectrum's transform allocates its plans, one a length, on first use
static struct {
    fftw_plan plans[spectrum_most_samples + 1];  // by length; null until first used
    window_table windows[window_kinds];
    alignas(64) double input[spectrum_most_samples];
    alignas(64) fftw_complex output[most_bins];
} spectrum;

// The window's table for n samples, computed when the length differs from the last one.
static const window_table *window_of(spectrum_window window, int n) {
    window_table *w = &spectrum.windows[window];
    if (w->n == n) {
        return w;
    }
    const double *a = window_coefficients[window];
    double sum = 0;
    for (int m = 0; m < n; m++) {
        // cos(j x) from c = cos x by the Chebyshev recurrence: one cosine a sample.
        const double c1 = std::cos(2 * M_PI * m / n);
        const double c2 = 2 * c1 * c1 - 1;
        const double c3 = 2 * c1 * c2 - c1;
        const double c4 = 2 * c1 * c3 - c2;
        w->values[m] = a[0] - a[1] * c1 + a[2] * c2 - a[3] * c3 + a[4] * c4;
        sum += w->values[m];
    }
    w->sum = sum;
    w->n = n;
    return w;
}

// The plan for n samples from input to output, made on its first use. FFTW_ESTIMATE plans
// without running trial transforms: about the time of one transform, and the same plan on
// every run.
static fftw_plan plan_of(int n) {
    if (spectrum.plans[n] == nullptr) {
        spectrum.plans[n] = fftw_plan_dft_r2c_1d(n, spectrum.input, spectrum.output, FFTW_ESTIMATE);
    }
    return spectrum.plans[n];
}

// ---------------------------------------------------------------- spectrum

int spectrum_bins(int n) {
    return n < 2 || n > spectrum_most_samples ? 0 : n / 2 + 1;
}

int amplitude_spectrum(const double *samples, int n, spectrum_window window, double *destin) {
    const int bins = spectrum_bins(n);
    if (bins == 0 || window < 0 || window >= window_kinds) {
        return 0;
    }
    const window_table *w = window_of(window, n);
    for (int m = 0; m < n; m++) {
        spectrum.input[m] = samples[m] * w->values[m];
    }
    fftw_plan plan = plan_of(n);
    if (plan == nullptr) {
        return 0;  // FFTW could not plan (out of memory)
    }
    fftw_execute(plan);

    // A sine on bin k puts half its amplitude times sum w in X_k and half in X_(n-k): the
    // one-sided bins take both halves, sqrt 2 makes the peak an rms. The 0 Hz bin and the
    // one at half the sample rate have no twin.
    const double one_sided = std::sqrt(2.0) / w->sum;
    const double alone = 1 / w->sum;
    for (int k = 0; k < bins; k++) {
        const double re = spectrum.output[k][0], im = spectrum.output[k][1];
        const double scale = k == 0 || 2 * k == n ? alone : one_sided;
        destin[k] = std::sqrt(re * re + im * im) * scale;
    }
    return bins;
}

double level_dbv(double volts_rms) {
    return volts_rms < 1e-20 ? -400.0 : 20 * std::log10(volts_rms);
}
