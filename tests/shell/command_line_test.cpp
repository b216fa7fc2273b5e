// The command line of dsoview and dsoview-demo: what runs, what is printed, which devices.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix.h"
#include "shell/shell.h"

// A program with other default devices, to tell them from the ones given.
static const command_line_program file_program = {"dsoview", "/dev/ttyS9", "/dev/lp9", 1};

// A program record that takes no file refuses one like an unknown word.
static const command_line_program no_file_program = {"dsoview", "/dev/ttyS9", "/dev/lp9", 0};

// Stands for "not given" in the expected devices. The parse test recognises it by address, not by
// text, so a row has to use this constant; a second "(default)" literal need not share its
// address.
static constexpr const char *program_default = "(default)";  // not given: the file's or the default

// One command line and what the parse must make of it. Rows are filled by position, and the
// members from serial on have defaults, so a row may stop after err; to set a late member it must
// spell out those before it, as the save_settings row does with two nullptr.
struct command_line_case {
    // Also becomes part of the googletest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    const command_line_program *program;
    std::vector<const char *> arguments;  // after the program name
    // 1 when the program goes on after the parse, 0 when the parse ends it, by help, version or a
    // refusal. The devices, the file and the flags are compared only when this is 1.
    int run;
    // 0, or 2 for a refused command line; 2 also makes the test look for the usage text in err.
    int exit_status;
    const char *out;  // first line of stdout, "" for none
    const char *err;  // first line of stderr, "" for none
    const char *serial = program_default;
    const char *printer = program_default;
    const char *file = nullptr;
    const char *folder = nullptr;
    int save_settings = 0;
    int list_ports = 0;
};

// googletest finds this overload through the type of its argument and prints the row's name when a
// case fails, instead of the bytes of the struct.
static void PrintTo(const command_line_case &c, std::ostream *os) {
    *os << c.name;
}

// Must stay above the table: rows keep the c_str() of this string and the next, and objects of one
// source file are initialised in the order they are defined. Neither string may change afterwards,
// or those pointers could dangle.
static const std::string version_line = std::string("dsoview ") + DSOVIEW_VERSION;
static const std::string demo_version_line =
    std::string("dsoview-demo ") + DSOVIEW_VERSION + " (simulated oscilloscope)";

// clang-format off
static const command_line_case command_line_cases[] = {
    {"none", &dsoview_program, {}, 1, 0, "", ""},
    {"serial", &dsoview_program, {"--serial", "/dev/ttyUSB0"}, 1, 0, "", "", "/dev/ttyUSB0"},
    {"short_serial_and_printer", &dsoview_program, {"-s", "LINK", "-p", "prints.prn"}, 1, 0, "", "",
     "LINK", "prints.prn"},
    {"long_forms_with_equals", &dsoview_program, {"--serial=LINK", "--printer=/dev/usb/lp0"}, 1, 0,
     "", "", "LINK", "/dev/usb/lp0"},
    {"argument_joined_to_its_letter", &dsoview_program, {"-sLINK"}, 1, 0, "", "", "LINK"},
    {"last_serial_counts", &dsoview_program, {"-s", "A", "-s", "B"}, 1, 0, "", "", "B"},
    {"help", &dsoview_program, {"--help"}, 0, 0, "Usage: dsoview [OPTION]... [FILE]", ""},
    {"short_help", &dsoview_program, {"-h"}, 0, 0, "Usage: dsoview [OPTION]... [FILE]", ""},
    {"version", &dsoview_program, {"--version"}, 0, 0, version_line.c_str(), ""},
    {"version_after_a_device", &dsoview_program, {"-s", "X", "-V"}, 0, 0, version_line.c_str(), ""},
    {"help_before_an_unknown_option", &dsoview_program, {"-h", "--frob"}, 0, 0,
     "Usage: dsoview [OPTION]... [FILE]", ""},
    {"unknown_option", &dsoview_program, {"--frob"}, 0, 2, "", "dsoview: unknown option --frob"},
    {"unknown_option_with_argument", &dsoview_program, {"--frob=1"}, 0, 2, "",
     "dsoview: unknown option --frob"},
    {"unknown_letter", &dsoview_program, {"-x"}, 0, 2, "", "dsoview: unknown option -x"},
    {"fetch_without_sources", &dsoview_program, {"--fetch"}, 0, 2, "",
     "dsoview: option --fetch needs an argument"},
    {"fetch_with_list_ports", &dsoview_program, {"--fetch", "CH1", "-l"}, 0, 2, "",
     "dsoview: --fetch goes without --list-ports"},
    {"fetch_with_save_settings", &dsoview_program, {"-s", "X", "--save-settings", "--fetch", "CH1"},
     0, 2, "", "dsoview: --fetch goes without --save-settings"},
    {"measure_with_an_argument", &dsoview_program, {"--fetch", "CH1", "--measure=1"}, 0, 2, "",
     "dsoview: option --measure takes no argument"},
    {"no_save_without_fetch", &demo_program, {"--no-save"}, 0, 2, "",
     "dsoview-demo: --no-save needs --fetch"},
    {"stats_without_fetch", &dsoview_program, {"--stats", "--count", "5"}, 0, 2, "",
     "dsoview: --count needs --fetch"},
    {"stats_alone_without_fetch", &dsoview_program, {"--stats"}, 0, 2, "",
     "dsoview: --stats needs --fetch"},
    {"stats_of_the_one_round_by_default", &dsoview_program, {"--fetch", "CH1", "--stats"}, 0, 2,
     "", "dsoview: --stats needs more than one round: a --count other than 1"},
    {"stats_of_one_round", &dsoview_program, {"--fetch", "CH1", "--count", "1", "--stats"}, 0, 2,
     "", "dsoview: --stats needs more than one round: a --count other than 1"},
    {"count_past_the_longest_number", &dsoview_program,
     {"--fetch", "CH1", "--count", "99999999999999999999"}, 0, 2, "",
     "dsoview: --count takes a whole number from 0 on, not '99999999999999999999'"},
    {"count_with_a_sign", &dsoview_program, {"--fetch", "CH1", "--count", "+3"}, 0, 2, "",
     "dsoview: --count takes a whole number from 0 on, not '+3'"},
    {"interval_past_a_year", &dsoview_program, {"--fetch", "CH1", "--interval", "1e9"}, 0, 2, "",
     "dsoview: --interval takes seconds from 0 to a year, not '1e9'"},
    {"interval_empty", &dsoview_program, {"--fetch", "CH1", "--interval="}, 0, 2, "",
     "dsoview: --interval takes seconds from 0 to a year, not ''"},
    {"output_of_a_folder", &dsoview_program, {"--fetch", "CH1", "--output", "runs/.."}, 0, 2, "",
     "dsoview: --output 'runs/..' names no file"},
    {"output_of_an_ending_only", &dsoview_program, {"--fetch", "CH1", "--output", "runs/.png"}, 0,
     2, "", "dsoview: --output 'runs/.png' names no file"},
    {"output_to_standard_output", &dsoview_program, {"--fetch", "CH1", "--output", "-"}, 0, 2, "",
     "dsoview: --output - names no file: the curves are saved as NAME.csv and NAME.png, the "
     "rows go to standard output with --measure"},
    {"output_empty", &dsoview_program, {"--fetch", "CH1", "--output="}, 0, 2, "",
     "dsoview: --output '' names no file"},
    {"interval_in_hexadecimal", &dsoview_program, {"--fetch", "CH1", "--interval", "0x1p-3"}, 0, 2,
     "", "dsoview: --interval takes seconds from 0 to a year, not '0x1p-3'"},
    {"interval_with_an_exponent", &dsoview_program, {"--fetch", "CH1", "--interval", "1e3"}, 0, 2,
     "", "dsoview: --interval takes seconds from 0 to a year, not '1e3'"},
    {"interval_of_two_points", &dsoview_program, {"--fetch", "CH1", "--interval", "1.5.2"}, 0, 2,
     "", "dsoview: --interval takes seconds from 0 to a year, not '1.5.2'"},
    {"control_characters_shown_as_question_marks", &dsoview_program, {"--fr\x1b[2Jo\x7f"}, 0, 2,
     "", "dsoview: unknown option --fr?[2Jo?"},
    {"control_characters_of_an_argument", &dsoview_program, {"x.csv", "\x1b]0;t\x07\xc2\x9b"}, 0,
     2, "", "dsoview: one waveform file at a time, not 'x.csv' and '?]0;t?" "?'"},
    {"unknown_after_a_good_one", &dsoview_program, {"-s", "X", "-q"}, 0, 2, "",
     "dsoview: unknown option -q"},
    {"missing_argument", &dsoview_program, {"--serial"}, 0, 2, "",
     "dsoview: option --serial needs an argument"},
    {"missing_argument_of_a_letter", &dsoview_program, {"-s", "X", "-p"}, 0, 2, "",
     "dsoview: option -p needs an argument"},
    {"argument_to_help", &dsoview_program, {"--help=all"}, 0, 2, "",
     "dsoview: option --help takes no argument"},
    {"empty_serial_device", &dsoview_program, {"--serial", ""}, 0, 2, "",
     "dsoview: the serial device is an empty name"},
    {"file", &dsoview_program, {"dsoview-001.csv"}, 1, 0, "", "", program_default, program_default,
     "dsoview-001.csv"},
    {"file_refused", &no_file_program, {"a.csv"}, 0, 2, "", "dsoview: unexpected argument 'a.csv'"},
    {"two_files", &dsoview_program, {"a.csv", "b.csv"}, 0, 2, "",
     "dsoview: one waveform file at a time, not 'a.csv' and 'b.csv'"},
    {"file_taken", &file_program, {"-s", "X", "a.dso"}, 1, 0, "", "", "X", program_default,
     "a.dso"},
    {"file_before_the_options", &file_program, {"a.dso", "-p", "Y"}, 1, 0, "", "",
     program_default, "Y", "a.dso"},
    {"file_after_double_dash", &file_program, {"--", "-s"}, 1, 0, "", "", program_default,
     program_default, "-s"},
    {"two_files_taken", &file_program, {"a.dso", "b.dso"}, 0, 2, "",
     "dsoview: one waveform file at a time, not 'a.dso' and 'b.dso'"},
    {"demo_none", &demo_program, {}, 1, 0, "", ""},
    {"demo_printer", &demo_program, {"-p", "/tmp/x.prn"}, 1, 0, "", "", program_default,
     "/tmp/x.prn"},
    {"demo_serial", &demo_program, {"--serial", "X"}, 0, 2, "",
     "dsoview-demo: no --serial here: the serial line is the simulated oscilloscope"},
    {"demo_short_serial", &demo_program, {"-s", "X"}, 0, 2, "",
     "dsoview-demo: no --serial here: the serial line is the simulated oscilloscope"},
    {"demo_version", &demo_program, {"-V"}, 0, 0, demo_version_line.c_str(), ""},
    {"demo_file", &demo_program, {"dsoview-001.csv"}, 1, 0, "", "", program_default,
     program_default, "dsoview-001.csv"},
    {"folder", &dsoview_program, {"--folder", "~/bench", "-p", "cups:office"}, 1, 0, "", "",
     program_default, "cups:office", nullptr, "~/bench"},
    {"short_folder", &demo_program, {"-f/tmp"}, 1, 0, "", "", program_default, program_default,
     nullptr, "/tmp"},
    {"empty_folder", &dsoview_program, {"--folder="}, 0, 2, "",
     "dsoview: the folder is an empty name"},
    {"save_settings", &dsoview_program, {"--save-settings", "-s", "/dev/ttyUSB0"}, 1, 0, "", "",
     "/dev/ttyUSB0", program_default, nullptr, nullptr, 1},
    {"save_nothing", &dsoview_program, {"--save-settings"}, 0, 2, "",
     "dsoview: --save-settings saves what --serial, --printer, --folder or --average give"},
    {"save_a_file", &dsoview_program, {"--save-settings", "-f", "/tmp", "a.csv"}, 0, 2, "",
     "dsoview: --save-settings saves settings, not 'a.csv'"},
    {"argument_to_save_settings", &dsoview_program, {"--save-settings=x"}, 0, 2, "",
     "dsoview: option --save-settings takes no argument"},
    {"list_ports", &dsoview_program, {"--list-ports"}, 1, 0, "", "", program_default,
     program_default, nullptr, nullptr, 0, 1},
    {"list_ports_and_more", &dsoview_program, {"-l", "a.csv"}, 0, 2, "",
     "dsoview: --list-ports goes alone"},
    {"demo_list_ports", &demo_program, {"--list-ports"}, 0, 2, "",
     "dsoview-demo: no --list-ports here: the serial line is the simulated oscilloscope"},
    {"average_of_one", &dsoview_program, {"--average", "1"}, 0, 2, "",
     "dsoview: --average takes a whole number from 2 to 4096, not '1'"},
    {"average_too_many", &demo_program, {"--average=4097"}, 0, 2, "",
     "dsoview-demo: --average takes a whole number from 2 to 4096, not '4097'"},
    {"average_not_whole", &dsoview_program, {"--fetch", "CH1", "--average", "16x"}, 0, 2, "",
     "dsoview: --average takes a whole number from 2 to 4096, not '16x'"},
    {"average_signed", &dsoview_program, {"--average", "+16"}, 0, 2, "",
     "dsoview: --average takes a whole number from 2 to 4096, not '+16'"},
    {"average_saved", &dsoview_program, {"--save-settings", "--average", "64"}, 1, 0, "", "",
     program_default, program_default, nullptr, nullptr, 1},
};
// clang-format on

static std::string first_line(const char *text) {
    // strcspn gives the length before the first newline, or the whole length when there is none,
    // so an empty text yields "" and a single line without a newline is kept whole.
    return std::string(text, std::strcspn(text, "\n"));
}

// Empty, but TEST_P needs a fixture of its own to hand each row to GetParam().
class command_line_parse : public ::testing::TestWithParam<command_line_case> {};

// Runs once for each row: builds an argv as main would get it, parses it into a dirtied record,
// then compares the exit, the first lines of both texts and, for a run that goes on, the devices
// and flags.
TEST_P(command_line_parse, decides_the_run_the_texts_and_the_devices) {
    const command_line_case &c = GetParam();
    // Owned copies, because argv takes char * while the row holds const char *. The program's name
    // goes first, as argv[0].
    std::vector<std::string> words = {c.program->name};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char *> argv;
    // Pointers are taken only once words is complete: a later insertion could move the strings and
    // leave argv pointing at freed memory. The loop goes by reference for the same reason, since a
    // copy would die with each pass.
    for (std::string &w : words) {
        argv.push_back(w.data());
    }
    // argv[argc] is null, as for main. The count passed below is words.size(), which leaves this
    // entry out: {"-s", "X", "-V"} gives a count of 4 and an argv of 5 entries.
    argv.push_back(nullptr);

    // A record left over from another parse: every field must be set afresh.
    static command_line parsed;
    // With every byte 'x', a flag left unset reads as 0x78787878 and a pointer left unset is not
    // null, so neither can pass for a 0 or a null that was expected.
    std::memset(&parsed, 'x', sizeof parsed);
    // Ends both texts inside their arrays, so that if the parse leaves one unwritten, first_line
    // stops at the end of the array and the comparison fails instead of reading on.
    parsed.out[sizeof parsed.out - 1] = 0;
    parsed.err[sizeof parsed.err - 1] = 0;
    parse_command_line(int(words.size()), argv.data(), c.program, &parsed);

    EXPECT_EQ(parsed.run, c.run);
    EXPECT_EQ(parsed.exit_status, c.exit_status);
    EXPECT_EQ(first_line(parsed.out), c.out);
    EXPECT_EQ(first_line(parsed.err), c.err);
    if (c.exit_status == 2) {
        // The usage follows the reason, and nothing goes to stdout.
        std::string usage = std::string("\nUsage: ") + c.program->name + " [OPTION]...";
        // The newline in front of "Usage: " makes the usage start on a line of its own after the
        // reason, and the name must be that of the program given, such as dsoview-demo.
        EXPECT_NE(std::string(parsed.err).find(usage), std::string::npos) << parsed.err;
    }
    // Rows that end in the parse do not state their devices: version_after_a_device passes "-s X"
    // yet leaves serial at program_default, which would be compared as null here.
    if (c.run) {
        // What is not given is null: the settings file's or the program's default holds.
        EXPECT_STREQ(parsed.serial_device, c.serial == program_default ? nullptr : c.serial);
        // The == compares pointers, which is what program_default is made for; a device that was
        // given is then compared by its characters.
        EXPECT_STREQ(parsed.printer_device, c.printer == program_default ? nullptr : c.printer);
        EXPECT_STREQ(parsed.file, c.file);
        EXPECT_STREQ(parsed.folder, c.folder);
        EXPECT_EQ(parsed.save_settings, c.save_settings);
        EXPECT_EQ(parsed.list_ports, c.list_ports);
    }
}

// The last argument replaces googletest's running numbers by the row names, giving for example
// command_line/command_line_parse.decides_the_run_the_texts_and_the_devices/last_serial_counts,
// which can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(command_line, command_line_parse, ::testing::ValuesIn(command_line_cases),
                         [](const ::testing::TestParamInfo<command_line_case> &info) {
                             return std::string(info.param.name);
                         });

// Parses twice into the same record, first without options and then with --help, and checks both
// results against the strings of dsoview_program itself, so changing a default device needs no
// change here.
TEST(command_line, defaults_are_the_devices_the_host_side_is_handed_and_the_usage_names_them) {
    // The command line's program record holds the only copy of the defaults; without
    // options the parse gives none (main takes the settings file's, else the default), and
    // the usage names them.
    static command_line parsed;
    // Arrays rather than literals, because argv needs writable char pointers.
    char name[] = "dsoview", help[] = "--help";
    // Room for the name, one option and the closing null. The first parse gets a count of 1 and
    // sees no option; filling argv[1] later still leaves argv[2] null.
    char *argv[] = {name, nullptr, nullptr};
    parse_command_line(1, argv, &dsoview_program, &parsed);
    // Fatal, as the pointer is read on the next line and joined into a string further down,
    // neither of which a null allows.
    ASSERT_NE(dsoview_program.serial_device, nullptr);
    // An empty default would let the search below be satisfied by "(default )", which names no
    // device.
    ASSERT_NE(dsoview_program.serial_device[0], 0);
    EXPECT_EQ(parsed.serial_device, nullptr);
    EXPECT_EQ(parsed.printer_device, nullptr);

    argv[1] = help;
    parse_command_line(2, argv, &dsoview_program, &parsed);
    std::string usage = parsed.out;
    // The brackets are part of the search, so the device has to appear as the stated default, as
    // in "(default NAME)", and not merely somewhere in an example.
    EXPECT_NE(usage.find(std::string("(default ") + dsoview_program.serial_device + ")"),
              std::string::npos)
        << usage;
    EXPECT_NE(usage.find(std::string("(default ") + dsoview_program.printer_device + ")"),
              std::string::npos)
        << usage;
}

// ---------------------------------------------------------------- --fetch and its options

struct script_case {
    // Used as the test's name as well, under the same limits as in command_line_case.
    const char *name;
    std::vector<const char *> arguments;  // after the program name
    // As the rows show, CH1 is 0, CH2 is 1, REF1 is 2, REF2 is 3 and REF4 is 5. The order given is
    // kept, not sorted: "ref4,Ch1,REF2" gives {5, 0, 3}.
    std::vector<int> sources;             // bank indices in the order given
    // 1 when --count is not given; a given 0 is kept as 0.
    long long count;
    // The option is in seconds and this is in whole milliseconds: 2.5 gives 2500, 86400 gives
    // 86400000, and .0004, less than half a millisecond, gives 0.
    long long interval_ms;
    int measure;
    const char *log;
    // Null when not given. One .csv or .png ending is taken off, in either case of letters and
    // only once: run1.PNG gives run1, a.csv.csv gives a.csv.
    const char *output;
    int no_save;
    // This and spectrum have defaults so that rows that use neither can stop at no_save.
    int stats = 0;
    int spectrum = 0;
};

static void PrintTo(const script_case &c, std::ostream *os) {
    *os << c.name;
}

// clang-format off
static const script_case script_cases[] = {
    {"none", {}, {}, 1, 0, 0, nullptr, nullptr, 0},
    {"sources_in_the_order_given_any_case", {"--fetch", "ref4,Ch1,REF2"}, {5, 0, 3}, 1, 0, 0,
     nullptr, nullptr, 0},
    {"every_option", {"--fetch=CH2", "--count", "0", "--interval", "2.5", "--measure", "--log",
     "l.csv", "--output", "run/x"}, {1}, 0, 2500, 1, "l.csv", "run/x", 0},
    {"interval_to_the_millisecond", {"--fetch", "CH1", "--interval", ".0004", "--no-save",
     "--count", "12"}, {0}, 12, 0, 0, nullptr, nullptr, 1},
    {"interval_of_a_day", {"--fetch", "CH1", "--interval", "86400"}, {0}, 1, 86400000, 0,
     nullptr, nullptr, 0},
    {"beside_a_device", {"--serial", "LINK", "--fetch", "REF1", "--count", "3"},
     {2}, 3, 0, 0, nullptr, nullptr, 0},
    {"output_with_its_ending_taken_off", {"--fetch", "CH1", "--output", "run/run1.csv"}, {0}, 1, 0,
     0, nullptr, "run/run1", 0},
    {"output_with_a_picture_ending", {"--fetch", "CH1", "--output", "run1.PNG"}, {0}, 1, 0, 0,
     nullptr, "run1", 0},
    {"output_ending_only_once", {"--fetch", "CH1", "--output", "a.csv.csv"}, {0}, 1, 0, 0,
     nullptr, "a.csv", 0},
    {"stats_until_stopped", {"--stats", "--fetch", "CH1", "--count", "0"}, {0}, 0, 0, 0, nullptr,
     nullptr, 0, 1},
    {"stats_of_two_rounds", {"--fetch", "CH2", "--count", "2", "--measure", "--stats"}, {1}, 2, 0,
     1, nullptr, nullptr, 0, 1},
    {"spectrum", {"--fetch", "CH1", "--spectrum"}, {0}, 1, 0, 0, nullptr, nullptr, 0, 0, 1},
    {"spectrum_and_stats", {"--spectrum", "--fetch", "REF1", "--stats", "--count", "3"}, {2}, 3,
     0, 0, nullptr, nullptr, 0, 1, 1},
};
// clang-format on

class script_parse : public ::testing::TestWithParam<script_case> {};

// Covers only accepted lines; the refusals of these options are rows of command_line_cases. The
// "none" row has no --fetch at all, so the script part must be filled with its defaults even then:
// no sources, a count of 1 and the rest 0 or null.
TEST_P(script_parse, takes_the_sources_in_order_and_every_option_beside_them) {
    const script_case &c = GetParam();
    std::vector<std::string> words = {"dsoview"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    static command_line parsed;
    // The record is static and shared by the rows, so without this fill a value left by the row
    // before could pass for one set by this parse.
    std::memset(&parsed, 'x', sizeof parsed);
    parse_command_line(int(words.size()), argv.data(), &file_program, &parsed);

    // Fatal, since a refused line makes the comparisons below pointless; the parse's own reason is
    // printed with the failure.
    ASSERT_EQ(parsed.run, 1) << parsed.err;
    const script_request &r = parsed.script;
    // Must be fatal and come before the loop: the loop runs to the parsed count and would index
    // past the end of c.sources if that were the larger one.
    ASSERT_EQ(r.source_count, int(c.sources.size()));
    for (int k = 0; k < r.source_count; k++) {
        EXPECT_EQ(r.sources[k], c.sources[size_t(k)]) << k;
    }
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.interval_ms, c.interval_ms);
    EXPECT_EQ(r.measure, c.measure);
    // Compared by characters, with null matching only null, so an option that was not given is
    // told apart from an empty name.
    EXPECT_STREQ(r.log, c.log);
    EXPECT_STREQ(r.output, c.output);
    EXPECT_EQ(r.no_save, c.no_save);
    EXPECT_EQ(r.stats, c.stats);
    EXPECT_EQ(r.spectrum, c.spectrum);
}

// The value of --average is expected in two places of the record, for the program and for a
// scripted run, and 0 in both means it was not given.
TEST(command_line, average_sets_f8s_curves_and_a_run_averages_only_with_it) {
    struct average_case {
        std::vector<const char *> arguments;
        int average;         // command_line's
        // Follows the option alone and not --fetch: "--average 4096" without a fetch still gives
        // 4096 here.
        int script_average;  // the run's
    };
    // 2 and 4096 are the ends of the accepted range; their neighbours 1 and 4097 are refused in
    // command_line_cases. The first row's inner {} is an empty argument list.
    const average_case cases[] = {
        {{}, 0, 0},
        {{"--average", "4096"}, 4096, 4096},
        {{"--fetch", "CH1", "--average", "2"}, 2, 2},
        {{"--fetch", "CH1"}, 0, 0},
    };
    for (const average_case &c : cases) {
        std::vector<std::string> words = {"dsoview"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char *> argv;
        for (std::string &w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        static command_line parsed;
        // Needed for the first case above all: a static record starts as zeros, so its expected 0
        // would hold even if the parse never set the fields.
        std::memset(&parsed, 'x', sizeof parsed);
        parse_command_line(int(words.size()), argv.data(), &dsoview_program, &parsed);
        // Ends the whole test, not just this pass, so the cases after a refused one are not run.
        ASSERT_EQ(parsed.run, 1) << parsed.err;
        EXPECT_EQ(parsed.average, c.average);
        EXPECT_EQ(parsed.script.average, c.script_average);
    }
}

INSTANTIATE_TEST_SUITE_P(command_line, script_parse, ::testing::ValuesIn(script_cases),
                         [](const ::testing::TestParamInfo<script_case> &info) {
                             return std::string(info.param.name);
                         });
