// measure.cpp - levels, timing and widths of a curve, worked on its sample codes; a curve
// against a reference; the cell and the log row that show them.

#include "measure/measure.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// ---------------------------------------------------------------- levels

static void set_value(measure_value *destin, double value) {
    destin->value = value == 0 ? 0.0 : value;  // never a negative zero
    destin->known = true;
}

static void set_value(measurement *destin, measure_item item, double value) {
    set_value(&destin->values[item], value);
}

// The bin of a code in a histogram one code wide: the nearest whole code, so a
// fractional code of an average falls in the bin of the code it rounds to (halves up).
static int bin_of(double code) {
    if (!(code > 0)) {
        return 0;
    }
    return code >= 255 ? 255 : int(code + 0.5);
}

// A curve's state levels in codes, and whether they can carry timing.
struct state_levels {
    double lowest;   // Min
    double highest;  // Max
    double base;     // the lower state level
    double top;      // the upper state level
    bool timing;     // two states far enough apart for transitions to mean something
};

// What one pass over count codes (count >= 1) finds: the extremes, the sums of c - 128 and
// of its square (exact for whole codes, which are all a fetched curve holds), and the
// histogram one code wide. One loop for all lets each wait for its own step only.
struct sample_sums {
    double lowest;
    double highest;
    double s1;
    double s2;
    int histogram[256];  // samples by the bin of their code
};

static void sums_of(const double *codes, int count, sample_sums *destin) {
    *destin = {codes[0], codes[0], 0, 0, {}};
    for (int k = 0; k < count; k++) {
        const double c = codes[k], d = c - zero_line;
        destin->lowest = c < destin->lowest ? c : destin->lowest;
        destin->highest = c > destin->highest ? c : destin->highest;
        destin->s1 += d;
        destin->s2 += d * d;
        destin->histogram[bin_of(c)]++;
    }
}

// One side of a histogram one code wide: the samples at or below the middle (the lower
// side) or above it. Of the bin that holds the middle, middle_count lie on this side.
struct histogram_side {
    const int *histogram;  // 256 bins
    int middle_bin;
    int middle_count;
    bool upper;
    int count;  // samples on this side

    int at(int c) const {
        if (c < 0 || c > 255 || (upper ? c < middle_bin : c > middle_bin)) {
            return 0;
        }
        return c == middle_bin ? middle_count : histogram[c];
    }
};

// The mode of a side: its most frequent code, on a tie the one farther from the middle.
static int mode_of(const histogram_side &side, int extreme_bin) {
    int mode = extreme_bin;
    const int step = side.upper ? -1 : 1;
    for (int c = extreme_bin; side.upper ? c >= side.middle_bin : c <= side.middle_bin; c += step) {
        if (side.at(c) > side.at(mode)) {
            mode = c;  // strictly more: on a tie the code farther out stays
        }
    }
    return mode;
}

// Whether the bins within one code of mode (its own and its two neighbours) hold at least
// a fifth of the samples of its side.
static bool mode_stands(const histogram_side &side, int mode) {
    return 5 * (side.at(mode - 1) + side.at(mode) + side.at(mode + 1)) >= side.count;
}

// DESIGN: State levels fall back to Min and Max where no mode holds a fifth of its side
// The samples at or below the midpoint of lowest and highest make the lower side, those
// above it the upper side, each binned one code wide. Base is the lower side's mode (on a
// tie the lowest tied code), Top the upper side's (the highest tied code): a tie goes
// outward. A mode stands only when it and its neighbours hold a fifth of its side;
// otherwise the level is that side's extreme, so a triangle, a sawtooth or a sine
// measures between Min and Max. Both are then held within [Min, Max], which a rounded
// code of an average may pass by half a code. One code throughout: both levels are it.
static void find_state_levels(const double *codes, int count, const sample_sums &sums,
                              state_levels *destin) {
    const double lowest = sums.lowest, highest = sums.highest;
    *destin = {lowest, highest, lowest, highest, false};
    if (!(lowest < highest)) {
        return;  // no sample above the middle: a flat curve, with no transition
    }

    // Rounding keeps order, so a bin below the middle's holds only samples at or below
    // the middle, one above it only samples above; the middle's own bin is split (all or
    // none of it for whole codes).
    const double twice_mid = lowest + highest;  // a code x lies at or below it when 2x <= it
    const int middle_bin = bin_of(twice_mid / 2);
    const int *histogram = sums.histogram;
    int middle_lower = 0;  // samples of the middle's bin at or below the middle
    for (int k = 0; histogram[middle_bin] > 0 && k < count; k++) {
        middle_lower += bin_of(codes[k]) == middle_bin && 2 * codes[k] <= twice_mid;
    }
    int lower_count = middle_lower;
    for (int c = 0; c < middle_bin; c++) {
        lower_count += histogram[c];
    }
    const histogram_side lower = {histogram, middle_bin, middle_lower, false, lower_count};
    const histogram_side upper = {histogram, middle_bin, histogram[middle_bin] - middle_lower, true,
                                  count - lower_count};
    const int base_mode = mode_of(lower, bin_of(lowest));
    const int top_mode = mode_of(upper, bin_of(highest));

    auto within = [lowest, highest](double level) {
        return level < lowest ? lowest : level > highest ? highest : level;
    };
    destin->base = mode_stands(lower, base_mode) ? within(base_mode) : lowest;
    destin->top = mode_stands(upper, top_mode) ? within(top_mode) : highest;
    // DESIGN: No timing from two modes fewer than 4 codes apart
    destin->timing = top_mode - base_mode >= timing_mode_distance_min && destin->top > destin->base;
}

// ---------------------------------------------------------------- timing

// Whether the segment from code a to code b crosses level upward (a < level <= b) or
// downward (a > level >= b). The first segment of a transition also counts when it starts
// exactly on the level: its last sample in the old state then stands at that level.
static bool crosses(double a, double b, double level, bool upward, bool first) {
    if (upward) {
        return (a < level || (first && a == level)) && level <= b && a < b;
    }
    return (a > level || (first && a == level)) && level >= b && a > b;
}

// The instant, in samples, at which the segment from sample k (code a) to k + 1 (code b)
// reaches level.
static double crossing_instant(int k, double a, double b, double level) {
    return k + (level - a) / (b - a);
}

// One transition's instants in samples: t50, and its 10 % to 90 % time (rising) or its
// 90 % to 10 % time (falling) when both crossings were found.
struct edge_times {
    bool upward;
    double t50;
    double span;
    bool span_known;
};

// The transition over samples from (the last in its old state) to to (the first in its
// new one). near is the level on the old state's side (L10 rising, L90 falling), far the
// one on the new state's side: t50 is the last crossing of mid, t_near the last crossing of
// near at or before t50, t_far the first crossing of far at or after it.
static edge_times transition_times(const double *codes, int from, int to, bool upward, double near,
                                   double mid, double far) {
    edge_times e = {upward, 0, 0, false};
    for (int k = from; k < to; k++) {
        if (crosses(codes[k], codes[k + 1], mid, upward, k == from)) {
            e.t50 = crossing_instant(k, codes[k], codes[k + 1], mid);
        }
    }
    // A transition always crosses its 50 % level: its first sample lies on the old side of
    // it, its last on the new side.
    bool found_near = false, found_far = false;
    double t_near = 0, t_far = 0;
    for (int k = from; k < to; k++) {
        if (crosses(codes[k], codes[k + 1], near, upward, k == from)) {
            double t = crossing_instant(k, codes[k], codes[k + 1], near);
            if (t <= e.t50) {
                t_near = t;
                found_near = true;
            }
        }
        if (!found_far && crosses(codes[k], codes[k + 1], far, upward, k == from)) {
            double t = crossing_instant(k, codes[k], codes[k + 1], far);
            if (t >= e.t50) {
                t_far = t;
                found_far = true;
            }
        }
    }
    e.span_known = found_near && found_far;
    e.span = e.span_known ? t_far - t_near : 0;
    return e;
}

// A walk over a curve's transitions, one at a time: a sample is low at or below L10,
// high at or above L90, and keeps the state of the one before it between them; none
// before the first low or high sample. A transition is a change from low to high or back.
struct transition_walk {
    const double *codes;
    int count;
    double l10, l50, l90;
    int k;          // the next sample to look at
    int state;      // state_none, state_low or state_high
    int last_low;   // the last sample low by its own code
    int last_high;  // the last sample high by its own code
};

enum : int { state_none, state_low, state_high };

static void start_walk(const double *codes, int count, const state_levels *levels,
                       transition_walk *destin) {
    const double span = levels->top - levels->base;
    *destin = {codes,
               count,
               levels->base + 0.1 * span,
               levels->base + 0.5 * span,
               levels->base + 0.9 * span,
               0,
               state_none,
               -1,
               -1};
}

// The next transition of destin's curve into found; false when none is left.
static bool next_transition(transition_walk *destin, edge_times *found) {
    while (destin->k < destin->count) {
        const int k = destin->k++;
        const double c = destin->codes[k];
        const bool low = c <= destin->l10, high = c >= destin->l90;
        const int next = low ? state_low : high ? state_high : destin->state;
        bool changed = false;
        if (destin->state == state_low && next == state_high) {
            *found = transition_times(destin->codes, destin->last_low, k, true, destin->l10,
                                      destin->l50, destin->l90);
            changed = true;
        } else if (destin->state == state_high && next == state_low) {
            *found = transition_times(destin->codes, destin->last_high, k, false, destin->l90,
                                      destin->l50, destin->l10);
            changed = true;
        }
        destin->state = next;
        destin->last_low = low ? k : destin->last_low;
        destin->last_high = high ? k : destin->last_high;
        if (changed) {
            return true;
        }
    }
    return false;
}

// What the transitions of one direction add up to.
struct edge_sums {
    int count;
    double first_t50;
    double last_t50;
    double span_sum;
    int spans;
};

static void add_edge(edge_sums *destin, const edge_times &e) {
    if (destin->count == 0) {
        destin->first_t50 = e.t50;
    }
    destin->last_t50 = e.t50;
    destin->count++;
    if (e.span_known) {
        destin->span_sum += e.span;
        destin->spans++;
    }
}

// Timing of codes whose state levels are levels (base < top), dt_s apart.
static void measure_timing(const double *codes, int count, const state_levels *levels, double dt_s,
                           measurement *destin) {
    transition_walk walk;
    start_walk(codes, count, levels, &walk);
    edge_sums rising = {}, falling = {};
    int previous = state_none;  // the direction of the transition before, by its new state
    double previous_t50 = 0;
    double pos_sum = 0, neg_sum = 0;
    int pos_count = 0, neg_count = 0;

    edge_times e;
    while (next_transition(&walk, &e)) {
        if (e.upward) {
            add_edge(&rising, e);
            if (previous == state_low) {
                neg_sum += e.t50 - previous_t50;
                neg_count++;
            }
            previous = state_high;
        } else {
            add_edge(&falling, e);
            if (previous == state_high) {
                pos_sum += e.t50 - previous_t50;
                pos_count++;
            }
            previous = state_low;
        }
        previous_t50 = e.t50;
    }

    if (rising.spans > 0) {
        set_value(destin, measure_rise, rising.span_sum / rising.spans * dt_s);
    }
    if (falling.spans > 0) {
        set_value(destin, measure_fall, falling.span_sum / falling.spans * dt_s);
    }
    const edge_sums *periodic = rising.count >= 2    ? &rising
                                : falling.count >= 2 ? &falling
                                                     : nullptr;
    if (periodic != nullptr) {
        double period = (periodic->last_t50 - periodic->first_t50) / (periodic->count - 1) * dt_s;
        set_value(destin, measure_period, period);
        set_value(destin, measure_frequency, 1 / period);
    }
    if (pos_count > 0) {
        set_value(destin, measure_pos_width, pos_sum / pos_count * dt_s);
        if (destin->values[measure_period].known) {
            set_value(destin, measure_duty,
                      destin->values[measure_pos_width].value /
                          destin->values[measure_period].value * 100);
        }
    }
    if (neg_count > 0) {
        set_value(destin, measure_neg_width, neg_sum / neg_count * dt_s);
    }
}

// ---------------------------------------------------------------- one block

// DESIGN: A curve with a sample on code 0 or 255 is clipped
bool samples_clipped(const double *codes, const bool *ever_clipped, int count) {
    for (int k = 0; k < count; k++) {
        if (codes[k] <= 0 || codes[k] >= 255 || (ever_clipped != nullptr && ever_clipped[k])) {
            return true;
        }
    }
    return false;
}

// DESIGN: F9 measures by the histogram's state levels, with "---" for what cannot be determined
void measure_samples(const double *codes, const bool *ever_clipped, int count,
                     double volts_per_division, double seconds_per_division, measurement *destin) {
    for (measure_value &v : destin->values) {
        v = {0, false};
    }
    destin->clipped = samples_clipped(codes, ever_clipped, count);
    if (count <= 0) {
        return;
    }

    sample_sums sums;
    sums_of(codes, count, &sums);
    const double s1 = sums.s1, s2 = sums.s2;
    state_levels levels;
    find_state_levels(codes, count, sums, &levels);

    if (volts_per_division > 0) {
        const double v = volts_per_division, per = double(counts_per_division);
        auto volts = [v, per](double c) { return v * (c - zero_line) / per; };
        set_value(destin, measure_max, volts(levels.highest));
        set_value(destin, measure_min, volts(levels.lowest));
        set_value(destin, measure_pk_pk, volts(levels.highest) - volts(levels.lowest));
        // The mean as S1 / N first, in the same steps as the RMS from S2 / N, so that RMS
        // is never below |Mean| by a rounding; the sums of fractional codes round, so RMS
        // is then held at |Mean| at least, as it is in truth.
        const double mean = v * (s1 / count) / per;
        const double rms = v * std::sqrt(s2 / count) / per;
        set_value(destin, measure_mean, mean);
        set_value(destin, measure_rms, rms < std::fabs(mean) ? std::fabs(mean) : rms);
        set_value(destin, measure_top, volts(levels.top));
        set_value(destin, measure_base, volts(levels.base));
        set_value(destin, measure_amplitude, volts(levels.top) - volts(levels.base));
    }

    if (seconds_per_division > 0 && levels.timing) {
        measure_timing(codes, count, &levels, seconds_per_division / double(samples_per_division),
                       destin);
    }
}

// ---------------------------------------------------------------- a pair of curves

// DESIGN: A curve against a reference: delay by mesial crossings, lag by correlation
// The delay in samples from reference's first transition (50 % crossing) to the nearest
// transition of codes in the same direction within half the reference's period; false
// when there is none, or the reference has no period.
static bool delay_samples(const double *reference, const double *codes, int count, double *destin) {
    sample_sums sums;
    state_levels reference_levels, levels;
    sums_of(reference, count, &sums);
    find_state_levels(reference, count, sums, &reference_levels);
    sums_of(codes, count, &sums);
    find_state_levels(codes, count, sums, &levels);
    if (!reference_levels.timing || !levels.timing) {
        return false;
    }
    measurement timing;
    for (measure_value &v : timing.values) {
        v = {0, false};
    }
    measure_timing(reference, count, &reference_levels, 1, &timing);  // in samples
    if (!timing.values[measure_period].known) {
        return false;
    }
    const double half_period = timing.values[measure_period].value / 2;

    transition_walk walk;
    edge_times first, e;
    start_walk(reference, count, &reference_levels, &walk);
    next_transition(&walk, &first);  // there is one: the reference has a period
    start_walk(codes, count, &levels, &walk);
    bool found = false;
    while (next_transition(&walk, &e)) {
        const double d = e.t50 - first.t50;
        if (e.upward == first.upward && std::fabs(d) <= half_period &&
            (!found || std::fabs(d) < std::fabs(*destin))) {
            *destin = d;  // on a tie the earlier stays
            found = true;
        }
    }
    return found;
}

// The mean of count codes.
static double mean_of(const double *codes, int count) {
    double sum = 0;
    for (int k = 0; k < count; k++) {
        sum += codes[k];
    }
    return sum / count;
}

// r(tau): the sum of (reference(k) - reference_mean) x (codes(k + tau) - mean) over the k
// at which both hold a sample (|tau| < count).
static double cross_product(const double *reference, double reference_mean, const double *codes,
                            double mean, int count, int tau) {
    const int from = tau < 0 ? -tau : 0, to = tau > 0 ? count - tau : count;
    double sum = 0;
    for (int k = from; k < to; k++) {
        sum += (reference[k] - reference_mean) * (codes[k + tau] - mean);
    }
    return sum;
}

// Pearson's correlation coefficient of two sets of count codes; false when either is flat
// or fewer than two.
static bool correlation(const double *reference, const double *codes, int count, double *destin) {
    if (count < 2) {
        return false;
    }
    const double reference_mean = mean_of(reference, count), mean = mean_of(codes, count);
    double sxx = 0, syy = 0, sxy = 0;
    for (int k = 0; k < count; k++) {
        const double x = reference[k] - reference_mean, y = codes[k] - mean;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    if (!(sxx > 0 && syy > 0)) {
        return false;
    }
    const double rho = sxy / std::sqrt(sxx * syy);
    *destin = rho > 1 ? 1 : rho < -1 ? -1 : rho;  // a rounding must not pass the bounds
    return true;
}

// Pearson's coefficient of reference(k) and codes(k + tau) over the k at which both hold a
// sample; false where either is flat there.
static bool overlap_correlation(const double *reference, const double *codes, int count, int tau,
                                double *destin) {
    const int from = tau < 0 ? -tau : 0, to = tau > 0 ? count - tau : count;
    return to - from >= 2 && correlation(reference + from, codes + from + tau, to - from, destin);
}

// The lag in samples of codes behind reference. The peak is the shift of the largest
// r(tau), |tau| <= count / 2: not normalised, so of peaks a period apart the one nearest
// zero (which sums the most samples) wins, and of two equal the one nearer zero. It is
// then placed by the coefficient of the samples both hold at each shift, which a shift
// does not weigh: from the peak to that coefficient's own top nearby, and a parabola
// through it and its two neighbours places it between samples. (The sum r alone leans
// toward zero as the overlap shrinks: a step 3 samples late would read 1.8.) False when
// no r is above 0 (either curve flat, or nothing alike at any shift).
static bool lag_samples(const double *reference, const double *codes, int count, double *destin) {
    const double reference_mean = mean_of(reference, count), mean = mean_of(codes, count);
    auto r = [&](int tau) {
        return cross_product(reference, reference_mean, codes, mean, count, tau);
    };
    const int half = count / 2;
    int best = 0;
    double best_r = r(0);
    for (int d = 1; d <= half; d++) {
        for (int tau : {-d, d}) {
            const double rt = r(tau);
            if (rt > best_r) {
                best = tau;
                best_r = rt;
            }
        }
    }
    if (!(best_r > 0)) {
        return false;
    }
    double rho = 0, next = 0;
    if (!overlap_correlation(reference, codes, count, best, &rho)) {
        *destin = best;  // flat where they overlap: the sum's peak stands as it is
        return true;
    }
    for (int step : {1, -1}) {
        while (std::abs(best + step) <= half &&
               overlap_correlation(reference, codes, count, best + step, &next) && next > rho) {
            best += step;
            rho = next;
        }
    }
    double before = 0, after = 0, offset = 0;
    if (overlap_correlation(reference, codes, count, best - 1, &before) &&
        overlap_correlation(reference, codes, count, best + 1, &after)) {
        const double curvature = before - 2 * rho + after;
        if (curvature < 0 && rho >= before && rho >= after) {
            offset = 0.5 * (before - after) / curvature;  // within half a sample of the top
        }
    }
    *destin = best + offset;
    return true;
}

void measure_pair(const double *reference, int reference_count, const double *codes, int count,
                  double seconds_per_division, pair_measurement *destin) {
    for (measure_value &v : destin->values) {
        v = {0, false};
    }
    const int n = reference_count < count ? reference_count : count;
    if (n < 2) {
        return;
    }
    const double dt_s = seconds_per_division / double(samples_per_division);
    double x = 0;
    if (seconds_per_division > 0 && delay_samples(reference, codes, n, &x)) {
        set_value(&destin->values[pair_delay], x * dt_s);
    }
    if (seconds_per_division > 0 && lag_samples(reference, codes, n, &x)) {
        set_value(&destin->values[pair_lag], x * dt_s);
    }
    if (correlation(reference, codes, n, &x)) {
        set_value(&destin->values[pair_correlation], x);
    }
}

// ---------------------------------------------------------------- gate

void gate_samples(signed char gate, int p1, int p2, int count, int *first, int *last) {
    int from = 0, to = count - 1;
    if (gate == gate_between_cursors) {
        // The samples the readout reads at the two cursors, and those between.
        const int read_1 = sample_read_at(&time_view, p1), read_2 = sample_read_at(&time_view, p2);
        from = read_1 > 0 ? read_1 : 0;
        to = read_2 < count - 1 ? read_2 : count - 1;
    }
    if (count <= 0 || from > to) {
        from = to = -1;
    }
    *first = from;
    *last = to;
}

void measure_bank(const waveform *bank, signed char gate, int p1, int p2, measurement *destin) {
    int first = 0, last = 0;
    gate_samples(gate, p1, p2, curve_samples(bank), &first, &last);
    const int count = first < 0 ? 0 : last - first + 1;
    double codes[trace_samples];
    sample_codes(bank, first < 0 ? 0 : first, count, codes);
    measure_samples(codes, clipped_in_average(bank, first < 0 ? 0 : first), count,
                    exact_volts_per_division(bank), exact_seconds_per_division(bank), destin);
    destin->first_sample = first;
    destin->last_sample = last;
}

int bank_spectrum(const waveform *bank, int first, int count, spectrum_window window,
                  double *destin) {
    if (first < 0 || count < 2 || count > trace_samples || first + count > curve_samples(bank)) {
        return 0;
    }
    double volts[trace_samples];
    sample_codes(bank, first, count, volts);
    const double volts_per_code = exact_volts_per_division(bank) / counts_per_division;
    for (int k = 0; k < count; k++) {
        volts[k] = (volts[k] - zero_line) * volts_per_code;
    }
    const int bins = amplitude_spectrum(volts, count, window, destin);
    for (int k = 0; k < bins; k++) {
        destin[k] = level_dbv(destin[k]);
    }
    return bins;
}

// The clip mark asks this for every bank at every readout refresh (once a cursor key), so
// the samples are looked at where they lie, without sample_codes' copy of them as numbers:
// a plain curve's codes are whole, on a rail exactly at 0 or 255; an average's are its sums
// over its curves, as sample_codes works them out, with the flags of its curves' rails.
bool bank_clipped(const waveform *bank, signed char gate, int p1, int p2) {
    int first = 0, last = 0;
    gate_samples(gate, p1, p2, curve_samples(bank), &first, &last);
    if (first < 0) {
        return false;
    }
    if (bank->average_count > 0) {  // within trace_samples: curve_samples holds no more
        const double curves = bank->average_count;
        for (int k = first; k <= last; k++) {
            const double code = double(bank->average_sum[k]) / curves;
            if (code <= 0 || code >= 255 || bank->average_clipped[k]) {
                return true;
            }
        }
        return false;
    }
    // Eight codes at a time: a word has a byte of 0 exactly when (w - 0x01..01) & ~w has
    // the top bit of some byte set, and a byte of 255 when its complement has a byte of 0.
    constexpr std::uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
    const unsigned char *code = &bank->sample_value[first];
    int left = last - first + 1;
    std::uint64_t rails = 0;
    for (; left >= 8; left -= 8, code += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, code, sizeof w);
        rails |= ((w - ones) & ~w) | ((~w - ones) & w);
    }
    bool rail = (rails & tops) != 0;
    for (; left > 0; left--, code++) {
        rail |= *code == 0 || *code == 255;
    }
    return rail;
}

// ---------------------------------------------------------------- cell

static const char unknown_cell[measure_cell_size] = "   --- ";
static const char zero_cell[measure_cell_size] = " 0.00  ";

// The SI prefixes from 1e-12 to 1e6, one for each power of 1000.
static const char prefixes[] = "pnum kM";
constexpr int prefix_of_one = 4;  // prefixes[4] is the space of no prefix

void measure_cell(const measure_value *value, bool plain, char destin[measure_cell_size]) {
    std::memcpy(destin, unknown_cell, measure_cell_size);
    if (!value->known || !std::isfinite(value->value)) {
        return;
    }
    if (value->value == 0) {
        std::memcpy(destin, zero_cell, measure_cell_size);
        return;
    }
    const double magnitude = std::fabs(value->value);

    // Three significant digits, rounded once, and the power of ten of the first: the prefix
    // follows the rounded value, so 0.9997 reads 1.00 and not 1000m.
    char scientific[32];
    std::to_chars_result r = std::to_chars(scientific, scientific + sizeof scientific - 1,
                                           magnitude, std::chars_format::scientific, 2);
    *r.ptr = 0;
    const char *e = std::strchr(scientific, 'e');
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, exponent);
    const char digits[3] = {scientific[0], scientific[2], scientific[3]};

    char body[8];  // the number without its prefix
    int length = 0;
    if (value->value < 0) {
        body[length++] = '-';
    }
    char prefix = ' ';
    int whole_digits = 0;  // digits before the point
    if (plain) {
        if (exponent >= 3) {
            return;
        }
        if (exponent < 0) {
            // Below 1: two decimals, as zero reads.
            std::to_chars_result f = std::to_chars(body + length, body + sizeof body - 1, magnitude,
                                                   std::chars_format::fixed, 2);
            length = int(f.ptr - body);
        } else {
            whole_digits = exponent + 1;
        }
    } else {
        const int group = exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3);
        if (group + prefix_of_one < 0 || group + prefix_of_one >= int(sizeof prefixes - 1)) {
            return;  // below 1 p, or 1000 M and more
        }
        prefix = prefixes[group + prefix_of_one];
        whole_digits = exponent - 3 * group + 1;
    }
    for (int i = 0; whole_digits > 0 && i < 3; i++) {
        if (i == whole_digits) {
            body[length++] = '.';
        }
        body[length++] = digits[i];
    }

    std::memset(destin, ' ', measure_cell_size - 1);
    std::memcpy(destin + 5 - length, body, size_t(length));
    destin[5] = prefix;
    destin[6] = ' ';
    destin[7] = 0;
}

// ---------------------------------------------------------------- log row

// clang-format off
const log_column_entry log_columns[log_column_count] = {
    {"time",              cell_time},    // column_time
    {"bank",              cell_text},    // column_bank
    {"first_sample",      cell_whole},
    {"last_sample",       cell_whole},
    {"max_V",             cell_number},  // column_max: measure_max ...
    {"min_V",             cell_number},
    {"pk_pk_V",           cell_number},
    {"mean_V",            cell_number},
    {"rms_V",             cell_number},
    {"top_V",             cell_number},
    {"base_V",            cell_number},
    {"amplitude_V",       cell_number},
    {"frequency_Hz",      cell_number},
    {"period_s",          cell_number},
    {"rise_s",            cell_number},
    {"fall_s",            cell_number},
    {"pos_width_s",       cell_number},
    {"neg_width_s",       cell_number},
    {"duty_percent",      cell_number},  // ... measure_duty; the last column of version 1
    {"curves",            cell_whole},
    {"sine_frequency_Hz", cell_number},
    {"sine_amplitude_V",  cell_number},
    {"sine_offset_V",     cell_number},
    {"sine_phase_deg",    cell_number},
    {"sinad_dB",          cell_number},
    {"enob_bits",         cell_number},
    {"thd_percent",       cell_number},
    {"reference",         cell_text},
    {"delay_s",           cell_number},
    {"pair_phase_deg",    cell_number},
    {"gain",              cell_number},
    {"lag_s",             cell_number},
    {"correlation",       cell_number},
    {"clipped",           cell_whole},
};
// clang-format on

static const char log_header_1[] =
    "# dsoview log 1\n"
    "time,bank,first_sample,last_sample,max_V,min_V,pk_pk_V,mean_V,rms_V,top_V,base_V,"
    "amplitude_V,frequency_Hz,period_s,rise_s,fall_s,pos_width_s,neg_width_s,duty_percent\n";

static const char log_header_2[] =
    "# dsoview log 2\n"
    "time,bank,first_sample,last_sample,max_V,min_V,pk_pk_V,mean_V,rms_V,top_V,base_V,"
    "amplitude_V,frequency_Hz,period_s,rise_s,fall_s,pos_width_s,neg_width_s,duty_percent,"
    "curves,sine_frequency_Hz,sine_amplitude_V,sine_offset_V,sine_phase_deg,sinad_dB,"
    "enob_bits,thd_percent,reference,delay_s,pair_phase_deg,gain,lag_s,correlation,clipped\n";

const char *log_header(int version) {
    return version == 1 ? log_header_1 : log_header_2;
}

int log_columns_of(int version) {
    return version == 1 ? log_version_1_columns : log_column_count;
}

void set_log_cell(log_row *destin, log_column column, double value) {
    set_value(&destin->cells[column], value);
}

void start_log_row(const local_clock *time, const char *bank, const measurement *m,
                   log_row *destin) {
    *destin = {};
    destin->time = *time;
    destin->bank = bank;
    if (m->first_sample >= 0) {
        set_log_cell(destin, column_first_sample, m->first_sample);
        set_log_cell(destin, column_last_sample, m->last_sample);
    }
    for (int i = 0; i < measure_item_count; i++) {
        destin->cells[column_of_item(i)] = m->values[i];
    }
    set_log_cell(destin, column_clipped, m->clipped ? 1 : 0);
}

// Appends text to a row being built; gives up (at *length = -1) rather than run past it.
static void append(char *row, int *length, const char *text, int count) {
    if (*length < 0 || *length + count >= log_row_size) {
        *length = -1;
        return;
    }
    std::memcpy(row + *length, text, size_t(count));
    *length += count;
}

// A value's cell: a whole number as it is; a number, in version 1 as the shortest text
// that reads back to the same double, in version 2 as a waveform file writes its values
// (at most 9 significant digits, the exact decimal rounded, trailing zeros dropped:
// 25000, not 24999.999999999996). "." for the point whatever the locale.
static void append_value(char *row, int *length, const measure_value &v, log_cell cell,
                         int version) {
    char text[32];
    std::to_chars_result r = {text, std::errc()};
    if (cell == cell_whole) {
        r = std::to_chars(text, text + sizeof text, (long long)v.value);
    } else if (version == 1) {
        r = std::to_chars(text, text + sizeof text, v.value);
    } else {
        r = std::to_chars(text, text + sizeof text, v.value, std::chars_format::general, 9);
    }
    append(row, length, text, r.ec == std::errc() ? int(r.ptr - text) : 0);
}

int log_row_text(const log_row *row, int version, char destin[log_row_size]) {
    int length = 0;
    const local_clock *time = &row->time;
    const int columns = log_columns_of(version);
    for (int c = 0; c < columns; c++) {
        if (c > 0) {
            append(destin, &length, ",", 1);
        }
        const log_cell cell = log_columns[c].cell;
        if (cell == cell_time) {
            // 2026-12-24T14:03:07.512+01:00: digits only, which no locale changes.
            const int offset =
                time->utc_offset_minutes < 0 ? -time->utc_offset_minutes : time->utc_offset_minutes;
            char stamp[128];
            int n = std::snprintf(
                stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", time->year,
                time->month, time->day, time->hour, time->minute, time->second, time->millisecond,
                time->utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
            append(destin, &length, stamp, n > 0 && n < int(sizeof stamp) ? n : 0);
        } else if (cell == cell_text) {
            const char *text = c == column_bank ? row->bank : row->reference;
            if (text != nullptr) {
                append(destin, &length, text, int(std::strlen(text)));
            }
        } else if (row->cells[c].known) {
            append_value(destin, &length, row->cells[c], cell, version);
        }
    }
    append(destin, &length, "\n", 1);
    if (length < 0) {
        length = 0;
    }
    destin[length] = 0;
    return length;
}
