// F4 Save: the CSV text, the picture, the numbering, and every way a save can fail.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cursors/cursors.h"
#include "display/display.h"
#include "files/files.h"
#include "files_fixture.h"
#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "store/store.h"
#include "test_support.h"

static std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "%.9g" of the number, in the C locale the tests run in: what a cell must read.
static std::string g9(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The first window row that shows screen row y.
static int window_row(int y) {
    int w = 0;
    while (shown_screen_pixel(w, window_start_height, screen_height) < y) {
        w++;
    }
    return w;
}

static int hex_digit(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

class save : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

// ---------------------------------------------------------------- what is written

TEST_F(save, writes_the_csv_text_and_the_picture_of_the_screen_as_it_was) {
    fetch_banks(1 << 0 | 1 << 3);  // chanel_1 and ref_2 from the instrument
    // ref_3: a reply of ten samples and the checksum 55 whose header holds a backslash and
    // a control byte.
    const std::string short_reply =
        "CU\\RV\x01 REF3:AG@@M@DH@@@@@@@@80A0C0E0FF00204060"
        "7F55;";
    std::memcpy(buffer, short_reply.c_str(), short_reply.size() + 1);
    ASSERT_EQ(decode_scope(&ref_3), 1);
    ASSERT_EQ(ref_3.sample_count, 10);
    update_graph();
    update_text();
    std::strcpy(comment, "Pump 3, start-up surge");
    show_comment();
    show_notice("No reply from oscilloscope");
    kept_state kept;
    keep_state(&kept);

    save_waveforms();

    EXPECT_STREQ(notice_shown, "Saved dsoview-001.csv .png");
    EXPECT_STREQ(last_file_name, "dsoview-001.csv");
    EXPECT_EQ(memory_file_count(), 2) << "no temporary file is left";
    EXPECT_TRUE(banks_as_kept(kept));
    EXPECT_EQ(first_changed_row(kept, 1, 40), 0);
    EXPECT_EQ(first_changed_row(kept, 42, 43), 0);
    // The picture is the screen before the save's notice: the old notice shows in it.
    const std::string picture = memory_text("dsoview-001.png");
    ASSERT_EQ(picture.size(), sizeof kept.screen);
    EXPECT_EQ(std::memcmp(picture.data(), kept.screen, sizeof kept.screen), 0);

    const std::vector<std::string> lines = lines_of(memory_text("dsoview-001.csv"));
    ASSERT_EQ(lines.size(), 7u + 512u);
    EXPECT_EQ(lines[0], "# dsoview waveforms 1");
    EXPECT_EQ(lines[1], "# saved 2026-12-22T14:03:07");
    EXPECT_EQ(lines[2], "# comment Pump 3, start-up surge");
    EXPECT_EQ(lines[3], std::string("# CH1 reply ") + chanel_1.reply);
    EXPECT_EQ(lines[4], std::string("# REF2 reply ") + ref_2.reply);
    EXPECT_EQ(lines[5], "# REF3 reply CU\\x5CRV\\x01 REF3:AG@@M@DH@@@@@@@@80A0C0E0FF002040607F55;");
    EXPECT_EQ(lines[6], "sample,CH1_s,CH1_V,REF2_s,REF2_V,REF3_s,REF3_V");
    for (int k = 0; k < 512; k++) {
        std::string row = std::to_string(k);
        for (const waveform *bank : {&chanel_1, &ref_2, &ref_3}) {
            row += ",";
            if (k < bank->sample_count) {
                row += g9(k * exact_seconds_per_division(bank) / 50) + ",";
                const char *pair = &bank->wave_data[2 * k];
                int s = 16 * hex_digit(pair[0]) + hex_digit(pair[1]);
                row += g9(exact_volts_per_division(bank) * (s - 128) / 30);
            } else {
                row += ",";  // past the last sample of a short block: empty cells
            }
        }
        ASSERT_EQ(lines[7 + size_t(k)], row) << "sample " << k;
    }
}

// The significant digits of a cell: "-0.000123400" has 4 (its trailing zeros are counted,
// so a cell that keeps any fails the limit below), "2e-05" has 1.
static int significant_digits(const std::string &cell) {
    std::string mantissa = cell.substr(0, cell.find('e'));
    std::string digits;
    for (char c : mantissa) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) {
            digits += c;
        }
    }
    bool zero_after_point = mantissa.find('.') != std::string::npos && mantissa.back() == '0';
    return int(digits.size()) + (zero_after_point ? 100 : 0);
}

TEST_F(save, writes_times_and_volts_as_the_instrument_means_them) {
    // Time bases and volts ranges across the prefixes: the index the reply carries and the
    // scale as digits x 10^exponent (0.5 uS = 5 x 10^-7).
    struct scale_case {
        int time_base;  // index 0 to 26
        int seconds_digits, seconds_exponent;
        int volts;  // index 0 to 12
        int volts_digits, volts_exponent;
    };
    const scale_case cases[] = {
        {0, 5, -8, 0, 5, -3},   // 50  nS,  5 mV
        {3, 5, -7, 2, 2, -2},   // 0.5 uS, 20 mV
        {8, 2, -5, 4, 1, -1},   // 20  uS, 0.1 V
        {11, 2, -4, 7, 1, 0},   // 0.2 mS, 1.0 V
        {16, 1, -2, 9, 5, 0},   // 10  mS, 5.0 V
        {19, 1, -1, 11, 2, 1},  // 0.1  S, 20  V
        {26, 2, 1, 12, 5, 1},   // 20   S, 50  V
    };
    // Every sample value 0 to 255 once in the first 256 samples, then again; sample 5 is
    // 214, 86 counts above the zero line.
    std::string samples;
    for (int k = 0; k < 512; k++) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", k == 5 ? 214 : (k * 7 + 3) % 256);
        samples += pair;
    }
    for (const scale_case &c : cases) {
        SCOPED_TRACE("time base " + std::to_string(c.time_base) + ", volts " +
                     std::to_string(c.volts));
        reset_for_test();
        // Settings bytes 0 to 15; an index's low bits are those of its character.
        char settings[] = "0V0TB00000000000";
        settings[1] = char('@' + c.volts);
        settings[4] = char('@' + (c.time_base & 15));
        settings[5] = char('0' + (c.time_base >> 4));
        const std::string reply = std::string("CURV CH1:") + settings + samples + "00;";
        std::memcpy(buffer, reply.c_str(), reply.size() + 1);
        ASSERT_EQ(decode_scope(&chanel_1), 1);
        save_waveforms();
        ASSERT_STREQ(notice_shown, "Saved dsoview-001.csv .png");
        const std::vector<std::string> lines = lines_of(memory_text("dsoview-001.csv"));
        ASSERT_EQ(lines.size(), 4u + 512u);
        for (int k = 0; k < 512; k++) {
            SCOPED_TRACE("sample " + std::to_string(k));
            const std::string &line = lines[4 + size_t(k)];
            size_t first = line.find(','), second = line.find(',', first + 1);
            const std::string time = line.substr(first + 1, second - first - 1);
            const std::string volts = line.substr(second + 1);
            // k x (d x 10^e) / 50 = 2kd x 10^(e - 2), a whole number of at most 4 digits
            // times a power of ten: the cell is that decimal, as few digits as it takes.
            const std::string exact_time = std::to_string(2 * k * c.seconds_digits) + "e" +
                                           std::to_string(c.seconds_exponent - 2);
            EXPECT_EQ(time, g9(std::strtod(exact_time.c_str(), nullptr)));
            int s = k == 5 ? 214 : (k * 7 + 3) % 256;
            long double exact_volts =
                (long double)(c.volts_digits * (s - 128)) / 30 * std::pow(10.0L, c.volts_exponent);
            EXPECT_NEAR(std::strtod(volts.c_str(), nullptr), double(exact_volts),
                        5e-9 * std::fabs(double(exact_volts)));
            EXPECT_LE(significant_digits(time), 9) << time;
            EXPECT_LE(significant_digits(volts), 9) << volts;
        }
        if (c.time_base == 3) {  // 0.5 uS a division: 10 ns a sample
            EXPECT_EQ(lines[4 + 1].substr(0, 8), "1,1e-08,");
            EXPECT_EQ(lines[4 + 3].substr(0, 8), "3,3e-08,");
        }
        if (c.volts == 7) {  // 1.0 V a division: sample 5 at 86 / 30 V
            EXPECT_EQ(lines[4 + 5].substr(lines[4 + 5].rfind(',') + 1), "2.86666667");
        }
    }
}

TEST_F(save, takes_the_first_number_free_for_both_files_and_overwrites_nothing) {
    struct numbering_case {
        std::vector<std::string> there;  // files in the folder before the save
        const char *saved;
    };
    const numbering_case cases[] = {
        {{}, "dsoview-001"},
        {{"dsoview-001.csv"}, "dsoview-002"},
        {{"dsoview-001.png"}, "dsoview-002"},
        {{"dsoview-001.csv", "dsoview-002.png", "dsoview-003.csv.tmp"}, "dsoview-004"},
        {{"dsoview-001.png.tmp", "dsoview-002.csv", "dsoview-002.png"}, "dsoview-003"},
    };
    for (const numbering_case &c : cases) {
        SCOPED_TRACE(c.saved);
        reset_for_test();
        fetch_banks(1);
        for (const std::string &name : c.there) {
            memory_file_put(name.c_str(), "theirs", 6);
        }
        save_waveforms();
        std::string csv = std::string(c.saved) + ".csv";
        EXPECT_EQ(std::string(notice_shown), "Saved " + csv + " .png");
        EXPECT_EQ(memory_text(csv.c_str()).substr(0, 21), "# dsoview waveforms 1");
        EXPECT_EQ(memory_text((std::string(c.saved) + ".png").c_str()).size(),
                  size_t(screen_width * screen_height));
        for (const std::string &name : c.there) {
            EXPECT_EQ(memory_text(name.c_str()), "theirs") << name;
        }
        EXPECT_EQ(memory_file_count(), int(c.there.size()) + 2);
    }
    // The next save takes the next number.
    save_waveforms();
    EXPECT_STREQ(notice_shown, "Saved dsoview-004.csv .png");
}

TEST_F(save, without_a_curve_writes_nothing) {
    fetch_banks(1);
    chanel_1.valid = 0;  // as F8 leaves it: the curve is still in the record, but erased
    kept_state kept;
    keep_state(&kept);
    save_waveforms();
    EXPECT_STREQ(notice_shown, "No curve to save");
    EXPECT_EQ(memory_files_calls, 0);
    EXPECT_EQ(first_changed_row(kept, 1, 40), 0);
    EXPECT_TRUE(banks_as_kept(kept));
}

// ---------------------------------------------------------------- a save from a plain call

// A save into a chosen folder, under a chosen name, of chosen banks: no key, no notice.
TEST_F(save, a_plain_call_saves_the_chosen_banks_into_a_folder_under_a_name) {
    fetch_banks(1 << 0 | 1 << 3);  // chanel_1 and ref_2
    show_notice("kept");
    const signed char ref_2_only[bank_count] = {0, 0, 0, 1, 0, 0};
    const signed char empty_ones[bank_count] = {0, 1, 1, 0, 1, 1};
    const std::string long_folder(file_path_size, 'd');
    struct plain_case {
        const char *folder;
        const char *base;
        const signed char *which;
        int error;
        const char *csv;  // the file written; "" when none
        const char *text;
    };
    const plain_case cases[] = {
        {"out", nullptr, ref_2_only, 0, "out/dsoview-001.csv", "Saved out/dsoview-001.csv .png"},
        {"out/", nullptr, nullptr, 0, "out/dsoview-002.csv", "Saved out/dsoview-002.csv .png"},
        {nullptr, "run 7", nullptr, 0, "run 7.csv", "Saved run 7.csv .png"},
        {"", "run 7", nullptr, EEXIST, "", "Cannot save: File exists"},
        {"", "dsoview-001", nullptr, 0, "dsoview-001.csv", "Saved dsoview-001.csv .png"},
        {"", "../up", nullptr, EINVAL, "", "Cannot save: Invalid argument"},
        {"", "..", nullptr, EINVAL, "", "Cannot save: Invalid argument"},
        {"", "", nullptr, EINVAL, "", "Cannot save: Invalid argument"},
        {"", nullptr, empty_ones, save_no_curve, "", "No curve to save"},
        {long_folder.c_str(), nullptr, nullptr, ENAMETOOLONG, "",
         "Cannot save: File name too long"},
    };
    int files_before = 0;
    for (const plain_case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string theirs = memory_text("run 7.csv");
        save_result saved;
        EXPECT_EQ(save_banks(c.folder, c.base, c.which, &saved), c.error);
        EXPECT_EQ(saved.error, c.error);
        EXPECT_STREQ(saved.csv, c.csv);
        EXPECT_STREQ(saved.text, c.text);
        EXPECT_STREQ(notice_shown, "kept");
        EXPECT_EQ(memory_file_count(), files_before + (c.error == 0 ? 2 : 0));
        files_before = memory_file_count();
        if (!theirs.empty()) {
            EXPECT_TRUE(memory_text("run 7.csv") == theirs) << "never overwritten";
        }
        if (c.error == 0) {
            EXPECT_EQ(std::string(saved.png), std::string(c.csv, std::strlen(c.csv) - 4) + ".png");
            EXPECT_EQ(memory_text(saved.png).size(), size_t(screen_width * screen_height));
            EXPECT_STREQ(last_file_name, c.csv);
            const std::string csv = memory_text(c.csv);
            EXPECT_EQ(csv.find("# CH1 reply") != std::string::npos, c.which == nullptr);
            EXPECT_NE(csv.find("# REF2 reply"), std::string::npos);
        }
    }
}

// The folder the host names: the files go there, the notice names it, the Load editor
// finds the name it offers there; a folder that cannot be made saves nothing.
TEST_F(save, goes_into_the_hosts_folder_and_names_it) {
    fetch_banks(1);
    std::strcpy(memory_folder_path, "/home/bench/Documents/dsoview/");
    std::strcpy(memory_folder_shown, "~/Documents/dsoview/");
    save_waveforms();
    EXPECT_STREQ(notice_shown, "Saved ~/Documents/dsoview/dsoview-001.csv .png");
    EXPECT_NE(memory_file_named("/home/bench/Documents/dsoview/dsoview-001.csv"), nullptr);
    EXPECT_NE(memory_file_named("/home/bench/Documents/dsoview/dsoview-001.png"), nullptr);
    EXPECT_STREQ(last_file_name, "dsoview-001.csv");

    chanel_1.valid = 0;
    type_keys({0x0D});  // F3's editor: Enter takes the name offered, looked for in the folder
    load_waveforms();
    EXPECT_STREQ(notice_shown, "Loaded ~/Documents/dsoview/dsoview-001.csv");
    EXPECT_EQ(chanel_1.valid, 1);

    memory_folder_error = EACCES;
    std::strcpy(memory_folder_shown, "~/Documents/dsoview");
    int files_before = memory_file_count();
    kept_state kept;
    keep_state(&kept);
    save_waveforms();
    EXPECT_STREQ(notice_shown, "Cannot save in ~/Documents/dsoview: Permission denied");
    EXPECT_EQ(memory_file_count(), files_before);
    EXPECT_EQ(first_changed_row(kept, 1, 40), 0);
    EXPECT_TRUE(banks_as_kept(kept));
}

// ---------------------------------------------------------------- failures

// Each operation of the save in turn fails, and every one after it: a folder that turns
// read-only, a disk that fills, a network folder that goes away. Whichever it is, the
// notice says why and nothing of the save is left; a file that was there stays. So too with
// the spectra's third file (a run's --spectrum).
TEST_F(save, a_failure_at_any_step_leaves_nothing_behind) {
    struct error_case {
        int error;
        const char *notice;
    };
    const error_case errors[] = {
        {ENOSPC, "Cannot save: No space left on device"},
        {EROFS, "Cannot save: Read-only file system"},
        {EACCES, "Cannot save: Permission denied"},
        {EIO, "Cannot save: Input/output error"},
        // Every name taken, from dsoview-001 to dsoview-9999.
        {EEXIST, "Cannot save: dsoview-001 to dsoview-9999 all exist"},
    };
    for (int files = 2; files <= 3; files++)
        for (const error_case &e : errors) {
            int steps = 0;
            for (int step = 1;; step++) {
                SCOPED_TRACE(std::string(e.notice) + ", from step " + std::to_string(step) +
                             " of " + std::to_string(files) + " files");
                reset_for_test();
                save_spectra_too(files == 3);
                fetch_banks(all_six);
                memory_file_put("dsoview-001.csv", "theirs", 6);
                kept_state kept;
                keep_state(&kept);
                memory_files_error = e.error;
                memory_files_fail_from = memory_files_calls + step;
                save_waveforms();
                if (std::strncmp(notice_shown, "Saved", 5) == 0) {
                    steps = step - 1;
                    break;
                }
                EXPECT_STREQ(notice_shown, e.notice);
                EXPECT_EQ(memory_file_count(), 1);
                EXPECT_EQ(memory_text("dsoview-001.csv"), "theirs");
                EXPECT_TRUE(banks_as_kept(kept));
                EXPECT_EQ(first_changed_row(kept, 1, 40), 0);
                EXPECT_STREQ(last_file_name, "");
                ASSERT_LT(step, 100);
            }
            // 001 found taken; 002's names reserved (create, close), the files written under
            // their temporary names (create, write, close), each renamed into place.
            EXPECT_EQ(steps, 1 + files * 2 + files * 3 + files);
            EXPECT_EQ(memory_file_count(), 1 + files);
        }
}

// The window is asked to close while the save waits for a slow disk, in any of its steps:
// the save stops after that step, takes back all it made, and the program ends; nothing is
// created, written, synced or renamed after the request. During the last step, the second
// rename, the save is whole when it is seen, and the program ends at the next wait.
static platform_files memory_side;  // the memory folder's own operations
static int close_at = 0;            // the files operation during which the close comes
static bool close_sent = false;
static int work_after_close = 0;  // operations other than undoing after the request

static void count_step(void) {
    work_after_close += close_sent;
}

static void maybe_close(void) {
    close_sent = close_sent || memory_files_calls >= close_at;
}

TEST_F(save, a_close_request_during_a_slow_save_undoes_it_and_ends_the_program) {
    int steps = 0;
    for (close_at = 1;; close_at++) {
        SCOPED_TRACE("the close comes during operation " + std::to_string(close_at));
        reset_for_test();
        fetch_banks(1 << 0 | 1 << 3);
        memory_file_put("dsoview-001.csv", "theirs", 6);
        close_sent = false;
        work_after_close = 0;
        memory_side = files;
        files.create_new = [](const char *path, int *file) {
            count_step();
            int error = memory_side.create_new(path, file);
            maybe_close();
            return error;
        };
        files.write = [](int file, const char *bytes, int count) {
            count_step();
            int error = memory_side.write(file, bytes, count);
            maybe_close();
            return error;
        };
        files.write_picture = [](int file, const unsigned char(*screen)[screen_width],
                                 const char *source) {
            count_step();
            int error = memory_side.write_picture(file, screen, source);
            maybe_close();
            return error;
        };
        files.close = [](int file) {  // the sync, but for a file removed before it
            if (memory_files[file].used) {
                count_step();
            }
            int error = memory_side.close(file);
            maybe_close();
            return error;
        };
        files.rename = [](const char *from, const char *to) {
            count_step();
            int error = memory_side.rename(from, to);
            maybe_close();
            return error;
        };
        host.close_requested = [] { return close_sent ? 1 : 0; };
        int status = run_to_end(save_waveforms);
        if (status == -1) {
            EXPECT_STREQ(notice_shown, "Saved dsoview-002.csv .png");
            EXPECT_EQ(memory_file_count(), 3);
            steps = close_at;
            break;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(work_after_close, 0);
        EXPECT_EQ(memory_file_count(), 1) << "both files or neither";
        EXPECT_EQ(memory_text("dsoview-001.csv"), "theirs");
        ASSERT_LT(close_at, 100);
    }
    EXPECT_EQ(steps, 1 + 2 * 2 + 2 * 3 + 2);
}

// ---------------------------------------------------------------- on the disk

class save_to_disk : public on_disk {};

// The picture decoded by libpng: colour indices, one byte a pixel, and the palette.
struct decoded_picture {
    int width = 0, height = 0, bit_depth = 0, colour_type = 0;
    std::vector<png_color> palette;
    std::vector<unsigned char> index;  // row by row
    std::vector<std::string> texts;    // each text chunk as "key: text"
};

static bool decode_png(const char *path, decoded_picture *out) {
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_textp texts = nullptr;
    int text_count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < text_count; i++) {
        out->texts.push_back(std::string(texts[i].key) + ": " + texts[i].text);
    }
    out->width = int(png_get_image_width(png, info));
    out->height = int(png_get_image_height(png, info));
    out->bit_depth = png_get_bit_depth(png, info);
    out->colour_type = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    out->palette.assign(colours, colours + count);
    png_set_packing(png);  // one byte a pixel
    png_read_update_info(png, info);
    out->index.resize(size_t(out->width) * size_t(out->height));
    for (int y = 0; y < out->height; y++) {
        png_read_row(png, &out->index[size_t(y) * size_t(out->width)], nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

TEST_F(save_to_disk, the_picture_is_the_window_at_its_start_size_in_the_16_colours) {
    fetch_banks(all_six);
    std::strcpy(comment, "Bench 4");
    show_comment();
    kept_state kept;
    keep_state(&kept);
    save_waveforms();
    ASSERT_STREQ(notice_shown, "Saved dsoview-001.csv .png");
    EXPECT_EQ(folder.listing(), "dsoview-001.csv dsoview-001.png");

    decoded_picture p;
    ASSERT_TRUE(decode_png("dsoview-001.png", &p));
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 960);
    EXPECT_EQ(p.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(p.bit_depth, 4);
    ASSERT_EQ(p.palette.size(), 16u);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(p.palette[size_t(i)].red, palette_rgb[i][0]) << i;
        EXPECT_EQ(p.palette[size_t(i)].green, palette_rgb[i][1]) << i;
        EXPECT_EQ(p.palette[size_t(i)].blue, palette_rgb[i][2]) << i;
    }
    auto at = [&](int x, int y) { return p.index[size_t(y) * 1280 + size_t(x)]; };
    // Points the eye checks: a graticule corner (screen 77, 9), a point of the channel 1
    // trace, a lit dot of the comment on row 40.
    EXPECT_EQ(at(154, 25), 7) << "graticule corner, shown at window (154..155, 24..26)";
    int trace_x = -1, trace_y = -1;
    for (int x = graph_left + 1; x <= graph_right && trace_x < 0; x++) {
        for (int y = 0; y <= graph_bottom && trace_x < 0; y++) {
            if (kept.screen[y][x] == 3) {
                trace_x = x, trace_y = y;
            }
        }
    }
    ASSERT_GE(trace_x, 0);
    EXPECT_EQ(at(2 * trace_x, window_row(trace_y)), 3) << "a point of channel 1's trace";
    int comment_x = -1, comment_y = -1;
    for (int y = 39 * 8; y < 40 * 8 && comment_x < 0; y++) {
        for (int x = 0; x < 8 * 7 && comment_x < 0; x++) {
            if (kept.screen[y][x] == comment_colour) {
                comment_x = x, comment_y = y;
            }
        }
    }
    ASSERT_GE(comment_x, 0);
    EXPECT_EQ(at(2 * comment_x + 1, window_row(comment_y)), comment_colour);
    // And every other pixel: the screen pixel the presenter shows there.
    int wrong = 0;
    for (int y = 0; y < 960; y++) {
        for (int x = 0; x < 1280; x++) {
            wrong += at(x, y) !=
                     kept.screen[shown_screen_pixel(y, 960, 350)][shown_screen_pixel(x, 1280, 640)];
        }
    }
    EXPECT_EQ(wrong, 0);

    // The CSV on the disk is the text the memory folder gets, but for the time of the save.
    std::string on_disk = disk_text("dsoview-001.csv");
    // Line 2: "# saved YYYY-MM-DDThh:mm:ss", digits where the pattern has 9.
    const std::string pattern = "# saved 9999-99-99T99:99:99\n";
    const size_t line_2 = on_disk.find('\n') + 1;
    ASSERT_GE(on_disk.size(), line_2 + pattern.size());
    for (size_t i = 0; i < pattern.size(); i++) {
        char c = on_disk[line_2 + i];
        ASSERT_TRUE(pattern[i] == '9' ? c >= '0' && c <= '9' : c == pattern[i])
            << on_disk.substr(line_2, pattern.size());
    }
    reset_for_test();
    fetch_banks(all_six);
    std::strcpy(comment, "Bench 4");
    save_waveforms();
    std::string in_memory = memory_text("dsoview-001.csv");
    on_disk.replace(line_2, pattern.size(), "# saved 2026-12-22T14:03:07\n");
    EXPECT_EQ(on_disk, in_memory);
}

// The demo's files say that its instrument is simulated, each in its own way: a line of the
// CSV and of the spectra's file that names no bank (so that the file still loads), a text of
// the picture; a real instrument's say nothing of the kind.
TEST_F(save_to_disk, the_files_of_the_simulated_instrument_say_so) {
    for (int simulated : {1, 0}) {
        SCOPED_TRACE(simulated);
        reset_for_test();
        use_posix_files();
        serial.simulated = simulated;
        save_spectra_too(true);
        fetch_banks(1 << 1);
        save_waveforms();
        save_spectra_too(false);
        const std::string name = simulated ? "dsoview-001" : "dsoview-002";
        ASSERT_EQ(std::string(notice_shown).substr(0, 26), "Saved " + name + ".csv .png");
        const std::vector<std::string> spectra =
            lines_of(disk_text((name + "-spectrum.csv").c_str()));
        ASSERT_GE(spectra.size(), 4u);
        EXPECT_EQ(spectra[2] == "# simulated oscilloscope", simulated == 1) << spectra[2];
        EXPECT_EQ(spectra[2 + simulated], "CH2_Hz,CH2_dBV");
        const std::vector<std::string> lines = lines_of(disk_text((name + ".csv").c_str()));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2] == "# simulated oscilloscope", simulated == 1) << lines[2];
        EXPECT_EQ(lines[2 + simulated].substr(0, 12), "# CH2 reply ");
        decoded_picture p;
        ASSERT_TRUE(decode_png((name + ".png").c_str(), &p));
        EXPECT_EQ(p.texts, simulated ? std::vector<std::string>{"Source: dsoview demo, simulated "
                                                                "oscilloscope"}
                                     : std::vector<std::string>{});
        reset_for_test();
        use_posix_files();
        load_result loaded;
        EXPECT_EQ(load_file((name + ".csv").c_str(), &loaded), 1) << loaded.text;
        EXPECT_EQ(loaded.banks, bank_bit(1));
    }
}

// Saves six fetched banks from a fresh start-up inside dir, where the save must be refused
// with notice: no bank changes, and dir holds only listing afterwards.  Back in home then.
static void save_refused_in(const std::string &dir, const char *notice, const char *listing,
                            const std::string &home) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    reset_for_test();
    use_posix_files();
    fetch_banks(all_six);
    kept_state kept;
    keep_state(&kept);
    save_waveforms();
    EXPECT_STREQ(notice_shown, notice);
    EXPECT_TRUE(banks_as_kept(kept));
    disk_folder in_dir{dir, ""};
    EXPECT_EQ(in_dir.listing(), listing);
    ASSERT_EQ(chdir(home.c_str()), 0);
}

// A folder nobody may write to: as a user, one without write permission (root ignores it);
// where mounts are allowed, a read-only file system.
TEST_F(save_to_disk, into_a_read_only_folder_says_why_and_leaves_nothing) {
    struct read_only_case {
        const char *what;
        const char *notice;
    };
    const read_only_case cases[] = {
        {"no write permission", "Cannot save: Permission denied"},
        {"read-only file system", "Cannot save: Read-only file system"},
    };
    int ran = 0;
    for (const read_only_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = folder.path + "/ro";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        bool mounted = false;
        if (c.notice == cases[0].notice) {
            if (geteuid() == 0) {
                rmdir(dir.c_str());
                continue;  // root writes in any folder
            }
            chmod(dir.c_str(), 0555);
        } else {
            mounted = mount_private_tmpfs(dir.c_str(), "size=64k", MS_RDONLY);
            if (!mounted) {
                rmdir(dir.c_str());
                continue;
            }
        }
        ASSERT_NO_FATAL_FAILURE(save_refused_in(dir, c.notice, "", folder.path));
        if (mounted) {
            unmount_private(dir.c_str());
        }
        chmod(dir.c_str(), 0755);
        rmdir(dir.c_str());
        ran++;
    }
    if (ran == 0) {
        GTEST_SKIP() << "running as root where no file system can be mounted";
    }
}

// A small tmpfs: too small for the CSV text, or with room for the CSV but not the picture.
TEST_F(save_to_disk, onto_a_full_file_system_says_why_and_leaves_nothing) {
    // The CSV of these six banks, as long on the disk as in the memory folder.
    fetch_banks(all_six);
    save_waveforms();
    const int csv_pages = int(memory_text("dsoview-001.csv").size() + 4095) / 4096;

    for (bool room_for_the_csv : {false, true}) {
        SCOPED_TRACE(room_for_the_csv ? "room for the CSV only" : "no room for the CSV");
        std::string dir = folder.path + "/small";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        if (!mount_private_tmpfs(dir.c_str(), "size=256k", 0)) {
            rmdir(dir.c_str());
            GTEST_SKIP() << "no tmpfs can be mounted here (needs root or user namespaces)";
        }
        // Fill it up, then free exactly the pages the CSV text takes, or all but one of them.
        int pages_freed = room_for_the_csv ? csv_pages : csv_pages - 1;
        ASSERT_NO_FATAL_FAILURE(fill_leaving_pages(dir, pages_freed));

        ASSERT_NO_FATAL_FAILURE(
            save_refused_in(dir, "Cannot save: No space left on device", "filler", folder.path));
        unmount_private(dir.c_str());
        rmdir(dir.c_str());
    }
}

// ---------------------------------------------------------------- read by others

// Python's csv module reads the file: the header, 512 rows of as many cells, "." decimals
// (also when saved under a German locale), and values that the cursor readout prints alike.
TEST_F(save_to_disk, python_reads_the_csv_and_its_values_are_the_readouts) {
    fetch_banks(all_six);
    std::string locale_dir = folder.path + ".locale";
    mkdir(locale_dir.c_str(), 0755);
    bool german = use_german_locale(locale_dir);
    save_waveforms();
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::system(("rm -rf '" + locale_dir + "'").c_str());
    ASSERT_STREQ(notice_shown, "Saved dsoview-001.csv .png");

    // Samples the readout takes with cursor_1 at 0 and cursor_2 at 250: 3 and 253; the
    // time between them is that of sample 250.
    std::string asked;
    for (const char *bank : {"CH1", "CH2", "REF1", "REF2", "REF3", "REF4"}) {
        asked += std::string(" 3:") + bank + "_V 253:" + bank + "_V 250:" + bank + "_s";
    }
    std::istringstream out(
        output_of(DSOVIEW_PYTHON " '" READ_CSV_SCRIPT "' dsoview-001.csv" + asked));
    std::vector<std::string> got;
    for (std::string line; std::getline(out, line);) {
        got.push_back(line);
    }
    ASSERT_EQ(got.size(), 4u + 18u) << "python3 ran the script";
    EXPECT_EQ(got[0], "8");  // format, time, six replies
    EXPECT_EQ(got[1],
              "sample|CH1_s|CH1_V|CH2_s|CH2_V|REF1_s|REF1_V|REF2_s|REF2_V|REF3_s|REF3_V|REF4_s|"
              "REF4_V");
    EXPECT_EQ(got[2], "512");
    EXPECT_EQ(got[3], "cells ok");

    cursor_1.position = 0;
    cursor_2.position = 250;
    update_cursors();
    for (int i = 0; i < bank_count; i++) {
        SCOPED_TRACE(bank_table[i].file_name);
        // The readout's number to its two decimals: "100.00m" is 0.1 within 5e-6. Its
        // single-precision arithmetic may take another prefix than the file's exact value
        // (0.099999994 s reads "100.00m", 0.1 s "  0.10 "); the value is the same.
        auto agrees = [](const std::string &cell, const std::string &shown) {
            static const std::string prefixes = " munp";
            double unit = std::pow(1000.0, -double(prefixes.find(shown.back())));
            double value = std::strtod(cell.c_str(), nullptr);
            double read = std::strtod(shown.c_str(), nullptr) * unit;
            return std::fabs(value - read) <= 0.005 * unit * (1 + 1e-6);
        };
        short row = short(first_settings_row + i);
        EXPECT_PRED2(agrees, got[4 + 3 * size_t(i)], screen_text(row, 40, 46)) << "cursor_1";
        EXPECT_PRED2(agrees, got[5 + 3 * size_t(i)], screen_text(row, 50, 56)) << "cursor_2";
        EXPECT_PRED2(agrees, got[6 + 3 * size_t(i)], screen_text(row, 30, 36)) << "time";
        // The cell holds the exact value, not only the readout's two decimals.
        const char *pair = &banks[i]->wave_data[2 * 253];
        int s = 16 * hex_digit(pair[0]) + hex_digit(pair[1]);
        double exact = exact_volts_per_division(banks[i]) * (s - 128) / 30;
        EXPECT_NEAR(std::strtod(got[5 + 3 * size_t(i)].c_str(), nullptr), exact,
                    5e-9 * std::fabs(exact));
    }
    if (!german) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale here: the file was saved in the C locale";
    }
}
