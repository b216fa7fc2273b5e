// instrument.cpp - the instrument's tables: the volts and seconds per division of its
// settings indices, and how a reply names its source.

#include <cstring>

#include "instrument/instrument.h"
#include "store/store.h"

// ---------------------------------------------------------------- volts and seconds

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

// ---------------------------------------------------------------- how a curve was taken

// A text field copied whole and closed at its end: its compare reads up to its NUL, so
// whatever an earlier decode left past it does not count.
template <size_t n>
static void copy_text(char (&destin)[n], const char (&text)[n]) {
    std::memcpy(destin, text, n);
    destin[n - 1] = 0;
}

void take_curve_settings(const waveform *bank, curve_settings *destin) {
    *destin = {};
    destin->volts_row = volts_row_of(bank);
    destin->seconds_row = seconds_row_of(bank);
    copy_text(destin->cplg, bank->cplg);
    destin->inv = bank->inv;
    destin->var = bank->var;
    destin->x10mag = bank->x10mag;
    copy_text(destin->trig_position, bank->trig_position);
    destin->slope = bank->slope;
    copy_text(destin->trig_source, bank->trig_source);
    copy_text(destin->trig_mode, bank->trig_mode);
    copy_text(destin->acq_mode, bank->acq_mode);
}

bool same_curve_settings(const curve_settings *a, const curve_settings *b) {
    return a->volts_row == b->volts_row && a->seconds_row == b->seconds_row &&
           std::strcmp(a->cplg, b->cplg) == 0 && a->inv == b->inv && a->var == b->var &&
           a->x10mag == b->x10mag && std::strcmp(a->trig_position, b->trig_position) == 0 &&
           a->slope == b->slope && std::strcmp(a->trig_source, b->trig_source) == 0 &&
           std::strcmp(a->trig_mode, b->trig_mode) == 0 &&
           std::strcmp(a->acq_mode, b->acq_mode) == 0;
}

// ---------------------------------------------------------------- the name in a reply

// KEPT: A reply that starts with ":" is framed by its next ":"
int source_named_in(const char *reply) {
    int colon = 1;
    while (colon < buffer_size && reply[colon] != 0 && reply[colon] != ':') {
        colon++;
    }
    if (colon >= buffer_size || reply[colon] != ':') {
        return -1;
    }
    for (int i = 0; i < bank_count; i++) {
        const char *name = instrument.sources[i].name;
        int length = int(std::strlen(name));
        int start = colon - length;
        if (start >= 0 && std::memcmp(&reply[start], name, size_t(length)) == 0 &&
            (start == 0 || reply[start - 1] == ' ')) {
            return i;
        }
    }
    return -1;
}
