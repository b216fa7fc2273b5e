// sine_fit.cpp - a sine fitted to a block of samples by least squares (four parameters,
// or three at a given frequency), its distortion from a fit of its harmonics, the Sine
// page's figures and cells, and the phase and gain of a bank against a reference.
//
// Time runs in samples. Each fit works on tau = k - (n - 1) / 2, centred on the block,
// which keeps its normal equations well conditioned, and turns the phase found at the
// centre into the phase at the record's first sample at the end.

#include <cmath>

#include "measure/measure.h"

// ---------------------------------------------------------------- least squares

// Parameters a fit solves for at most: the DC, and the cosine and sine of harmonics 1..10.
constexpr int most_parameters = 21;
constexpr int highest_harmonic = 10;

// The normal equations of a linear least-squares fit of p parameters, built row by row.
struct normal_equations {
    int p;
    double gram[most_parameters][most_parameters];  // sum of x_i x_j, upper triangle
    double right[most_parameters];                  // sum of x_i y
};

// The samples of a block with their mean taken off and their Hann spectrum; the cosines
// and sines of omega tau at the omega and the length last asked for.
static struct {
    double centred[spectrum_most_samples];
    double bins[spectrum_most_samples / 2 + 1];
    double cosines[spectrum_most_samples];
    double sines[spectrum_most_samples];
    double table_omega;
    int table_n;  // 0: no table yet
} scratch;

static void start_equations(normal_equations *destin, int p) {
    destin->p = p;
    for (int i = 0; i < p; i++) {
        destin->right[i] = 0;
        for (int j = 0; j < p; j++) {
            destin->gram[i][j] = 0;
        }
    }
}

static void add_row(normal_equations *destin, const double *x, double y) {
    for (int i = 0; i < destin->p; i++) {
        for (int j = i; j < destin->p; j++) {
            destin->gram[i][j] += x[i] * x[j];
        }
        destin->right[i] += x[i] * y;
    }
}

// Solves the normal equations into solution by Cholesky, after scaling each parameter so
// that the diagonal is 1 (a column of t sin(omega t) is some hundred times a column of
// ones). False when a column is zero or the columns are nearly dependent.
static bool solve(normal_equations *e, double *solution) {
    const int p = e->p;
    double scale[most_parameters];
    for (int i = 0; i < p; i++) {
        if (!(e->gram[i][i] > 0)) {
            return false;
        }
        scale[i] = 1 / std::sqrt(e->gram[i][i]);
    }
    // Lower triangle L of the scaled matrix, L L^T = S G S.
    double l[most_parameters][most_parameters];
    for (int j = 0; j < p; j++) {
        for (int i = j; i < p; i++) {
            double sum = e->gram[j][i] * scale[i] * scale[j];
            for (int k = 0; k < j; k++) {
                sum -= l[i][k] * l[j][k];
            }
            if (i == j) {
                if (!(sum > 1e-12)) {
                    return false;  // a condition beyond 1e12: no fit to trust
                }
                l[j][j] = std::sqrt(sum);
            } else {
                l[i][j] = sum / l[j][j];
            }
        }
    }
    double z[most_parameters];
    for (int i = 0; i < p; i++) {
        double sum = e->right[i] * scale[i];
        for (int k = 0; k < i; k++) {
            sum -= l[i][k] * z[k];
        }
        z[i] = sum / l[i][i];
    }
    for (int i = p - 1; i >= 0; i--) {
        double sum = z[i];
        for (int k = i + 1; k < p; k++) {
            sum -= l[k][i] * solution[k];
        }
        solution[i] = sum / l[i][i];
    }
    for (int i = 0; i < p; i++) {
        solution[i] *= scale[i];
        if (!std::isfinite(solution[i])) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- fits

// An angle in degrees, brought into (-180, 180].
static double wrapped_degrees(double degrees) {
    degrees = std::remainder(degrees, 360.0);
    if (degrees <= -180) {
        degrees += 360;
    }
    return degrees == 0 ? 0.0 : degrees;  // never a negative zero
}

// Fills scratch.cosines and scratch.sines with cos and sin of omega tau for n samples: a
// true cosine and sine every 32 samples, turned by omega in between (an error of a few
// 1e-15), so a pass over the block costs a rotation a sample rather than two sines.
static void turn_table(double omega, int n) {
    if (scratch.table_n == n && scratch.table_omega == omega) {
        return;
    }
    const double centre = (n - 1) / 2.0;
    const double c1 = std::cos(omega), s1 = std::sin(omega);
    double c = 1, s = 0;
    for (int k = 0; k < n; k++) {
        if (k % 32 == 0) {
            c = std::cos(omega * (k - centre));
            s = std::sin(omega * (k - centre));
        } else {
            const double next_c = c * c1 - s * s1;
            s = s * c1 + c * s1;
            c = next_c;
        }
        scratch.cosines[k] = c;
        scratch.sines[k] = s;
    }
    scratch.table_omega = omega;
    scratch.table_n = n;
}

// a cos(omega tau) + b sin(omega tau) + c at the given omega: false when singular.
static bool fit_three(const double *samples, int n, double omega, double *abc) {
    normal_equations e;
    start_equations(&e, 3);
    turn_table(omega, n);
    for (int k = 0; k < n; k++) {
        const double x[3] = {scratch.cosines[k], scratch.sines[k], 1};
        add_row(&e, x, samples[k]);
    }
    return solve(&e, abc);
}

// The fit's figures from a, b, c at omega: A, C, the phase moved from the block's centre to
// the record's first sample, and the rms of the residual.
static void finish_fit(const double *samples, int n, int first_sample, double omega,
                       const double *abc, sine_fit *destin) {
    const double centre = (n - 1) / 2.0;
    double squares = 0;
    turn_table(omega, n);
    for (int k = 0; k < n; k++) {
        const double r =
            samples[k] - (abc[0] * scratch.cosines[k] + abc[1] * scratch.sines[k] + abc[2]);
        squares += r * r;
    }
    // a cos + b sin = A cos(omega tau + phi_c), phi_c = atan2(-b, a); the record's first
    // sample lies at tau = -(first_sample + centre).
    destin->omega = omega;
    destin->amplitude = std::hypot(abc[0], abc[1]);
    destin->offset = abc[2];
    destin->phase_deg = wrapped_degrees(
        (std::atan2(-abc[1], abc[0]) - omega * (first_sample + centre)) * (180 / M_PI));
    destin->nad = std::sqrt(squares / n);
}

bool fit_sine_at(const double *samples, int n, int first_sample, double omega, sine_fit *destin) {
    double abc[3];
    if (n < 3 || n > spectrum_most_samples || !fit_three(samples, n, omega, abc)) {
        return false;
    }
    finish_fit(samples, n, first_sample, omega, abc, destin);
    destin->iterations = 0;
    return true;
}

// The starting omega: the peak of the Hann spectrum of the samples less their mean, bins 1
// to n / 2 - 1, moved towards its larger neighbour by the Hann window's two-bin ratio: with
// alpha the neighbour over the peak, delta = (2 alpha - 1) / (alpha + 1) of a bin.
static double starting_omega(const double *samples, int n) {
    double mean = 0;
    for (int k = 0; k < n; k++) {
        mean += samples[k];
    }
    mean /= n;
    for (int k = 0; k < n; k++) {
        scratch.centred[k] = samples[k] - mean;
    }
    const int bins = amplitude_spectrum(scratch.centred, n, window_hann, scratch.bins);
    // |X_k| up to one factor: the 0 Hz and the half-rate bins were not doubled.
    for (int k = 0; k < bins; k++) {
        if (k == 0 || 2 * k == n) {
            scratch.bins[k] *= std::sqrt(2.0);
        }
    }
    int peak = 1;
    for (int k = 2; k < bins - 1; k++) {
        if (scratch.bins[k] > scratch.bins[peak]) {
            peak = k;
        }
    }
    double delta = 0;
    if (scratch.bins[peak] > 0) {
        const bool above = scratch.bins[peak + 1] >= scratch.bins[peak - 1];
        const double alpha = scratch.bins[above ? peak + 1 : peak - 1] / scratch.bins[peak];
        delta = (2 * alpha - 1) / (alpha + 1);
        delta = delta < -0.5 ? -0.5 : delta > 0.5 ? 0.5 : delta;
        delta = above ? delta : -delta;
    }
    return 2 * M_PI * (peak + delta) / n;
}

bool fit_sine(const double *samples, int n, int first_sample, sine_fit *destin) {
    if (n < 4 || n > spectrum_most_samples) {
        return false;
    }
    double omega = starting_omega(samples, n);
    double abc[3];
    if (!fit_three(samples, n, omega, abc)) {
        return false;
    }
    // The linearised four-parameter fit: a, b, c anew and d omega from the column
    // tau (-a sin(omega tau) + b cos(omega tau)), the derivative by omega at the last a, b.
    const double centre = (n - 1) / 2.0;
    for (int iteration = 1; iteration <= 30; iteration++) {
        normal_equations e;
        start_equations(&e, 4);
        turn_table(omega, n);
        for (int k = 0; k < n; k++) {
            const double tau = k - centre;
            const double c = scratch.cosines[k], s = scratch.sines[k];
            const double x[4] = {c, s, 1, tau * (-abc[0] * s + abc[1] * c)};
            add_row(&e, x, samples[k]);
        }
        double solution[4];
        if (!solve(&e, solution)) {
            return false;
        }
        const double next = omega + solution[3];
        if (!(next > 0 && next < M_PI)) {
            return false;  // the fit ran off the frequencies a record can hold
        }
        const bool converged = std::fabs(solution[3]) / next < 1e-10;
        omega = next;
        abc[0] = solution[0];
        abc[1] = solution[1];
        abc[2] = solution[2];
        if (converged) {
            // A, C and the phase of the converged omega itself, by the fit at it.
            if (!fit_three(samples, n, omega, abc)) {
                return false;
            }
            finish_fit(samples, n, first_sample, omega, abc, destin);
            destin->iterations = iteration;
            return true;
        }
    }
    return false;
}

bool harmonic_distortion(const double *samples, int n, double omega, double amplitude,
                         double *percent) {
    int harmonics = 1;
    while (harmonics < highest_harmonic && (harmonics + 1) * omega < M_PI) {
        harmonics++;
    }
    const int p = 1 + 2 * harmonics;
    if (!(amplitude > 0) || n <= p || n > spectrum_most_samples) {
        return false;
    }
    normal_equations e;
    start_equations(&e, p);
    turn_table(omega, n);
    for (int k = 0; k < n; k++) {
        const double c1 = scratch.cosines[k], s1 = scratch.sines[k];
        double x[most_parameters];
        x[0] = 1;
        double c = c1, s = s1;  // cos and sin of h omega tau, by turning h times
        for (int h = 1; h <= harmonics; h++) {
            x[2 * h - 1] = c;
            x[2 * h] = s;
            const double next_c = c * c1 - s * s1;
            s = s * c1 + c * s1;
            c = next_c;
        }
        add_row(&e, x, samples[k]);
    }
    double solution[most_parameters];
    if (!solve(&e, solution)) {
        return false;
    }
    double squares = 0;
    for (int h = 2; h <= harmonics; h++) {
        squares += solution[2 * h - 1] * solution[2 * h - 1] + solution[2 * h] * solution[2 * h];
    }
    *percent = std::sqrt(squares) / amplitude * 100;
    return true;
}

// ---------------------------------------------------------------- figures

// The instrument's full scale in codes, and the fewest samples and cycles a fit takes.
constexpr double full_scale_codes = 256;
constexpr int fewest_samples = 16;
constexpr double fewest_cycles = 1.5;

static void set_figure(measure_value *destin, double value) {
    if (std::isfinite(value)) {
        destin->value = value == 0 ? 0.0 : value;
        destin->known = true;
    }
}

bool sine_codes_usable(const double *codes, int n) {
    if (n < fewest_samples || n > spectrum_most_samples) {
        return false;
    }
    for (int k = 0; k < n; k++) {
        if (!(codes[k] > 0 && codes[k] < 255)) {
            return false;  // clipped at either end of the scale (or not a number)
        }
    }
    return true;
}

// The four-parameter fit of codes by measure_sine's rules: usable samples, a converged
// fit, at least 1.5 cycles in the block.
static bool determined_fit(const double *codes, int n, int first_sample, sine_fit *destin) {
    return sine_codes_usable(codes, n) && fit_sine(codes, n, first_sample, destin) &&
           destin->omega * n / (2 * M_PI) >= fewest_cycles;
}

void measure_sine(const double *codes, int n, int first_sample, double volts_per_code,
                  double seconds_per_sample, sine_figures *destin) {
    *destin = {};
    sine_fit fit;
    if (!determined_fit(codes, n, first_sample, &fit)) {
        return;
    }
    destin->omega = fit.omega;
    if (seconds_per_sample > 0) {
        set_figure(&destin->values[sine_frequency], fit.omega / (2 * M_PI * seconds_per_sample));
    }
    if (volts_per_code > 0) {
        set_figure(&destin->values[sine_amplitude], fit.amplitude * volts_per_code);
        set_figure(&destin->values[sine_offset], (fit.offset - zero_line) * volts_per_code);
    }
    set_figure(&destin->values[sine_phase], fit.phase_deg);
    if (fit.nad > 0) {
        set_figure(&destin->values[sine_sinad],
                   20 * std::log10(fit.amplitude / std::sqrt(2.0) / fit.nad));
        set_figure(&destin->values[sine_enob],
                   std::log2(full_scale_codes / (fit.nad * std::sqrt(12.0))));
    }
    double thd = 0;
    if (harmonic_distortion(codes, n, fit.omega, fit.amplitude, &thd)) {
        set_figure(&destin->values[sine_thd], thd);
    }
}

void measure_bank_sine(const waveform *bank, signed char gate, int p1, int p2,
                       sine_figures *destin) {
    int first = 0, last = 0;
    gate_samples(gate, p1, p2, curve_samples(bank), &first, &last);
    const int count = first < 0 ? 0 : last - first + 1;
    double codes[trace_samples];
    sample_codes(bank, first < 0 ? 0 : first, count, codes);
    // An average's mean may lie off the rails where a curve averaged lay on one: the mean
    // there is as wrong as the curve, so it is clipped too.
    if (samples_clipped(codes, clipped_in_average(bank, first < 0 ? 0 : first), count)) {
        *destin = {};
        return;
    }
    measure_sine(codes, count, first < 0 ? 0 : first,
                 exact_volts_per_division(bank) / counts_per_division,
                 exact_seconds_per_division(bank) / samples_per_division, destin);
}

// ---------------------------------------------------------------- cells

void sine_cell(const sine_figures *figures, sine_item item, char destin[measure_cell_size]) {
    const bool prefixed = item == sine_frequency || item == sine_amplitude || item == sine_offset;
    measure_cell(&figures->values[item], !prefixed, destin);
}

void sine_row_text(const sine_figures *figures, char destin[sine_row_size]) {
    for (int i = 0; i < sine_item_count; i++) {
        sine_cell(figures, sine_item(i), &destin[i * (measure_cell_size - 1)]);
    }
}

// ---------------------------------------------------------------- pair

void measure_pair_sine(const double *reference_codes, double reference_volts_per_code,
                       const double *codes, double volts_per_code, int n, int first_sample,
                       pair_sine *destin) {
    *destin = {};
    sine_fit reference, other;
    if (!determined_fit(reference_codes, n, first_sample, &reference) ||
        !sine_codes_usable(codes, n) ||
        !fit_sine_at(codes, n, first_sample, reference.omega, &other)) {
        return;
    }
    // fit_sine's own last step is the three-parameter fit at its omega.
    set_figure(&destin->phase, wrapped_degrees(other.phase_deg - reference.phase_deg));
    if (reference_volts_per_code > 0 && volts_per_code > 0 && reference.amplitude > 0) {
        const double gain =
            other.amplitude * volts_per_code / (reference.amplitude * reference_volts_per_code);
        set_figure(&destin->gain, gain);
        if (gain > 0) {
            set_figure(&destin->gain_db, 20 * std::log10(gain));
        }
    }
}
