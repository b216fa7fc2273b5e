// command_line.cpp - the options dsoview and dsoview-demo take, read before anything opens.
//
//   dsoview [--serial DEVICE] [--printer PATH] [--folder DIR] [--average N]
//           [--save-settings] [FILE]
//   dsoview --list-ports
//   dsoview-demo [--printer PATH] [--folder DIR] [--average N] [--save-settings] [FILE]
//   either: --help, --version
//   either, without a window: --fetch SOURCES [--count N] [--interval SECONDS] [--measure]
//                             [--stats] [--log FILE] [--output NAME | --no-save]
//                             [--spectrum]
//
// A command line that is refused ends the program with status 2 before a window, a
// serial port or a printer is touched, so a typing mistake never leaves a half-started
// viewer behind.  What is given replaces the settings file's and the defaults for this
// run only, or, with --save-settings, is written into the settings file.

#include <getopt.h>

#include <strings.h>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/link.h"
#include "shell/shell.h"

const command_line_program dsoview_program = {
    "dsoview", DSOVIEW_SERIAL_DEVICE, DSOVIEW_PRINTER_DEVICE,
    1,  // a waveform file saved with F4, loaded once the screen is drawn
};

const command_line_program demo_program = {
    "dsoview-demo",
    nullptr,              // the line is the pseudo-terminal of the simulated instrument
    "dsoview-print.prn",  // in the working folder
    1,
};

// Long options and their short letters.  The option string starts with ":" so that a
// missing argument is told apart from an unknown option; getopt prints nothing itself.
static const char short_options[] = ":s:p:f:lhV";
static const option long_options[] = {
    {"serial", required_argument, nullptr, 's'},
    {"printer", required_argument, nullptr, 'p'},
    {"folder", required_argument, nullptr, 'f'},
    {"average", required_argument, nullptr, 0x110},
    {"save-settings", no_argument, nullptr, 'S'},
    {"list-ports", no_argument, nullptr, 'l'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    // A run without a window: long names only.
    {"fetch", required_argument, nullptr, 0x100},
    {"count", required_argument, nullptr, 0x101},
    {"interval", required_argument, nullptr, 0x102},
    {"measure", no_argument, nullptr, 0x103},
    {"log", required_argument, nullptr, 0x104},
    {"output", required_argument, nullptr, 0x105},
    {"no-save", no_argument, nullptr, 0x106},
    {"stats", no_argument, nullptr, 0x107},
    {"spectrum", no_argument, nullptr, 0x108},
    {nullptr, 0, nullptr, 0},
};

// The first and last of the letters the script options above stand for.
static constexpr int first_script_option = 0x100;
static constexpr int last_script_option = 0x108;

// Appends to text (of command_line_text_size) as printf does; a text too long is cut.
static void add_text(char *text, const char *format, ...) {
    size_t used = std::strlen(text);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, size_t(command_line_text_size) - used, format, args);
    va_end(args);
}

void add_command_line_usage(char *text, const command_line_program *program) {
    add_text(text, "Usage: %s [OPTION]...%s\n", program->name,
             program->takes_file ? " [FILE]" : "");
    if (program->serial_device != nullptr) {
        add_text(text,
                 "Shows a two-channel digital storage oscilloscope: fetch, measure, print.\n");
    } else {
        add_text(text, "dsoview against a built-in simulated oscilloscope.\n");
    }
    add_text(text, "\n");
    if (program->serial_device != nullptr) {
        add_text(text,
                 "  -s, --serial DEVICE  serial device wired to the oscilloscope (default %s)\n",
                 program->serial_device);
    }
    add_text(text,
             "  -p, --printer PATH   printer device, or a file the prints are appended to,\n"
             "                       or cups (the desktop's default printer) or cups:NAME\n"
             "                       (default %s)\n"
             "  -f, --folder DIR     folder for saved files and the print file (default: the\n"
             "                       current folder; from / or home, ~/Documents/dsoview)\n"
             "      --average N      curves F6 F8 averages, 2 to 4096 (default 16); and in\n"
             "                       a run with --fetch, each source's N curves averaged\n"
             "      --save-settings  write the options given into the settings file and exit\n",
             program->printer_device);
    if (program->serial_device != nullptr) {
        add_text(text,
                 "  -l, --list-ports     list the serial ports and who may open them, and exit\n");
    }
    add_text(text,
             "  -h, --help           show this help and exit\n"
             "  -V, --version        show the version and exit\n");
    add_text(text,
             "\nWithout a window, from a script:\n"
             "      --fetch SOURCES  fetch SOURCES (CH1,CH2,REF1 ... REF4, comma-separated)\n"
             "                       and save them as F4 does; opens no window\n"
             "      --count N        rounds to run (default 1; 0: until stopped)\n"
             "      --interval SEC   seconds from the start of one round to the next, a\n"
             "                       decimal such as 2.5 (default 0)\n"
             "      --measure        the measurements of each curve on standard output\n"
             "      --stats          at the end, each source's count, mean, sigma, min and\n"
             "                       max of them on standard output (N not 1)\n"
             "      --log FILE       append the measurements to the log FILE\n"
             "      --output NAME    save as NAME.csv and NAME.png (NAME-001... when N is\n"
             "                       not 1) instead of the next free dsoview-NNN; a .csv or\n"
             "                       .png given at its end is taken off\n"
             "      --no-save        save no curve files\n"
             "      --spectrum       save the curves' flat-top spectra beside them, as\n"
             "                       NAME-spectrum.csv\n"
             "With --fetch, the exit status is 0 when every round succeeded, 1 when one\n"
             "failed, 2 for a refused command line; Ctrl-C ends the run.\n");
    if (program->takes_file) {
        add_text(text, "\nFILE is a waveform file saved with F4, loaded at start.\n");
    }
    add_text(text,
             "\nSettings: $XDG_CONFIG_HOME/dsoview/dsoview.conf (~/.config/dsoview/dsoview.conf),\n"
             "lines of serial = DEVICE, printer = PATH, folder = DIR, average = N; the options\n"
             "override it.\n"
             "The keys are named on the bottom rows of the screen; see %s(1).\n",
             program->name);
}

// The long option typed in argument, for a message: "--serial" of "--serial=x".
static void name_long_option(char *name, size_t size, const char *argument) {
    std::snprintf(name, size, "%.*s", int(std::strcspn(argument, "=")), argument);
}

// The long name of the option with short letter, for a message: "--help" of 'h'.
static const char *long_name_of(int letter) {
    for (const option &o : long_options) {
        if (o.name != nullptr && o.val == letter) {
            return o.name;
        }
    }
    return "";
}

// Ends the parse with status 2: the reason on the first line of stderr, then the usage.
static void refuse(command_line *destin, const command_line_program *program, const char *format,
                   ...) {
    destin->run = 0;
    destin->exit_status = 2;
    add_text(destin->err, "%s: ", program->name);
    size_t used = std::strlen(destin->err);
    va_list args;
    va_start(args, format);
    std::vsnprintf(destin->err + used, size_t(command_line_text_size) - used, format, args);
    va_end(args);
    make_printable(destin->err + used);  // the reason is one line; a name in it says "?"
    add_text(destin->err, "\n");
    add_command_line_usage(destin->err, program);
}

// ---------------------------------------------------------------- from a script

// Reads SOURCES of --fetch ("CH1,REF2", any case) into destin's sources; the reason it is
// refused into reason (command_line_text_size), "" when it is taken.
static void read_sources(const char *sources, script_request *destin, char *reason) {
    const char *item = sources;
    for (;;) {
        size_t length = std::strcspn(item, ",");
        int found = -1;
        for (int i = 0; i < bank_count; i++) {
            const char *name = bank_table[i].file_name;
            if (std::strlen(name) == length && strncasecmp(item, name, length) == 0) {
                found = i;
            }
        }
        if (found < 0) {
            std::snprintf(reason, size_t(command_line_text_size),
                          "unknown source '%.*s' (the sources are CH1, CH2, REF1 to REF4)",
                          int(length), item);
            return;
        }
        for (int k = 0; k < destin->source_count; k++) {
            if (destin->sources[k] == found) {
                std::snprintf(reason, size_t(command_line_text_size), "source %s given twice",
                              bank_table[found].file_name);
                return;
            }
        }
        destin->sources[destin->source_count++] = (signed char)found;
        if (item[length] == 0) {
            return;
        }
        item += length + 1;
    }
}

// Longest --interval taken: a year of seconds, far below any overflow of the ms count.
static constexpr double interval_max_s = 366.0 * 24 * 3600;

// Reads one script option (letter first_script_option ... last_script_option) into
// destin; the reason it is refused into reason.
static void read_script_option(int letter, const char *argument, script_request *destin,
                               char *reason) {
    char *end = nullptr;
    switch (letter) {
        case 0x100:
            read_sources(argument, destin, reason);
            break;
        case 0x101: {
            errno = 0;
            long long n = std::strtoll(argument, &end, 10);
            if (argument[0] < '0' || argument[0] > '9' || *end != 0 || errno != 0) {
                std::snprintf(reason, size_t(command_line_text_size),
                              "--count takes a whole number from 0 on, not '%s'", argument);
            }
            destin->count = n;
            break;
        }
        case 0x102: {
            // Only a decimal, as the help says: strtod would take "0x1p-3" and "1e3" too.
            size_t digits = std::strspn(argument, "0123456789");
            const char *rest = argument + digits;
            if (*rest == '.') {
                rest++;
                digits += std::strspn(rest, "0123456789");
                rest += std::strspn(rest, "0123456789");
            }
            bool plain = digits > 0 && *rest == 0;
            double s = std::strtod(argument, &end);
            if (!plain || *end != 0 || !std::isfinite(s) || s < 0 || s > interval_max_s) {
                std::snprintf(reason, size_t(command_line_text_size),
                              "--interval takes seconds from 0 to a year, not '%s'", argument);
            }
            destin->interval_ms = (long long)std::llround(s * 1000.0);
            break;
        }
        case 0x103:
            destin->measure = 1;
            break;
        case 0x104:
            if (argument[0] == 0) {
                std::snprintf(reason, size_t(command_line_text_size), "the log is an empty name");
            }
            destin->log = argument;
            break;
        case 0x105: {
            // "run1.csv" is the name run1: the files get their endings themselves.
            static char name[host_path_size];
            size_t length = std::strlen(argument);
            if (length >= sizeof name) {
                std::snprintf(reason, size_t(command_line_text_size),
                              "--output names too long a path");
                break;
            }
            if (length > 4 && (strcasecmp(argument + length - 4, ".csv") == 0 ||
                               strcasecmp(argument + length - 4, ".png") == 0)) {
                length -= 4;
            }
            std::snprintf(name, sizeof name, "%.*s", int(length), argument);
            const char *slash = std::strrchr(name, '/');
            const char *base = slash != nullptr ? slash + 1 : name;
            if (std::strcmp(argument, "-") == 0) {
                std::snprintf(reason, size_t(command_line_text_size),
                              "--output - names no file: the curves are saved as NAME.csv and "
                              "NAME.png, the rows go to standard output with --measure");
            } else if (base[0] == 0 || std::strcmp(base, ".") == 0 ||
                       std::strcmp(base, "..") == 0) {
                std::snprintf(reason, size_t(command_line_text_size), "--output '%s' names no file",
                              argument);
            }
            destin->output = name;
            break;
        }
        case 0x106:
            destin->no_save = 1;
            break;
        case 0x107:
            destin->stats = 1;
            break;
        default:  // 0x108
            destin->spectrum = 1;
            break;
    }
}

// The options given that only --fetch takes, and the combinations refused: the reason, or
// "" when request may run.  given holds which script options were given, by letter.
static void check_script_request(const script_request *request, const bool *given, const char *file,
                                 char *reason) {
    if (request->source_count == 0) {
        for (int letter = first_script_option + 1; letter <= last_script_option; letter++) {
            if (given[letter - first_script_option]) {
                std::snprintf(reason, size_t(command_line_text_size), "--%s needs --fetch",
                              long_name_of(letter));
                return;
            }
        }
        return;
    }
    if (file != nullptr) {
        std::snprintf(reason, size_t(command_line_text_size),
                      "--fetch loads no waveform file: '%s'", file);
    } else if (request->no_save && request->output != nullptr) {
        std::snprintf(reason, size_t(command_line_text_size),
                      "--no-save and --output exclude each other");
    } else if (request->no_save && request->spectrum) {
        std::snprintf(reason, size_t(command_line_text_size),
                      "--no-save and --spectrum exclude each other: the spectra are saved "
                      "beside the curve files");
    } else if (request->stats && request->count == 1) {
        std::snprintf(reason, size_t(command_line_text_size),
                      "--stats needs more than one round: a --count other than 1");
    }
}

// DESIGN: A command line names the devices; a refused one ends with status 2
void parse_command_line(int argc, char *argv[], const command_line_program *program,
                        command_line *destin) {
    destin->run = 1;
    destin->exit_status = 0;
    destin->serial_device = nullptr;
    destin->printer_device = nullptr;
    destin->folder = nullptr;
    destin->average = 0;
    destin->save_settings = 0;
    destin->list_ports = 0;
    destin->file = nullptr;
    destin->script = {};
    destin->script.count = 1;
    destin->out[0] = 0;
    destin->err[0] = 0;

    optind = 0;  // getopt starts afresh, its scan of an earlier argv forgotten
    opterr = 0;  // every message is dsoview's own
    char name[64] = {};
    bool script_given[last_script_option - first_script_option + 1] = {};
    static char reason[command_line_text_size];
    reason[0] = 0;
    for (;;) {
        int letter = getopt_long(argc, argv, short_options, long_options, nullptr);
        if (letter == -1) {
            break;
        }
        switch (letter) {
            case 's':
                if (program->serial_device == nullptr) {
                    refuse(destin, program,
                           "no --serial here: the serial line is the simulated oscilloscope");
                    return;
                }
                if (optarg[0] == 0) {
                    refuse(destin, program, "the serial device is an empty name");
                    return;
                }
                destin->serial_device = optarg;
                break;
            case 'p':
                if (optarg[0] == 0) {
                    refuse(destin, program, "the printer is an empty name");
                    return;
                }
                destin->printer_device = optarg;
                break;
            case 'f':
                if (optarg[0] == 0) {
                    refuse(destin, program, "the folder is an empty name");
                    return;
                }
                destin->folder = optarg;
                break;
            case 0x110: {
                // A whole number alone: "16", not "16x", "+16" or " 16".
                char *end = nullptr;
                errno = 0;
                long n = std::strtol(optarg, &end, 10);
                if (optarg[0] < '0' || optarg[0] > '9' || *end != 0 || errno != 0 ||
                    n < average_curves_min || n > average_curves_max) {
                    refuse(destin, program,
                           "--average takes a whole number from %d to %d, not '%s'",
                           average_curves_min, average_curves_max, optarg);
                    return;
                }
                destin->average = int(n);
                break;
            }
            case 'S':
                destin->save_settings = 1;
                break;
            case 'l':
                if (program->serial_device == nullptr) {
                    refuse(destin, program,
                           "no --list-ports here: the serial line is the simulated oscilloscope");
                    return;
                }
                destin->list_ports = 1;
                break;
            case 'h':
                destin->run = 0;
                add_command_line_usage(destin->out, program);
                return;
            case 'V':
                destin->run = 0;
                // The package's version, the same from every program of it; the demo says
                // that its instrument is simulated, so that nobody takes its curves for a
                // measurement.
                if (program->serial_device == nullptr) {
                    add_text(destin->out, "%s %s (simulated oscilloscope)\n", program->name,
                             DSOVIEW_VERSION);
                } else {
                    add_text(destin->out, "dsoview %s\n", DSOVIEW_VERSION);
                }
                return;
            case first_script_option:
            case first_script_option + 1:
            case first_script_option + 2:
            case first_script_option + 3:
            case first_script_option + 4:
            case first_script_option + 5:
            case first_script_option + 6:
            case first_script_option + 7:
            case last_script_option:
                script_given[letter - first_script_option] = true;
                read_script_option(letter, optarg, &destin->script, reason);
                if (reason[0] != 0) {
                    refuse(destin, program, "%s", reason);
                    return;
                }
                break;
            case ':':
                // An argument can only be missing at the very end: the option is the last
                // element, "--serial" or "-s" (alone or closing a cluster).
                if (std::strncmp(argv[optind - 1], "--", 2) == 0) {
                    name_long_option(name, sizeof name, argv[optind - 1]);
                } else {
                    std::snprintf(name, sizeof name, "-%c", optopt);
                }
                refuse(destin, program, "option %s needs an argument", name);
                return;
            default:  // '?'
                if (optopt == 'h' || optopt == 'V' || optopt == 'l' ||
                    optopt >= first_script_option ||
                    (optopt == 'S' && std::strncmp(argv[optind - 1], "--", 2) == 0)) {
                    // A known letter refused: only its long form can carry "=argument".
                    refuse(destin, program, "option --%s takes no argument", long_name_of(optopt));
                } else if (optopt != 0) {
                    refuse(destin, program, "unknown option -%c", optopt);
                } else {
                    // An unknown long option: getopt has moved past its element.
                    name_long_option(name, sizeof name, argv[optind - 1]);
                    refuse(destin, program, "unknown option %s", name);
                }
                return;
        }
    }

    // What is left after the options (getopt moved them all to the end) are files.
    if (optind < argc && !program->takes_file) {
        refuse(destin, program, "unexpected argument '%s'", argv[optind]);
        return;
    }
    if (argc - optind > 1) {
        refuse(destin, program, "one waveform file at a time, not '%s' and '%s'", argv[optind],
               argv[optind + 1]);
        return;
    }
    if (optind < argc) {
        destin->file = argv[optind];
    }
    if (destin->list_ports && (destin->save_settings || destin->file != nullptr)) {
        refuse(destin, program, "--list-ports goes alone");
        return;
    }
    if (destin->save_settings && destin->file != nullptr) {
        refuse(destin, program, "--save-settings saves settings, not '%s'", destin->file);
        return;
    }
    if (destin->save_settings && destin->serial_device == nullptr &&
        destin->printer_device == nullptr && destin->folder == nullptr && destin->average == 0) {
        refuse(destin, program,
               "--save-settings saves what --serial, --printer, --folder or --average give");
        return;
    }
    if (destin->script.source_count > 0 && (destin->list_ports || destin->save_settings)) {
        refuse(destin, program, "--fetch goes without --%s",
               destin->list_ports ? "list-ports" : "save-settings");
        return;
    }
    destin->script.average = destin->average;  // a run without a window averages only so
    check_script_request(&destin->script, script_given, destin->file, reason);
    if (reason[0] != 0) {
        refuse(destin, program, "%s", reason);
    }
}
