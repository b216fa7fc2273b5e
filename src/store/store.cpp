// store.cpp - the six banks, the current-bank pointer, the text buffer and the sample conversion.

#include <cmath>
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
    {"CH1",  "CH 1", "CURV? CH1;",  0x3B, &chanel_1},  // F1
    {"CH2",  "CH 2", "CURV? CH2;",  0x3C, &chanel_2},  // F2
    {"REF1", "REF1", "CURV? REF1;", 0x3D, &ref_1},     // F3
    {"REF2", "REF2", "CURV? REF2;", 0x3E, &ref_2},     // F4
    {"REF3", "REF3", "CURV? REF3;", 0x3F, &ref_3},     // F5
    {"REF4", "REF4", "CURV? REF4;", 0x40, &ref_4},     // F6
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
}

// clang-format off
const scale_row volts_table[volts_rows] = {
    {"  5 mV", 0.005f, 0.005},  //  0
    {" 10 mV", 0.01f,  0.01},   //  1
    {" 20 mV", 0.02f,  0.02},   //  2
    {" 50 mV", 0.05f,  0.05},   //  3
    {" 0.1 V", 0.1f,   0.1},    //  4
    {" 0.2 V", 0.2f,   0.2},    //  5
    {" 0.5 V", 0.5f,   0.5},    //  6
    {" 1.0 V", 1.0f,   1.0},    //  7
    {" 2.0 V", 2.0f,   2.0},    //  8
    {" 5.0 V", 5.0f,   5.0},    //  9
    {" 10  V", 10.0f,  10.0},   // 10
    {" 20  V", 20.0f,  20.0},   // 11
    {" 50  V", 50.0f,  50.0},   // 12
};

const scale_row seconds_table[seconds_rows] = {
    {"50  nS", 0.00000005f, 0.00000005},  //  0
    {"0.1 uS", 0.0000001f,  0.0000001},   //  1
    {"0.2 uS", 0.0000002f,  0.0000002},   //  2
    {"0.5 uS", 0.0000005f,  0.0000005},   //  3
    {"1.0 uS", 0.000001f,   0.000001},    //  4
    {"2.0 uS", 0.000002f,   0.000002},    //  5
    {"5.0 uS", 0.000005f,   0.000005},    //  6
    {"10  uS", 0.00001f,    0.00001},     //  7
    {"20  uS", 0.00002f,    0.00002},     //  8
    {"50  uS", 0.00005f,    0.00005},     //  9
    {"0.1 mS", 0.0001f,     0.0001},      // 10
    {"0.2 mS", 0.0002f,     0.0002},      // 11
    {"0.5 mS", 0.0005f,     0.0005},      // 12
    {"1.0 mS", 0.001f,      0.001},       // 13
    {"2.0 mS", 0.002f,      0.002},       // 14
    {"5.0 mS", 0.005f,      0.005},       // 15
    {"10  mS", 0.01f,       0.01},        // 16
    {"20  mS", 0.02f,       0.02},        // 17
    {"50  mS", 0.05f,       0.05},        // 18
    {"0.1  S", 0.1f,        0.1},         // 19
    {"0.2  S", 0.2f,        0.2},         // 20
    {"0.5  S", 0.5f,        0.5},         // 21
    {"1.0  S", 1.0f,        1.0},         // 22
    {"2.0  S", 2.0f,        2.0},         // 23
    {"5.0  S", 5.0f,        5.0},         // 24
    {"10   S", 10.0f,       10.0},        // 25
    {"20   S", 20.0f,       20.0},        // 26
};
// clang-format on

static_assert(sizeof scale_row::verbose == sizeof waveform::volts_verbose &&
              sizeof scale_row::verbose == sizeof waveform::seconds_verbose);

// Every row's number is its own, and only the decoder writes one into a bank: the number
// a bank holds names its row.
static int row_of(const scale_row *table, int rows, float number) {
    for (int i = 0; i < rows; i++) {
        if (table[i].number == number) {
            return i;
        }
    }
    return -1;
}

int volts_row_of(const waveform *destin) {
    return row_of(volts_table, volts_rows, destin->volts_number);
}

int seconds_row_of(const waveform *destin) {
    return row_of(seconds_table, seconds_rows, destin->seconds_number);
}

// DESIGN: A saved file's numbers are the exact decimals; the readout keeps its floats
double exact_volts_per_division(const waveform *destin) {
    int row = volts_row_of(destin);
    return row >= 0 ? volts_table[row].exact : double(destin->volts_number);
}

double exact_seconds_per_division(const waveform *destin) {
    int row = seconds_row_of(destin);
    return row >= 0 ? seconds_table[row].exact : double(destin->seconds_number);
}

// KEPT: The cursor readout reads 0.8 of the graticule, two samples left of the line
float sample_volts(const waveform *destin, short s) {
    float value = float(s);
    return destin->volts_number * (value - zero_line) / counts_per_division;
}

float sample_seconds(const waveform *destin, int k) {
    return float(k) / samples_per_division * destin->seconds_number;
}

int curve_samples(const waveform *destin) {
    int count = destin->sample_count < trace_samples ? destin->sample_count : trace_samples;
    return count < 0 ? 0 : count;
}

short sample_code(const waveform *destin, int k) {
    return destin->sample_value[k];
}

void sample_codes(const waveform *destin, int first, int count, unsigned char *codes) {
    std::memcpy(codes, &destin->sample_value[first], size_t(count));
}

// ---------------------------------------------------------------- the time axis

int column_of(const time_axis *axis, int k) {
    return axis->first_column + k;
}

int sample_of(const time_axis *axis, int column) {
    return column - axis->first_column;
}

int line_column_of(const time_axis *axis, int position) {
    return axis->line_column + position;
}

int position_of(const time_axis *axis, int column) {
    return column - axis->line_column;
}

int sample_read_at(const time_axis *axis, int position) {
    return axis->read_sample + position;
}

// A whole code's counts times 1.25 is exact in a double, so the cut toward zero is the one
// an integer (5 x counts) / 4 makes.
int row_of(const time_axis *axis, double code) {
    return axis->centre_row - int(std::trunc(axis->rows_per_count * (code - zero_line)));
}

float position_seconds(const time_axis *axis, int position, float seconds_per_division) {
    return float(position) / axis->positions_per_division * seconds_per_division;
}
