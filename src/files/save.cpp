// save.cpp - F4 Save: the curves as a CSV file and the screen as a picture, side by side.
//
// dsoview-NNN.csv, for a spreadsheet, Python's csv module or numpy.loadtxt:
//
//   # dsoview waveforms 1                  format and version: 2 when a bank saved holds
//                                          an average, else 1
//   # saved 2026-12-22T14:03:07            local time of the save
//   # simulated oscilloscope               only from dsoview-demo (a line naming no bank)
//   # comment Pump 3 at 5 °C               only when a comment is set, in UTF-8
//   # CH1 reply CURV CH1:...;              each bank with a curve, in bank order: its reply
//   # CH1 average 16                       as received, through its ";" (an average's: its
//   # REF2 reply CURV REF2:...;            last curve's); in version 2 an average's count
//   sample,CH1_s,CH1_V,REF2_s,REF2_V       the header row
//   0,0,-0.0333333333,0,1.53333333         512 rows, samples 0 to 511
//   1,0.0002,0,2e-05,1.5
//   ...
//
// <bank>_s is the time of sample k from the left end of the trace, k x seconds per
// division / 50, and <bank>_V its volts, volts per division x (sample - 128) / 30: the
// cursor readout's scale, worked out in double precision from the scale's exact decimal
// values (exact_seconds_per_division, exact_volts_per_division), so that 0.2 mS a division
// gives 0.0002 and not the float's 0.000200000009. The numbers are plain decimals with "."
// in any locale, at most 9 significant digits, trailing zeros dropped. A bank whose block
// ended before 512 samples has empty cells after its last one.  An average's volts are its
// mean's, from each sample's whole sum: to 9 significant digits they give the sum back
// exactly (round(code x N)), which is how F3 loads an average.
// In a reply, a byte outside " " to "~", and the "\" that would make the text ambiguous,
// is written \xHH.
//
// dsoview-NNN.png is the screen as the window shows it at its start size, 1280 x 960,
// made by the platform. It is taken before the save's notice, so row 41 shows what it
// showed when F4 was pressed.
//
// A run's --spectrum adds a third file, dsoview-NNN-spectrum.csv, the flat-top spectra of
// the same banks (spectrum_file.cpp), reserved, written and renamed with the other two.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "instrument/instrument.h"
#include "platform/platform.h"
#include "store/store.h"

// ---------------------------------------------------------------- the CSV text

// The longest text: the header lines (the comment's characters up to 3 bytes each in
// UTF-8), each reply escaped in full, and 512 rows of twelve numbers of at most 15
// characters ("-1.23456789e-05"), each after its comma.
static constexpr int longest_number = 15;
static constexpr int csv_text_size =
    22 + 8 + local_time_size + 10 + 3 * comment_length_max + 1 +
    bank_count * (2 + 4 + 7 + 4 * (buffer_size - 1) + 1) + bank_count * 20 + 6 + bank_count * 14 +
    1 + trace_samples * (3 + 2 * bank_count * (1 + longest_number) + 1);

static char csv_text[csv_text_size];
static int csv_length = 0;

// The spectra's text, when a save writes them too: the header lines and 257 rows of twelve
// numbers at most.
static constexpr int spectrum_text_size =
    96 + bank_count * 17 + (trace_samples / 2 + 1) * (2 * bank_count * (1 + longest_number) + 1);
static char spectrum_text[spectrum_text_size];
static int spectrum_length = 0;
static bool spectra_too = false;  // save_spectra_too

// What the picture of a save says of its source when the instrument is the simulated one.
static const char simulated_picture_source[] = "dsoview demo, simulated oscilloscope";

// The banks this save writes: those chosen that hold a curve.
static bool saved_bank[bank_count];

static void put_text(const char *text) {
    int n = int(std::strlen(text));
    if (n > csv_text_size - csv_length) {
        n = csv_text_size - csv_length;  // cannot happen: csv_text_size is the longest text
    }
    std::memcpy(csv_text + csv_length, text, size_t(n));
    csv_length += n;
}

static void put_char(char c) {
    if (csv_length < csv_text_size) {
        csv_text[csv_length++] = c;
    }
}

// As "%.9g" in the C locale, whatever locale the program runs in.
static void put_number(double value) {
    char *end = csv_text + csv_text_size;
    std::to_chars_result r =
        std::to_chars(csv_text + csv_length, end, value, std::chars_format::general, 9);
    if (r.ec == std::errc()) {
        csv_length = int(r.ptr - csv_text);
    }
}

static void put_int(int value) {
    std::to_chars_result r = std::to_chars(csv_text + csv_length, csv_text + csv_text_size, value);
    if (r.ec == std::errc()) {
        csv_length = int(r.ptr - csv_text);
    }
}

// A reply as received, one line: printable bytes as they are, the rest as \xHH.
// DESIGN: F4 saves the curves and the screen; nothing is overwritten, nothing half-written stays
static void put_reply(const char *reply) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char *c = reply; *c != 0; c++) {
        unsigned char b = (unsigned char)*c;
        if (b >= 0x20 && b <= 0x7E && b != '\\') {
            put_char(char(b));
        } else {
            put_text("\\x");
            put_char(hex[b >> 4]);
            put_char(hex[b & 0x0F]);
        }
    }
}

// The comment, a text of screen characters, in UTF-8 as every other program reads text.
// DESIGN: One comment for the whole screen, on row 40
static void put_comment(const char *text) {
    for (const char *c = text; *c != 0; c++) {
        unsigned code_point = code_point_of((unsigned char)*c);
        char bytes[4];
        int n = write_utf8(code_point != 0 ? code_point : '?', bytes);
        for (int i = 0; i < n; i++) {
            put_char(bytes[i]);
        }
    }
}

// DESIGN: A saved file's numbers are the exact decimals; the readout keeps its floats
static void format_csv(void) {
    csv_length = 0;
    char now[local_time_size];
    files.local_time(now);
    // A plain save stays version 1, so that every earlier reader still reads it.
    // DESIGN: A waveform file keeps an average's mean, and says so in version 2
    bool averages = false;
    for (int i = 0; i < bank_count; i++) {
        averages = averages || (saved_bank[i] && banks[i]->average_count >= 2);
    }
    put_text(averages ? "# dsoview waveforms 2\n# saved " : "# dsoview waveforms 1\n# saved ");
    put_text(now);
    put_char('\n');
    if (serial.simulated) {
        put_text("# simulated oscilloscope\n");  // names no bank: every Load passes over it
    }
    if (comment[0] != 0) {
        put_text("# comment ");
        put_comment(comment);
        put_char('\n');
    }
    for (int i = 0; i < bank_count; i++) {
        if (saved_bank[i]) {
            put_text("# ");
            put_text(bank_table[i].file_name);
            put_text(" reply ");
            put_reply(banks[i]->reply);
            put_char('\n');
            if (banks[i]->average_count >= 2) {
                put_text("# ");
                put_text(bank_table[i].file_name);
                put_text(" average ");
                put_int(banks[i]->average_count);
                put_char('\n');
            }
        }
    }

    put_text("sample");
    for (int i = 0; i < bank_count; i++) {
        if (saved_bank[i]) {
            put_char(',');
            put_text(bank_table[i].file_name);
            put_text("_s,");
            put_text(bank_table[i].file_name);
            put_text("_V");
        }
    }
    put_char('\n');
    for (int k = 0; k < trace_samples; k++) {
        put_int(k);
        for (int i = 0; i < bank_count; i++) {
            const waveform *bank = banks[i];
            if (!saved_bank[i]) {
                continue;
            }
            put_char(',');
            if (k < bank->sample_count) {
                put_number(k * exact_seconds_per_division(bank) / samples_per_division);
            }
            put_char(',');
            if (k < bank->sample_count) {
                const double code = sample_code(bank, k);
                put_number(exact_volts_per_division(bank) * (code - zero_line) /
                           counts_per_division);
            }
        }
        put_char('\n');
    }
}

// The texts of the files a save writes: the CSV, and the spectra when asked for.
static void format_texts(void) {
    format_csv();
    spectrum_length =
        spectra_too ? format_spectrum_csv(saved_bank, spectrum_text, spectrum_text_size) : 0;
}

// ---------------------------------------------------------------- the files

// The names of one save: the two files (three with the spectra) and the temporary names
// they are written under.
struct save_names {
    char csv[file_path_size];
    char png[file_path_size];
    char spectrum[file_path_size];
    char csv_part[file_path_size + 4];
    char png_part[file_path_size + 4];
    char spectrum_part[file_path_size + 4];
};

static save_names names;

// The name the last create found taken (EEXIST), for the notice that names it.
static char taken_name[file_path_size];

// files.create_new of path, the name noted when it is taken.
static int create_new(const char *path, int *file) {
    int error = files.create_new(path, file);
    if (error == EEXIST) {
        std::snprintf(taken_name, sizeof taken_name, "%s", path);
    }
    return error;
}

// Sets names for base in folder; ENAMETOOLONG when a path does not fit, else 0.
static int name_files(const char *folder, const char *base) {
    const char *slash = folder[0] != 0 && folder[std::strlen(folder) - 1] != '/' ? "/" : "";
    int n = std::snprintf(names.csv, sizeof names.csv, "%s%s%s.csv", folder, slash, base);
    if (n < 0 || n >= int(sizeof names.csv)) {
        return ENAMETOOLONG;
    }
    n = std::snprintf(names.spectrum, sizeof names.spectrum, "%s%s%s-spectrum.csv", folder, slash,
                      base);
    if (spectra_too && (n < 0 || n >= int(sizeof names.spectrum))) {
        return ENAMETOOLONG;
    }
    std::snprintf(names.png, sizeof names.png, "%s%s%s.png", folder, slash, base);
    std::snprintf(names.csv_part, sizeof names.csv_part, "%s.tmp", names.csv);
    std::snprintf(names.png_part, sizeof names.png_part, "%s.tmp", names.png);
    std::snprintf(names.spectrum_part, sizeof names.spectrum_part, "%s.tmp", names.spectrum);
    return 0;
}

// A save on a slow disk takes seconds, most of them in its syncs: before each of its steps
// the window's events are looked at (the window is shown again, keys are queued), so that
// a close request is acted on after the step in progress, not after the whole save. A
// request that comes during the last rename finds the save whole; the next wait for a key
// ends the program.
// DESIGN: F4 saves the curves and the screen; nothing is overwritten, nothing half-written stays
// DESIGN: Closing the window ends dsoview with status 0, from anywhere
static int close_requested(void) {
    return host.close_requested() ? save_window_closed : 0;
}

// Closes the new file path, made durable; when the window is closing, removes it first and
// closes it without waiting for the disk. The file is gone when this fails.
static int close_new(const char *path, int file) {
    int error = close_requested();
    if (error != 0) {
        files.remove(path);
        files.close(file);
        return error;
    }
    error = files.close(file);
    if (error != 0) {
        files.remove(path);
    }
    return error;
}

// Creates path, new, and closes it again: the name is then this save's, and no other save
// or program that creates with O_EXCL can take it.
// DESIGN: F4 saves the curves and the screen; nothing is overwritten, nothing half-written stays
static int reserve(const char *path) {
    int file = -1;
    int error = close_requested();
    if (error == 0) {
        error = create_new(path, &file);
    }
    if (error != 0) {
        return error;
    }
    return close_new(path, file);
}

// Writes text (length bytes), or the screen's picture when text is null, into the new file
// path; a file that could not be written whole is removed. *made tells whether path was
// created (and is ours).
// DESIGN: F4 saves the curves and the screen; nothing is overwritten, nothing half-written stays
static int write_new(const char *path, const char *text, int length, bool *made) {
    int file = -1;
    int error = close_requested();
    if (error == 0) {
        error = create_new(path, &file);
    }
    *made = error == 0;
    if (error != 0) {
        return error;
    }
    error = close_requested();
    if (error == 0) {
        error = text == nullptr
                    ? files.write_picture(file, framebuffer,
                                          serial.simulated ? simulated_picture_source : nullptr)
                    : files.write(file, text, length);
    }
    if (error != 0) {
        files.remove(path);  // first: a removed file is closed without a sync
        files.close(file);
    } else {
        error = close_new(path, file);
    }
    *made = error == 0;
    return error;
}

// Saves under number: reserves both names, writes each file under its temporary name and
// renames it onto its reserved one, so that either name only ever holds nothing or the
// whole file. 0 saved; EEXIST when a name of the number is taken, nothing of this save
// left; save_window_closed when the window is closing, any other error number when the
// save failed, nothing of it left either.
// DESIGN: F4 saves the curves and the screen; nothing is overwritten, nothing half-written stays
static int save_as(const save_names &n) {
    int error = reserve(n.csv);
    if (error != 0) {
        return error;
    }
    error = reserve(n.png);
    if (error != 0) {
        files.remove(n.csv);
        return error;
    }
    if (spectra_too) {
        error = reserve(n.spectrum);
        if (error != 0) {
            files.remove(n.png);
            files.remove(n.csv);
            return error;
        }
    }
    bool csv_part = false, png_part = false, spectrum_part = false;
    error = write_new(n.csv_part, csv_text, csv_length, &csv_part);
    if (error == 0) {
        error = write_new(n.png_part, nullptr, 0, &png_part);
    }
    if (error == 0 && spectra_too) {
        error = write_new(n.spectrum_part, spectrum_text, spectrum_length, &spectrum_part);
    }
    if (error == 0) {
        error = close_requested();  // every file written and synced: the renames are left
    }
    if (error == 0) {
        error = files.rename(n.csv_part, n.csv);
        if (error == 0) {
            csv_part = false;  // the whole file now stands under its own name
            error = close_requested();
        }
        if (error == 0 && spectra_too) {
            error = files.rename(n.spectrum_part, n.spectrum);
            if (error == 0) {
                spectrum_part = false;
                error = close_requested();
            }
        }
        if (error == 0) {
            error = files.rename(n.png_part, n.png);
            if (error == 0) {
                return 0;
            }
        }
    }
    // Only what this save made is removed: a temporary name that was taken is left alone.
    if (csv_part) {
        files.remove(n.csv_part);
    }
    if (png_part) {
        files.remove(n.png_part);
    }
    if (spectrum_part) {
        files.remove(n.spectrum_part);
    }
    if (spectra_too) {
        files.remove(n.spectrum);
    }
    files.remove(n.png);
    files.remove(n.csv);
    return error;
}

void save_spectra_too(bool on) {
    spectra_too = on;
}

// A base name names a file in the folder and nothing else: not empty, no "/", not "." or "..".
static bool plain_name(const char *base) {
    return base[0] != 0 && std::strchr(base, '/') == nullptr && std::strcmp(base, ".") != 0 &&
           std::strcmp(base, "..") != 0;
}

// Ends a save: its error, and the notice that says it. numbered: the save tried every
// number, so EEXIST means that all of them are taken.
static int save_ended(save_result *destin, int error, bool numbered) {
    destin->error = error;
    if (error == EEXIST) {
        std::snprintf(destin->taken, sizeof destin->taken, "%s", taken_name);
    }
    if (error == 0) {
        std::snprintf(destin->csv, sizeof destin->csv, "%s", names.csv);
        std::snprintf(destin->png, sizeof destin->png, "%s", names.png);
        std::snprintf(destin->spectrum, sizeof destin->spectrum, "%s",
                      spectra_too ? names.spectrum : "");
        // A path too long for the row is cut at the row's end, as every notice is.
        const char *const parts[] = {"Saved ", names.csv, " .png"};
        int n = 0;
        for (const char *part : parts) {
            for (const char *c = part; *c != 0 && n < notice_width; c++) {
                destin->text[n++] = *c;
            }
        }
        destin->text[n] = 0;
        if (std::strlen(names.csv) <= size_t(file_name_length_max)) {
            std::memcpy(last_file_name, names.csv, std::strlen(names.csv) + 1);
        }
    } else if (error == save_no_curve) {
        std::snprintf(destin->text, sizeof destin->text, "No curve to save");
    } else if (error == save_window_closed) {
        std::snprintf(destin->text, sizeof destin->text, "Not saved: the window is closing");
    } else if (error == EEXIST && numbered) {
        std::snprintf(destin->text, sizeof destin->text,
                      "Cannot save: dsoview-001 to dsoview-%03d all exist", save_number_max);
    } else {
        std::snprintf(destin->text, sizeof destin->text, "Cannot save: %s", std::strerror(error));
    }
    return error;
}

// DESIGN: F4 saves the curves and the screen; nothing is overwritten, nothing half-written stays
int save_banks(const char *folder, const char *base_name, const signed char *which,
               save_result *destin) {
    destin->csv[0] = destin->png[0] = destin->spectrum[0] = destin->taken[0] = 0;
    taken_name[0] = 0;
    bool any = false;
    for (int i = 0; i < bank_count; i++) {
        saved_bank[i] = banks[i]->valid == 1 && (which == nullptr || which[i] != 0);
        any = any || saved_bank[i];
    }
    if (!any) {
        return save_ended(destin, save_no_curve, false);
    }
    if (folder == nullptr) {
        folder = "";
    }
    if (base_name != nullptr) {
        if (!plain_name(base_name)) {
            return save_ended(destin, EINVAL, false);
        }
        int error = name_files(folder, base_name);
        if (error == 0) {
            format_texts();
            error = save_as(names);
        }
        return save_ended(destin, error, false);
    }
    format_texts();
    // The first number free for both files; one taken meanwhile is passed over.
    int error = EEXIST;
    for (int number = 1; number <= save_number_max && error == EEXIST; number++) {
        char base[16];
        std::snprintf(base, sizeof base, "dsoview-%03d", number);
        error = name_files(folder, base);
        if (error == 0) {
            error = save_as(names);
        }
    }
    return save_ended(destin, error, true);
}

// DESIGN: Saves go into the current folder, or the documents folder from a desktop start
void save_waveforms(void) {
    bool any = false;
    for (const waveform *bank : banks) {
        any = any || bank->valid == 1;
    }
    if (!any) {
        show_notice("No curve to save");  // and no folder made for nothing
        return;
    }
    // The folder is made now, when it is first needed; one that cannot be is named.
    static char folder[host_path_size], shown[host_path_size];
    static long_notice notice;
    clear_long_notice(&notice);
    int error = files.folder(folder, shown);
    if (error != 0) {
        add_to_long_notice(&notice, "Cannot save in ", 0);
        add_to_long_notice(&notice, shown, 1);
        add_to_long_notice(&notice, ": ", 0);
        add_to_long_notice(&notice, std::strerror(error), 0);
        show_long_notice(&notice);
        return;
    }
    static save_result saved;
    error = save_banks(folder, nullptr, nullptr, &saved);
    if (error == save_window_closed) {
        host.end_program(0);  // nothing of the save is left: both files or neither
        return;
    }
    if (error != 0) {
        show_notice(saved.text);
        return;
    }
    // The notice names the folder when it is not the current one, and F3 offers the name
    // alone: the Load editor looks for it in the folder.
    const char *name = saved.csv + std::strlen(folder);
    static char named[host_path_size + 32];
    std::snprintf(named, sizeof named, "%s%s", shown, name);
    add_to_long_notice(&notice, "Saved ", 0);
    add_to_long_notice(&notice, named, 1);
    add_to_long_notice(&notice, " .png", 0);
    show_long_notice(&notice);
    std::snprintf(last_file_name, sizeof last_file_name, "%s", name);
}
