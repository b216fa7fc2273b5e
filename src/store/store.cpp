// store.cpp - the six banks, the current-bank pointer, the text buffer and the sample conversion.

#include "store/store.h"

// Static storage: every bank starts zero-filled, texts empty, wave_data all NUL.
waveform chanel_1;
waveform chanel_2;
waveform ref_1;
waveform ref_2;
waveform ref_3;
waveform ref_4;

waveform *const banks[bank_count] = {&chanel_1, &chanel_2, &ref_1, &ref_2, &ref_3, &ref_4};

waveform *wavebank = nullptr;

char buffer[buffer_size];

char comment[comment_length_max + 1];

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

// KEPT: The cursor readout reads 0.8 of the graticule, two samples left of the line
float sample_volts(const waveform *destin, short s) {
    float value = float(s);
    return destin->volts_number * (value - zero_line) / counts_per_division;
}

float sample_seconds(const waveform *destin, int k) {
    return float(k) / samples_per_division * destin->seconds_number;
}
