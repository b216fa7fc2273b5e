// spectrum_file.cpp - NAME-spectrum.csv, which a run's --spectrum saves beside NAME.csv: the
// flat-top amplitude spectrum of each bank the save writes, over its whole record.
//
//   # dsoview spectrum 1                   format and version
//   # window flat-top                      the window the spectra are taken through
//   # simulated oscilloscope               only from dsoview-demo
//   CH1_Hz,CH1_dBV,REF1_Hz,REF1_dBV        a frequency and a level column per bank
//   0,-52.8796108,0,-63.2187119            one row per bin, 0 Hz first
//   9.765625,-49.3092418,1.953125,-61.0081
//   ...
//
// Bin k of a spectrum of n samples lies at k / n of the sample rate (50 samples a division
// over the bank's exact time base), its level in dBV (volts rms on the bank's exact scale,
// measure/'s bank_spectrum): a bin of 0 V is -400. A bank of fewer bins than another has
// empty cells after its last; a time base or volts row not known leaves its column empty.
// The numbers are written as the log writes them: "." for the point in any locale, at most
// 9 significant digits.

#include <charconv>
#include <cstring>

#include "files/files.h"
#include "instrument/instrument.h"
#include "measure/measure.h"
#include "platform/platform.h"
#include "store/store.h"

constexpr int most_bins = trace_samples / 2 + 1;

// The text being written and its length.
static struct {
    char *text;
    int size;
    int length;
} out;

static void put_text(const char *text) {
    for (const char *c = text; *c != 0 && out.length < out.size; c++) {
        out.text[out.length++] = *c;
    }
}

static void put_number(double value) {
    std::to_chars_result r = std::to_chars(out.text + out.length, out.text + out.size, value,
                                           std::chars_format::general, 9);
    if (r.ec == std::errc()) {
        out.length = int(r.ptr - out.text);
    }
}

int format_spectrum_csv(const bool *saved, char *destin, int size) {
    out = {destin, size, 0};
    static double levels[bank_count][most_bins];
    int bins[bank_count] = {};
    double hz_per_bin[bank_count] = {};
    int rows = 0;
    put_text("# dsoview spectrum 1\n# window flat-top\n");
    if (serial.simulated) {
        put_text("# simulated oscilloscope\n");  // the demo's spectra pass for no measurement
    }
    const char *comma = "";
    for (int i = 0; i < bank_count; i++) {
        if (!saved[i]) {
            continue;
        }
        const waveform *bank = banks[i];
        const int n = curve_samples(bank);
        bins[i] = bank_spectrum(bank, 0, n, window_flat_top, levels[i]);
        const double seconds_per_division = exact_seconds_per_division(bank);
        if (n > 0 && seconds_per_division > 0) {
            hz_per_bin[i] = samples_per_division / (n * seconds_per_division);
        }
        rows = bins[i] > rows ? bins[i] : rows;
        put_text(comma);
        put_text(bank_table[i].file_name);
        put_text("_Hz,");
        put_text(bank_table[i].file_name);
        put_text("_dBV");
        comma = ",";
    }
    put_text("\n");
    for (int k = 0; k < rows; k++) {
        comma = "";
        for (int i = 0; i < bank_count; i++) {
            if (!saved[i]) {
                continue;
            }
            put_text(comma);
            comma = ",";
            if (k < bins[i] && exact_seconds_per_division(banks[i]) > 0) {
                put_number(k * hz_per_bin[i]);
            }
            put_text(",");
            if (k < bins[i] && exact_volts_per_division(banks[i]) > 0) {
                put_number(levels[i][k]);
            }
        }
        put_text("\n");
    }
    return out.length;
}
