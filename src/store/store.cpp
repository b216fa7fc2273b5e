// store.cpp - the six banks, the current-bank pointer, the text buffer and the sample conversion.

#include <cstring>

#include "store/store.h"

// Static storage: every bank starts zero-filled, texts empty, wave_data all NUL.
waveform chanel_1;
waveform chanel_2;
waveform ref_1;
waveform ref_2;
waveform ref_3;
waveform ref_4;

waveform *const banks[bank_count] = {&chanel_1, &chanel_2, &ref_1, &ref_2, &ref_3, &ref_4};

// clang-format off
const bank_entry bank_table[bank_count] = {
    {"CH1",  0x3B, &chanel_1},  // F1
    {"CH2",  0x3C, &chanel_2},  // F2
    {"REF1", 0x3D, &ref_1},     // F3
    {"REF2", 0x3E, &ref_2},     // F4
    {"REF3", 0x3F, &ref_3},     // F5
    {"REF4", 0x40, &ref_4},     // F6
};
// clang-format on

const bank_entry *bank_entry_of_key(unsigned char funkey) {
    for (const bank_entry &e : bank_table) {
        if (e.funkey == funkey) {
            return &e;
        }
    }
    return nullptr;
}

int bank_index(const waveform *destin) {
    for (int i = 0; i < bank_count; i++) {
        if (banks[i] == destin) {
            return i;
        }
    }
    return -1;
}

waveform *wavebank = nullptr;

char buffer[buffer_size];

char comment[comment_length_max + 1];

void start_store(void) {
    for (waveform *bank : banks) {
        *bank = waveform{};
    }
    wavebank = nullptr;
    std::memset(buffer, 0, sizeof buffer);
    comment[0] = 0;
}

// Digit value of one character, taken as signed 8 bits: above "9" (0x3A to 0x7F) the
// letters A-F and a-f fold onto 10-15 by (c - 7) AND 0x0F; everything else, the bytes
// 0x80 to 0xFF that count as negative included, keeps its low four bits. No character
// is rejected.
static short hex_digit(signed char c) {
    if (c > '9') {
        return short((c - 7) & 0x0F);
    }
    return short(c & 0x0F);
}

short hex_to_int(const char *hex) {
    return short(16 * hex_digit(static_cast<signed char>(hex[0])) +
                 hex_digit(static_cast<signed char>(hex[1])));
}

void set_sample_values(waveform *destin) {
    int count = destin->sample_count;
    count = count < 0 ? 0 : count;
    count = count < wave_data_size / 2 ? count : wave_data_size / 2;
    const char *hex = destin->wave_data;
    for (int k = 0; k < count; k++) {
        destin->sample_value[k] =
            (unsigned char)(16 * hex_digit(static_cast<signed char>(hex[2 * k])) +
                            hex_digit(static_cast<signed char>(hex[2 * k + 1])));
    }
    destin->average_count = 0;  // new digits: a plain curve
}

// KEPT: The cursor readout reads 0.8 of the graticule, two samples left of the line
float sample_volts(const waveform *destin, double code) {
    float value = float(code);
    return destin->volts_number * (value - zero_line) / counts_per_division;
}

int curve_samples(const waveform *destin) {
    int count = destin->sample_count < trace_samples ? destin->sample_count : trace_samples;
    return count < 0 ? 0 : count;
}

double sample_code(const waveform *destin, int k) {
    if (destin->average_count > 0 && k < trace_samples) {
        return double(destin->average_sum[k]) / destin->average_count;
    }
    return destin->sample_value[k];
}

void sample_codes(const waveform *destin, int first, int count, double *codes) {
    if (destin->average_count > 0) {
        const double curves = destin->average_count;
        int k = 0;
        for (; k < count && first + k < trace_samples; k++) {
            codes[k] = double(destin->average_sum[first + k]) / curves;
        }
        for (; k < count; k++) {
            codes[k] = destin->sample_value[first + k];
        }
        return;
    }
    const unsigned char *values = &destin->sample_value[first];
    for (int k = 0; k < count; k++) {
        codes[k] = values[k];
    }
}

int curves_averaged(const waveform *destin) {
    return destin->average_count > 0 ? destin->average_count : 1;
}

const bool *clipped_in_average(const waveform *destin, int first) {
    return destin->average_count > 0 ? &destin->average_clipped[first] : nullptr;
}

// DESIGN: An average keeps whole sums, so its mean is exact
void fold_into_average(waveform *destin, int curves_before) {
    const bool adding = curves_before > 0;
    for (int k = 0; k < trace_samples; k++) {
        const unsigned char code = destin->sample_value[k];
        const bool rail = code == 0 || code == 255;
        destin->average_sum[k] = (adding ? destin->average_sum[k] : 0) + code;
        destin->average_clipped[k] = (adding && destin->average_clipped[k]) || rail;
    }
    destin->average_count = short(curves_before + 1);
}
