// measure.cpp - levels, timing and widths of a curve, worked on its sample codes (numbers,
// whole for a fetched curve); the cell and the log row that show them.

#include "measure/measure.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- levels

static void set_value(measurement *destin, measure_item item, double value) {
    destin->values[item].value = value == 0 ? 0.0 : value;  // never a negative zero
    destin->values[item].known = true;
}

// The state levels of a histogram of codes by its mode on each side of the midpoint of
// lowest and highest: base the most frequent code at or below it, top the most frequent
// above it, a tie going to the code farther from the midpoint. lowest < highest.
static void state_levels(const int histogram[256], int lowest, int highest, int *base, int *top) {
    // A code c lies at or below the midpoint when 2c <= lowest + highest.
    const int twice_mid = lowest + highest;
    *base = lowest;
    for (int c = lowest; 2 * c <= twice_mid; c++) {
        if (histogram[c] > histogram[*base]) {
            *base = c;  // strictly more: on a tie the lower code, farther down, stays
        }
    }
    *top = highest;
    for (int c = highest; 2 * c > twice_mid; c--) {
        if (histogram[c] > histogram[*top]) {
            *top = c;
        }
    }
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
    double t50;
    double span;
    bool span_known;
};

// The transition over samples from (the last in its old state) to to (the first in its
// new one). near is the level on the old state's side (L10 rising, L90 falling), far the
// one on the new state's side: t_near is the last crossing of near at or before t50,
// t_far the first crossing of far at or after it.
static edge_times transition_times(const double *codes, int from, int to, bool upward, double near,
                                   double mid, double far) {
    edge_times e = {0, 0, false};
    bool found_50 = false;
    for (int k = from; k < to; k++) {
        if (crosses(codes[k], codes[k + 1], mid, upward, k == from)) {
            e.t50 = crossing_instant(k, codes[k], codes[k + 1], mid);
            found_50 = true;
        }
    }
    if (!found_50) {
        return e;  // a transition always crosses its 50 % level; this is only a guard
    }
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

// Timing of codes whose state levels are base < top, dt_s apart.
static void measure_timing(const double *codes, int count, int base, int top, double dt_s,
                           measurement *destin) {
    const double l10 = base + 0.1 * (top - base);
    const double l50 = base + 0.5 * (top - base);
    const double l90 = base + 0.9 * (top - base);

    // A sample is low at or below L10, high at or above L90, and keeps the state of the
    // one before it between them; none before the first low or high sample.
    enum { state_none, state_low, state_high } state = state_none;
    int last_low = -1, last_high = -1;  // the last sample low, high by its own code
    edge_sums rising = {}, falling = {};
    int previous = state_none;  // the direction of the transition before, by its new state
    double previous_t50 = 0;
    double pos_sum = 0, neg_sum = 0;
    int pos_count = 0, neg_count = 0;

    for (int k = 0; k < count; k++) {
        const double c = codes[k];
        auto next = c <= l10 ? state_low : c >= l90 ? state_high : state;
        if (state == state_low && next == state_high) {
            edge_times e = transition_times(codes, last_low, k, true, l10, l50, l90);
            add_edge(&rising, e);
            if (previous == state_low) {
                neg_sum += e.t50 - previous_t50;
                neg_count++;
            }
            previous = state_high;
            previous_t50 = e.t50;
        } else if (state == state_high && next == state_low) {
            edge_times e = transition_times(codes, last_high, k, false, l90, l50, l10);
            add_edge(&falling, e);
            if (previous == state_high) {
                pos_sum += e.t50 - previous_t50;
                pos_count++;
            }
            previous = state_low;
            previous_t50 = e.t50;
        }
        state = next;
        if (c <= l10) {
            last_low = k;
        }
        if (c >= l90) {
            last_high = k;
        }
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

// DESIGN: F9 measures by the histogram's state levels, with "---" for what cannot be determined
// The bin of the histogram a code falls in: the nearest whole code (a half up), within 0 to
// 255. A whole code is its own bin.
static int bin_of(double code) {
    if (!(code > 0)) {
        return 0;
    }
    const int bin = int(code + 0.5);  // the cut of a positive number is its floor
    return bin > 255 ? 255 : bin;
}

void measure_codes(const double *codes, int count, double volts_per_division,
                   double seconds_per_division, measurement *destin) {
    for (measure_value &v : destin->values) {
        v = {0, false};
    }
    if (count <= 0) {
        return;
    }

    int histogram[256] = {};
    double lowest = codes[0], highest = codes[0];
    // Sums of c - 128 and of its square: exact for whole codes, whose sums stay far below
    // 2^53.
    double s1 = 0, s2 = 0;
    for (int k = 0; k < count; k++) {
        const double c = codes[k];
        histogram[bin_of(c)]++;
        lowest = c < lowest ? c : lowest;
        highest = c > highest ? c : highest;
        const double d = c - zero_line;
        s1 += d;
        s2 += d * d;
    }
    const int lowest_bin = bin_of(lowest), highest_bin = bin_of(highest);
    int base = lowest_bin, top = highest_bin;  // one code alone: both levels are it
    if (lowest_bin < highest_bin) {
        state_levels(histogram, lowest_bin, highest_bin, &base, &top);
    }

    if (volts_per_division > 0) {
        const double v = volts_per_division, per = double(counts_per_division);
        auto volts = [v, per](double c) { return v * (c - zero_line) / per; };
        set_value(destin, measure_max, volts(highest));
        set_value(destin, measure_min, volts(lowest));
        set_value(destin, measure_pk_pk, volts(highest) - volts(lowest));
        // The mean as S1 / N first, in the same steps as the RMS from S2 / N, so that RMS
        // is never below |Mean| by a rounding.
        set_value(destin, measure_mean, v * (s1 / count) / per);
        set_value(destin, measure_rms, v * std::sqrt(s2 / count) / per);
        set_value(destin, measure_top, volts(top));
        set_value(destin, measure_base, volts(base));
        set_value(destin, measure_amplitude, volts(top) - volts(base));
    }

    if (seconds_per_division > 0 && top > base) {
        measure_timing(codes, count, base, top, seconds_per_division / double(samples_per_division),
                       destin);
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
    double codes[trace_samples];
    const int count = first < 0 ? 0 : last - first + 1;
    sample_codes(bank, first < 0 ? 0 : first, count, codes);
    measure_codes(codes, count, exact_volts_per_division(bank), exact_seconds_per_division(bank),
                  destin);
    destin->first_sample = first;
    destin->last_sample = last;
}

// ---------------------------------------------------------------- cell

static const char unknown_cell[measure_cell_size] = "   --- ";
static const char zero_cell[measure_cell_size] = " 0.00  ";

// The SI prefixes from 1e-12 to 1e6, one for each power of 1000.
static const char prefixes[] = "pnum kM";
constexpr int prefix_of_one = 4;  // prefixes[4] is the space of no prefix

void measure_cell(const measure_value *value, bool percent, char destin[measure_cell_size]) {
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
    if (percent) {
        if (exponent >= 3) {
            return;
        }
        if (exponent < 0) {
            // Below 1 %: two decimals, as zero reads.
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

const char log_header_text[] =
    "# dsoview log 1\n"
    "time,bank,first_sample,last_sample,max_V,min_V,pk_pk_V,mean_V,rms_V,top_V,base_V,"
    "amplitude_V,frequency_Hz,period_s,rise_s,fall_s,pos_width_s,neg_width_s,duty_percent\n";

// Appends text to a row being built; gives up (at *length = -1) rather than run past it.
static void append(char *row, int *length, const char *text, int count) {
    if (*length < 0 || *length + count >= log_row_size) {
        *length = -1;
        return;
    }
    std::memcpy(row + *length, text, size_t(count));
    *length += count;
}

static void append_int(char *row, int *length, int number) {
    char text[16];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, number);
    append(row, length, text, int(r.ptr - text));
}

int log_row_text(const log_row *row, char destin[log_row_size]) {
    int length = 0;
    const local_clock *time = &row->time;
    const char *bank_label = row->bank;
    const measurement *m = &row->values;

    // 2026-12-24T14:03:07.512+01:00: digits only, which no locale changes.
    const int offset =
        time->utc_offset_minutes < 0 ? -time->utc_offset_minutes : time->utc_offset_minutes;
    char stamp[128];
    int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                          time->year, time->month, time->day, time->hour, time->minute,
                          time->second, time->millisecond, time->utc_offset_minutes < 0 ? '-' : '+',
                          offset / 60, offset % 60);
    append(destin, &length, stamp, n > 0 && n < int(sizeof stamp) ? n : 0);
    append(destin, &length, ",", 1);
    append(destin, &length, bank_label, int(std::strlen(bank_label)));
    append(destin, &length, ",", 1);
    if (m->first_sample >= 0) {
        append_int(destin, &length, m->first_sample);
        append(destin, &length, ",", 1);
        append_int(destin, &length, m->last_sample);
    } else {
        append(destin, &length, ",", 1);
    }
    for (const measure_value &v : m->values) {
        append(destin, &length, ",", 1);
        if (v.known) {
            // The shortest text that reads back to the same double, always with a ".".
            char text[32];
            std::to_chars_result r = std::to_chars(text, text + sizeof text, v.value);
            append(destin, &length, text, int(r.ptr - text));
        }
    }
    append(destin, &length, "\n", 1);
    if (length < 0) {
        length = 0;
    }
    destin[length] = 0;
    return length;
}
