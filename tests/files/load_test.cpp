// F3 Load: a saved file brings every bank back as it was; a bad file changes nothing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files.h"
#include "files_fixture.h"
#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "shell/shell.h"
#include "store/store.h"
#include "test_support.h"

class load : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

static void put_file(const char *name, const std::string &text) {
    memory_file_put(name, text.data(), int(text.size()));
}

static std::string reply_line(const char *bank, const char *query) {
    return std::string("# ") + bank + " reply " + instrument_reply(query) + "\n";
}

static const std::string version_line = "# dsoview waveforms 1\n";

// The header row for the banks (bank order, by file name) the file holds.
static std::string header_row(std::initializer_list<const char *> names) {
    std::string row = "sample";
    for (const char *name : names) {
        row += std::string(",") + name + "_s," + name + "_V";
    }
    return row + "\n";
}

// ---------------------------------------------------------------- round trip

class load_from_disk : public on_disk {};

// Six curves fetched, saved, all erased, loaded: every bank byte for byte as it was, and the
// graph, the settings lines and the comment row pixel for pixel; then once more into a
// freshly started viewer, as a file named at start-up is.
TEST_F(load_from_disk, a_saved_file_brings_back_every_bank_and_the_screen) {
    fetch_banks(all_six);
    std::strcpy(comment, "Round trip");
    show_comment();
    kept_state kept;
    keep_state(&kept);

    // F4, F8 F7 (erase all), F3 Enter (the name offered is the one just saved).
    type_keys({0, F4, 0, F8, 0, F7});
    run_to_end(main_command_loop);
    for (const waveform *bank : banks) {
        ASSERT_EQ(bank->valid, 0);
    }
    ASSERT_EQ(count_colour(3, graph_left, graph_top, graph_right, graph_bottom), 0);
    std::strcpy(comment, "changed");
    type_keys({0, F3, 0x0D});
    run_to_end(main_command_loop);
    EXPECT_STREQ(notice_shown, "Loaded dsoview-001.csv");
    EXPECT_TRUE(banks_as_kept(kept));
    EXPECT_STREQ(comment, "Round trip");
    EXPECT_EQ(first_changed_row(kept, 1, 40), 0);

    reset_for_test();
    use_posix_files();
    load_at_start_up("dsoview-001.csv");
    EXPECT_STREQ(notice_shown, "Loaded dsoview-001.csv");
    EXPECT_TRUE(banks_as_kept(kept));
    EXPECT_EQ(first_changed_row(kept, 1, 40), 0);
    EXPECT_STREQ(last_file_name, "dsoview-001.csv");
}

// Only a regular file is read: a FIFO nobody writes to and a terminal line would hold the
// window for good, so they are refused at once, as a folder is.
TEST_F(load_from_disk, a_file_that_cannot_be_read_says_why) {
    ASSERT_EQ(mkdir("folder.csv", 0755), 0);
    ASSERT_EQ(mkfifo("pipe.csv", 0644), 0);
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    ASSERT_EQ(symlink(ptsname(terminal), "link.csv"), 0);  // the simulator's link, say
    struct unreadable_case {
        const char *path;
        const char *notice;
    };
    const unreadable_case cases[] = {
        {"missing.csv", "Cannot load: missing.csv: No such file or directory"},
        {"folder.csv", "Cannot load: folder.csv is not a regular file"},
        {"pipe.csv", "Cannot load: pipe.csv is not a regular file"},
        {"link.csv", "Cannot load: link.csv is not a regular file"},
        {"/dev/null", "Cannot load: /dev/null is not a regular file"},
    };
    for (const unreadable_case &c : cases) {
        SCOPED_TRACE(c.path);
        kept_state kept;
        keep_state(&kept);
        EXPECT_EQ(load_waveform_file(c.path), 0);
        EXPECT_STREQ(notice_shown, c.notice);
        EXPECT_EQ(first_changed_row(kept, 1, 40), 0);
    }
    close(terminal);
}

// ---------------------------------------------------------------- refused files

TEST_F(load, a_bad_file_changes_no_bank_no_comment_and_no_pixel) {
    const std::string ch1 = reply_line("CH1", "CURV? CH1;");
    const std::string ch2 = reply_line("CH2", "CURV? CH2;");
    std::string cut = ch1;
    cut.erase(cut.size() - 2, 1);  // the ";" before the line end
    std::string long_header = version_line;
    while (long_header.size() <= size_t(load_room)) {
        long_header += "# " + std::string(200, 'x') + "\n";
    }
    struct bad_case {
        const char *what;
        std::string text;  // the file; "missing" stands for none
        const char *notice;
    };
    const bad_case cases[] = {
        {"missing", "missing", "Cannot load: bad.csv: No such file or directory"},
        {"empty", "", "Cannot load: not a dsoview waveform file"},
        {"another text", "time,volts\n0,1\n", "Cannot load: not a dsoview waveform file"},
        {"a picture", "\x89PNG\r\n\x1a\n", "Cannot load: not a dsoview waveform file"},
        {"version 3", "# dsoview waveforms 3\n" + ch1,
         "Cannot load: unknown version 3 (reads 1 and 2)"},
        {"cut after the last reply line", version_line + ch1 + ch2, "Cannot load: no header row"},
        {"a reply line cut away", version_line + ch1 + header_row({"CH1", "REF2"}) + "0,0,0,0,0\n",
         "Cannot load: REF2 has no reply line"},
        {"a reply the header row leaves out", version_line + ch1 + ch2 + header_row({"CH1"}),
         "Cannot load: CH2 reply not named in the header row"},
        {"a tab after the #",
         version_line + ch1 + "#\t" + ch2.substr(2) + header_row({"CH1", "CH2"}),
         "Cannot load: line 3 is not a reply line"},
        {"a header row naming a column it does not hold",
         version_line + ch1 + "sample,CH1_s,CH1_V,CH3_s,CH3_V\n",
         "Cannot load: unknown column CH3_s in the header row"},
        {"control characters in a bank name", version_line + "# C\x1B[2J\x07 reply CURV:;\n",
         "Cannot load: unknown bank C?[2J?"},
        {"the ; cut", version_line + ch2 + cut, "Cannot load: CH1 reply does not decode"},
        {"an unknown bank", version_line + ch1 + "# CH3 reply CURV CH3:;\n",
         "Cannot load: unknown bank CH3"},
        {"a bank twice", version_line + ch1 + ch2 + ch1, "Cannot load: CH1 named twice"},
        {"a broken escape", version_line + "# REF1 reply CURV REF1\\x3:@@@@@@@@@@@@@@@@80;\n",
         "Cannot load: REF1 reply does not decode"},
        {"bytes after the ;", version_line + "# REF1 reply CURV REF1:@@@@@@@@@@@@@@@@80;0\n",
         "Cannot load: REF1 reply does not decode"},
        {"no frame mark", version_line + "# REF1 reply CURV REF1 @@@@@@@@@@@@@@@@80;\n",
         "Cannot load: REF1 reply does not decode"},
        {"no curve", version_line + "# saved 2026-12-22T14:03:07\n# comment x\n",
         "Cannot load: no curve in the file"},
        {"a header past the read", long_header, "Cannot load: no header row in the first 64 KiB"},
        {"padding rows past the read",
         version_line + ch1 + std::string(size_t(load_room), ',') + "\n" + header_row({"CH1"}),
         "Cannot load: no header row in the first 64 KiB"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_for_test();
        fetch_banks(1 << 0 | 1 << 2);
        std::strcpy(comment, "before");
        std::strcpy(last_file_name, "dsoview-007.csv");
        show_comment();
        show_notice("No reply from oscilloscope");
        if (c.text != "missing") {
            put_file("bad.csv", c.text + "# comment from the bad file\n");
        }
        kept_state kept;
        keep_state(&kept);
        EXPECT_EQ(load_waveform_file("bad.csv"), 0);
        EXPECT_STREQ(notice_shown, c.notice);
        EXPECT_TRUE(banks_as_kept(kept));
        EXPECT_STREQ(comment, "before");
        EXPECT_EQ(first_changed_row(kept, 1, 40), 0);
        EXPECT_EQ(first_changed_row(kept, 42, 43), 0);
        EXPECT_STREQ(last_file_name, "dsoview-007.csv");
    }
}

// ---------------------------------------------------------------- what a file changes

TEST_F(load, replaces_only_the_banks_the_file_names) {
    fetch_banks(1 << 0 | 1 << 2);  // chanel_1, ref_1
    std::strcpy(comment, "kept");
    const waveform ch1 = chanel_1, rf1 = ref_1;
    put_file("ch2.csv", version_line + reply_line("CH2", "CURV? CH2;") + header_row({"CH2"}));
    ASSERT_EQ(load_waveform_file("ch2.csv"), 1);
    EXPECT_EQ(std::memcmp(&chanel_1, &ch1, sizeof ch1), 0);
    EXPECT_EQ(std::memcmp(&ref_1, &rf1, sizeof rf1), 0);
    EXPECT_EQ(chanel_2.valid, 1);
    EXPECT_STREQ(comment, "kept") << "a file without a comment leaves it";
    EXPECT_STREQ(screen_text(first_settings_row, 1, 4), "Ch 1");
    EXPECT_STREQ(screen_text(first_settings_row + 1, 1, 4), "CH 2");
    EXPECT_STREQ(screen_text(first_settings_row + 2, 1, 4), "RF 1");

    // A comment in the file replaces the one on the screen; one too long is cut.
    put_file("note.csv", version_line + "# comment " + std::string(75, 'n') + "\n" +
                             reply_line("REF4", "CURV? REF4;") + header_row({"REF4"}));
    ASSERT_EQ(load_waveform_file("note.csv"), 1);
    EXPECT_EQ(std::string(comment), std::string(70, 'n'));
    EXPECT_EQ(std::string(screen_text(comment_row)), std::string(70, 'n') + std::string(10, ' '));
    EXPECT_STREQ(last_file_name, "note.csv");
}

// A load from a plain call says what it did in its result, draws nothing and shows no
// notice: a window-less caller runs it, and has the banks it loaded drawn.
TEST_F(load, a_plain_call_loads_a_path_and_gives_the_result_and_its_text) {
    put_file("runs/ref3.csv",
             version_line + reply_line("REF3", "CURV? REF3;") + header_row({"REF3"}));
    put_file("runs/bad.csv", version_line + "# REF3 reply CURV REF3:07;\n");
    struct plain_case {
        const char *path;
        signed char loaded;
        const char *text;
    };
    const plain_case cases[] = {
        {"runs/bad.csv", 0, "Cannot load: REF3 reply does not decode"},
        {"runs/none.csv", 0, "Cannot load: runs/none.csv: No such file or directory"},
        // A name too long for the row is cut in its middle; the reason stays whole.
        {"runs/a-very-long-folder-name-for-one-bench/and-another-below-it/none.csv", 0,
         "Cannot load: runs/a-very-long-f...r-below-it/none.csv: No such file or directory"},
        {"runs/ref3.csv", 1, "Loaded runs/ref3.csv"},
    };
    show_notice("kept");
    for (const plain_case &c : cases) {
        SCOPED_TRACE(c.path);
        load_result loaded;
        EXPECT_EQ(load_file(c.path, &loaded), c.loaded);
        EXPECT_EQ(loaded.loaded, c.loaded);
        EXPECT_EQ(loaded.banks, c.loaded ? bank_bit(4) : 0);
        EXPECT_STREQ(loaded.text, c.text);
        EXPECT_STREQ(notice_shown, "kept");
        EXPECT_EQ(ref_3.valid, c.loaded);
        EXPECT_STREQ(screen_text(first_settings_row, 1, 4), "    ") << "nothing drawn";
        if (c.loaded) {
            banks_changed(loaded.banks, change_loaded);
        }
    }
    EXPECT_STREQ(screen_text(first_settings_row, 1, 4), "RF 3");
    EXPECT_STREQ(last_file_name, "runs/ref3.csv");
}

// A reply is decoded as for the bank it names, and the decoded bank matches a fetch of the
// same reply: chanel_2 takes its channel settings from bytes 3 and 4.
TEST_F(load, each_reply_decodes_as_a_fetch_into_its_bank_would) {
    const std::string reply = instrument_reply("CURV? CH2;");
    for (int i = 0; i < bank_count; i++) {
        SCOPED_TRACE(bank_table[i].file_name);
        reset_for_test();
        std::memcpy(buffer, reply.c_str(), reply.size() + 1);
        ASSERT_EQ(decode_scope(banks[i]), 1);
        const waveform fetched = *banks[i];
        reset_for_test();
        put_file("one.csv", version_line + "# " + bank_table[i].file_name + " reply " + reply +
                                "\n" + header_row({bank_table[i].file_name}));
        ASSERT_EQ(load_waveform_file("one.csv"), 1);
        EXPECT_EQ(std::memcmp(banks[i], &fetched, sizeof fetched), 0);
    }
}

// What a save escapes, a load puts back; lines from a program that writes CR LF load too.
TEST_F(load, escaped_bytes_and_cr_lf_lines_come_back_as_they_were) {
    const std::string odd = "\x7F\\x\x01\x80 REF2:AG@@M@DH@@@@@@@@" + std::string(1024, '8') + ";";
    std::memcpy(buffer, odd.c_str(), odd.size() + 1);
    ASSERT_EQ(decode_scope(&ref_2), 1);
    std::strcpy(comment, "a\\x41 stays as typed");
    update_graph();
    update_text();
    kept_state kept;
    keep_state(&kept);
    save_waveforms();
    std::string text = memory_text("dsoview-001.csv");
    ASSERT_NE(text.find("# REF2 reply \\x7F\\x5Cx\\x01\\x80 REF2:"), std::string::npos);
    ref_2.valid = 0;
    comment[0] = 0;
    ASSERT_EQ(load_waveform_file("dsoview-001.csv"), 1);
    EXPECT_TRUE(banks_as_kept(kept));
    EXPECT_STREQ(comment, "a\\x41 stays as typed");

    std::string crlf;
    for (char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    put_file("crlf.csv", crlf);
    ref_2.valid = 0;
    ASSERT_EQ(load_waveform_file("crlf.csv"), 1);
    EXPECT_TRUE(banks_as_kept(kept));
}

// ---------------------------------------------------------------- saved again elsewhere

// A saved file as a spreadsheet writes it back after reading it as CSV: each row split into
// cells at its commas ("#" lines hold none here), every row padded to the widest, the cells
// joined by separator, a cell in double quotes (its quotes doubled) when it holds the
// separator or a quote; then the line end, and a byte-order mark before it all.
static std::string re_saved(const std::string &saved, char separator, const char *line_end,
                            bool byte_order_mark) {
    std::vector<std::vector<std::string>> rows;
    size_t width = 0;
    std::istringstream in(saved);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');) {
            cells.push_back(cell);
        }
        width = std::max(width, cells.size());
        rows.push_back(cells);
    }
    std::string out = byte_order_mark ? "\xEF\xBB\xBF" : "";
    for (std::vector<std::string> &cells : rows) {
        cells.resize(width);
        for (size_t i = 0; i < width; i++) {
            const std::string &cell = cells[i];
            if (cell.find(separator) != std::string::npos || cell.find('"') != std::string::npos) {
                std::string quoted = "\"";
                for (char c : cell) {
                    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                }
                out += quoted + "\"";
            } else {
                out += cell;
            }
            out += i + 1 < width ? std::string(1, separator) : std::string();
        }
        out += line_end;
    }
    return out;
}

// The re-saved forms load: every bank and the comment come back as they were saved.
TEST_F(load, a_file_a_spreadsheet_saved_again_loads) {
    fetch_banks(1 << 0 | 1 << 3);
    // ref_3: a reply with a quote in it, which a spreadsheet writes in a quoted cell.
    const std::string quoted_reply = "CURV \"3\" REF3:AG@@M@DH@@@@@@@@80A0C0E0FF00204060;";
    std::memcpy(buffer, quoted_reply.c_str(), quoted_reply.size() + 1);
    ASSERT_EQ(decode_scope(&ref_3), 1);
    std::strcpy(comment, "Bench 4");
    kept_state kept;
    keep_state(&kept);
    save_waveforms();
    const std::string saved = memory_text("dsoview-001.csv");
    std::string spaced;  // a space after the text of every "#" line
    std::istringstream in(saved);
    for (std::string line; std::getline(in, line);) {
        spaced += line + (line[0] == '#' ? " \n" : "\n");
    }
    struct re_saved_case {
        const char *what;
        std::string text;
    };
    const re_saved_case cases[] = {
        {"padded with commas", re_saved(saved, ',', "\n", false)},
        {"semicolons, CR LF and a byte-order mark", re_saved(saved, ';', "\r\n", true)},
        {"tabs", re_saved(saved, '\t', "\n", false)},
        {"CR alone, as CSV for the Macintosh", re_saved(saved, ',', "\r", false)},
        {"CR alone and a byte-order mark", re_saved(saved, ';', "\r", true)},
        {"a space after each # line", spaced},
    };
    for (const re_saved_case &c : cases) {
        SCOPED_TRACE(c.what);
        for (waveform *bank : banks) {
            bank->valid = 0;
        }
        comment[0] = 0;
        put_file("again.csv", c.text);
        ASSERT_EQ(load_waveform_file("again.csv"), 1) << notice_shown;
        EXPECT_TRUE(banks_as_kept(kept));
        EXPECT_STREQ(comment, "Bench 4");
    }
    // What the semicolon form makes of the reply lines: a quoted cell, quotes doubled.
    EXPECT_NE(re_saved(saved, ';', "\n", false).find("\"# REF3 reply CURV \"\"3\"\" REF3:"),
              std::string::npos);
}

// The comment is UTF-8 in the file: the screen's symbols go out and come back as they
// were; a character the screen lacks and a byte that is not UTF-8 come back as "?".
TEST_F(load, the_comment_is_utf8_in_the_file) {
    fetch_banks(1);
    std::strcpy(comment,
                "5 \xF8"
                "C, 10 \xE6"
                "F, \xF1"
                "5 V, 4.7 k\xEA");  // 5 °C, 10 µF, ±5 V, 4.7 kΩ
    save_waveforms();
    const std::string saved = memory_text("dsoview-001.csv");
    EXPECT_NE(saved.find("# comment 5 °C, 10 µF, ±5 V, 4.7 kΩ\n"), std::string::npos);
    comment[0] = 0;
    ASSERT_EQ(load_waveform_file("dsoview-001.csv"), 1);
    EXPECT_STREQ(comment,
                 "5 \xF8"
                 "C, 10 \xE6"
                 "F, \xF1"
                 "5 V, 4.7 k\xEA");

    // The Greek mu and the ohm sign read as the screen's micro sign and omega.
    put_file("other.csv", version_line + "# comment \u03BC\u2126 \u4E2D \xFF\xC3.\n" +
                              reply_line("CH1", "CURV? CH1;") + header_row({"CH1"}));
    ASSERT_EQ(load_waveform_file("other.csv"), 1);
    EXPECT_STREQ(comment, "\xE6\xEA ? ??.");
}

// A name is shown as the screen can show it, a control character as "?", in the notice and
// in the Load editor; Enter on the name offered loads that same file.
TEST_F(load, names_show_a_control_character_as_a_question_mark) {
    struct name_case {
        const char *name;   // the file's name, as the host has it
        const char *shown;  // on the screen
    };
    const name_case cases[] = {
        {"two\nlines.csv", "two?lines.csv"},
        {"\x1B[2Jclear.csv", "?[2Jclear.csv"},
        {"caf\xC3\xA9.csv", "caf\x82.csv"},
        {"bad\xFF.csv", "bad?.csv"},
        {"\u4E2D.csv", "?.csv"},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.shown);
        reset_for_test();
        put_file(c.name, version_line + reply_line("CH1", "CURV? CH1;") + header_row({"CH1"}));
        load_at_start_up(c.name);
        EXPECT_EQ(std::string(notice_shown), std::string("Loaded ") + c.shown);
        EXPECT_EQ(std::string(screen_text(notice_row, 1, 7 + int(std::strlen(c.shown)))),
                  std::string("Loaded ") + c.shown);
        static std::string editing;  // row 40 while the Load editor waits
        editing.clear();
        host.wait_events = [](int) {
            if (!editing.empty()) {
                throw program_ended{keys_exhausted_status};  // back in the main menu
            }
            editing = screen_text(comment_row);
            type_keys({0x0D});
        };
        show_notice("");
        type_keys({0, F3});
        run_to_end(main_command_loop);
        EXPECT_EQ(editing.substr(0, 6 + std::strlen(c.shown)), std::string("Load: ") + c.shown);
        EXPECT_EQ(std::string(notice_shown), std::string("Loaded ") + c.shown);
    }
    // A name typed with a character of the screen's set names the file in UTF-8.
    reset_for_test();
    put_file("caf\xC3\xA9.csv",
             version_line + reply_line("CH1", "CURV? CH1;") + header_row({"CH1"}));
    type_keys({0, F3, 'c', 'a', 'f', 0x82, '.', 'c', 's', 'v', 0x0D});
    run_to_end(main_command_loop);
    EXPECT_STREQ(notice_shown, "Loaded caf\x82.csv");
    EXPECT_STREQ(last_file_name, "caf\xC3\xA9.csv");
}

// ---------------------------------------------------------------- the Load editor

TEST_F(load, the_editor_offers_the_last_name_and_esc_changes_nothing) {
    fetch_banks(1);
    save_waveforms();  // dsoview-001.csv
    chanel_1.valid = 0;
    update_graph();
    std::strcpy(comment, "note");
    show_comment();
    kept_state kept;
    keep_state(&kept);

    // What the editor shows while it waits: "Load: ", the name, the cursor block.
    static unsigned char editing[screen_height][screen_width];
    host.wait_events = [](int) {
        std::memcpy(editing, framebuffer, sizeof editing);
        throw program_ended{keys_exhausted_status};
    };
    type_keys({0, F3});
    run_to_end(main_command_loop);
    unsigned char *cursor_cell = &editing[(comment_row - 1) * cell_size][(6 + 15) * cell_size];
    EXPECT_EQ(cursor_cell[0], comment_colour) << "the block stands after the name";
    std::memcpy(framebuffer, editing, sizeof editing);
    EXPECT_EQ(std::string(screen_text(comment_row, 1, 21)), "Load: dsoview-001.csv");
    EXPECT_STREQ(screen_text(menu_key_row, 1, 13), " Enter    Esc");
    EXPECT_STREQ(screen_text(menu_label_row, 1, 16), " OK       Cancel");

    reset_for_test();
    fetch_banks(1);
    save_waveforms();
    chanel_1.valid = 0;
    update_graph();
    std::strcpy(comment, "note");
    show_comment();
    show_notice("Saved dsoview-001.csv .png");
    keep_state(&kept);
    // Esc: nothing loaded, row 40 the comment again, the main menu back.
    type_keys({0, F3, 0x08, 0x1B});
    run_to_end(main_command_loop);
    EXPECT_EQ(chanel_1.valid, 0);
    EXPECT_EQ(first_changed_row(kept, 1, 41), 0);

    // A name typed over the offered one, with Backspace: the file it names is loaded.
    put_file("x.csv", version_line + reply_line("CH1", "CURV? CH1;") + header_row({"CH1"}));
    type_keys({0, F3});
    for (int i = 0; i < 15; i++) {
        type_keys({0x08});
    }
    type_keys({'x', '.', 'c', 's', 'v', 0x0D});
    run_to_end(main_command_loop);
    EXPECT_STREQ(notice_shown, "Loaded x.csv");
    EXPECT_EQ(chanel_1.valid, 1);
    EXPECT_STREQ(screen_text(comment_row, 1, 5), "note ");

    // "~/" at the start of a name typed is the home folder, as a shell reads it.
    setenv("HOME", "/home/bench", 1);
    put_file("/home/bench/runs/y.csv",
             version_line + reply_line("REF2", "CURV? REF2;") + header_row({"REF2"}));
    type_keys({0, F3});
    for (int i = 0; i < 5; i++) {
        type_keys({0x08});
    }
    for (char c : std::string("~/runs/y.csv")) {
        type_keys({(unsigned char)c});
    }
    type_keys({0x0D});
    run_to_end(main_command_loop);
    EXPECT_STREQ(notice_shown, "Loaded /home/bench/runs/y.csv");
    EXPECT_EQ(ref_2.valid, 1);
}

// ---------------------------------------------------------------- an average

// CH1 and REF1 fetched, CH1 then made the average of curves curves of codes drawn from a
// fixed generator (every code 0 to 255 in them), saved as avg.csv; its text.
static std::string save_an_average(int curves) {
    fetch_banks(1 << 0 | 1 << 2);
    unsigned state = 1234567;
    for (int n = 0; n < curves; n++) {
        for (int k = 0; k < trace_samples; k++) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            chanel_1.sample_value[k] = (unsigned char)(state >> 24);
        }
        fold_into_average(&chanel_1, n);
    }
    static save_result saved;
    EXPECT_EQ(save_banks("", "avg", nullptr, &saved), 0) << saved.text;
    const memory_file *f = memory_file_named("avg.csv");
    return f != nullptr ? std::string(reinterpret_cast<const char *>(f->bytes), size_t(f->size))
                        : "";
}

TEST_F(load, an_average_saved_as_version_2_loads_back_with_every_sum_exact) {
    for (int curves : {2, 16, average_curves_max}) {
        SCOPED_TRACE(curves);
        reset_for_test();
        const std::string text = save_an_average(curves);
        EXPECT_EQ(text.rfind("# dsoview waveforms 2\n", 0), 0u);
        const size_t reply = text.find("# CH1 reply ");
        ASSERT_NE(reply, std::string::npos);
        const size_t next = text.find('\n', reply) + 1;
        EXPECT_EQ(text.substr(next, text.find('\n', next) + 1 - next),
                  "# CH1 average " + std::to_string(curves) + "\n");
        EXPECT_EQ(text.find("# REF1 average"), std::string::npos) << "a plain bank stays plain";
        const waveform before = chanel_1;
        start_store();
        static load_result loaded;
        ASSERT_EQ(load_file("avg.csv", &loaded), 1) << loaded.text;
        EXPECT_EQ(chanel_1.average_count, curves);
        for (int k = 0; k < trace_samples; k++) {
            ASSERT_EQ(chanel_1.average_sum[k], before.average_sum[k]) << "sample " << k;
        }
        EXPECT_STREQ(chanel_1.reply, before.reply);
        EXPECT_EQ(ref_1.average_count, 0);
    }
    // A save of plain curves only is version 1, as every earlier reader reads it.
    reset_for_test();
    fetch_banks(1 << 0);
    static save_result saved;
    ASSERT_EQ(save_banks("", "plain", nullptr, &saved), 0);
    const memory_file *f = memory_file_named("plain.csv");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(f->bytes), 22), "# dsoview waveforms 1\n");
}

TEST_F(load, an_average_whose_volts_are_not_numbers_is_refused) {
    const std::string good = save_an_average(16);
    // Line 7 is sample 0: the version, the time, CH1's reply and average, REF1's reply
    // and the header row stand before it; sample 5 is on line 12.
    const size_t row_0 = good.find("\n0,") + 1;
    const size_t row_5 = good.find("\n5,") + 1;
    const size_t row_5_end = good.find('\n', row_5);
    const std::string row5 = good.substr(row_5, row_5_end - row_5);
    auto with_row_5 = [&](const std::string &row) {
        return good.substr(0, row_5) + row + good.substr(row_5_end);
    };
    const std::string volts5 = row5.substr(row5.find(',', row5.find(',') + 1) + 1,
                                           row5.find(',', row5.find(',', row5.find(',') + 1) + 1) -
                                               row5.find(',', row5.find(',') + 1) - 1);
    std::string comma5 = volts5;
    std::replace(comma5.begin(), comma5.end(), '.', ';');
    std::string average_line = "# CH1 average 16\n";
    std::string after_reply = good;
    after_reply.erase(after_reply.find(average_line), average_line.size());
    struct bad_case {
        const char *what;
        std::string text;
        const char *notice;
    };
    const std::string cell = "5," + row5.substr(2, row5.find(volts5) - 2);
    const bad_case cases[] = {
        {"an empty volts cell", with_row_5(cell + row5.substr(row5.find(volts5) + volts5.size())),
         "Cannot load: CH1_V at line 12 is not a number"},
        {"a word", with_row_5(cell + "x" + row5.substr(row5.find(volts5) + volts5.size())),
         "Cannot load: CH1_V at line 12 is not a number"},
        {"a decimal comma",
         with_row_5(cell + comma5 + row5.substr(row5.find(volts5) + volts5.size())),
         "Cannot load: CH1_V at line 12 is not a number"},
        {"a value off the screen",
         with_row_5(cell + "99" + row5.substr(row5.find(volts5) + volts5.size())),
         "Cannot load: CH1_V at line 12 lies off the codes 0 to 255"},
        {"a row gone", good.substr(0, row_5) + good.substr(row_5_end + 1),
         "Cannot load: line 12 is not sample 5"},
        {"cut after row 4", good.substr(0, row_5), "Cannot load: CH1_V at line 12 is not a number"},
        {"an average of 1",
         good.substr(0, good.find(average_line)) + "# CH1 average 1\n" +
             good.substr(good.find(average_line) + average_line.size()),
         "Cannot load: CH1 average of 1 curves (2 to 4096)"},
        {"an average before its reply",
         "# dsoview waveforms 2\n" + average_line + after_reply.substr(after_reply.find('\n') + 1),
         "Cannot load: CH1 average before its reply line"},
    };
    ASSERT_NE(row_0, std::string::npos);
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        put_file("bad.csv", c.text);
        const waveform before = chanel_1;
        static load_result loaded;
        EXPECT_EQ(load_file("bad.csv", &loaded), 0);
        EXPECT_STREQ(loaded.text, c.notice);
        EXPECT_EQ(std::memcmp(&before, &chanel_1, sizeof before), 0) << "no bank changed";
    }
    // A spreadsheet's re-save: ";" between the cells, quotes, CR LF, padding: it loads.
    std::string resaved;
    std::istringstream lines(good);
    for (std::string line; std::getline(lines, line);) {
        if (line[0] != '#') {
            std::replace(line.begin(), line.end(), ',', ';');
            line = "\"" + line.substr(0, line.find(';')) + "\"" + line.substr(line.find(';'));
            line += ";;";
        }
        resaved += line + "\r\n";
    }
    put_file("resaved.csv", resaved);
    const waveform before = chanel_1;
    static load_result loaded;
    EXPECT_EQ(load_file("resaved.csv", &loaded), 1) << loaded.text;
    EXPECT_EQ(std::memcmp(before.average_sum, chanel_1.average_sum, sizeof before.average_sum), 0);
}
