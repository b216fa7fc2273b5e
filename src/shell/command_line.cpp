// command_line.cpp - the options dsoview and dsoview-demo take, read before anything opens.
//
//   dsoview [--serial DEVICE] [--printer PATH] [--folder DIR] [--save-settings] [FILE]
//   dsoview --list-ports
//   dsoview-demo [--printer PATH] [--folder DIR] [--save-settings] [FILE]
//   either: --help, --version
//
// A command line that is refused ends the program with status 2 before a window, a
// serial port or a printer is touched, so a typing mistake never leaves a half-started
// viewer behind.  What is given replaces the settings file's and the defaults for this
// run only, or, with --save-settings, is written into the settings file.

#include <getopt.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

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
    {"serial", required_argument, nullptr, 's'}, {"printer", required_argument, nullptr, 'p'},
    {"folder", required_argument, nullptr, 'f'}, {"save-settings", no_argument, nullptr, 'S'},
    {"list-ports", no_argument, nullptr, 'l'},   {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
};

// Appends to text (of command_line_text_size) as printf does; a text too long is cut.
static void add_text(char *text, const char *format, ...) {
    size_t used = std::strlen(text);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, size_t(command_line_text_size) - used, format, args);
    va_end(args);
}

static void add_usage(char *text, const command_line_program *program) {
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
             "      --save-settings  write the options given into the settings file and exit\n",
             program->printer_device);
    if (program->serial_device != nullptr) {
        add_text(text,
                 "  -l, --list-ports     list the serial ports and who may open them, and exit\n");
    }
    add_text(text,
             "  -h, --help           show this help and exit\n"
             "  -V, --version        show the version and exit\n");
    if (program->takes_file) {
        add_text(text, "\nFILE is a waveform file saved with F4, loaded at start.\n");
    }
    add_text(text,
             "\nSettings: $XDG_CONFIG_HOME/dsoview/dsoview.conf (~/.config/dsoview/dsoview.conf),\n"
             "lines of serial = DEVICE, printer = PATH, folder = DIR; the options override it.\n"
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
    add_text(destin->err, "\n");
    add_usage(destin->err, program);
}

// DESIGN: A command line names the devices; a refused one ends with status 2
void parse_command_line(int argc, char *argv[], const command_line_program *program,
                        command_line *destin) {
    destin->run = 1;
    destin->exit_status = 0;
    destin->serial_device = nullptr;
    destin->printer_device = nullptr;
    destin->folder = nullptr;
    destin->save_settings = 0;
    destin->list_ports = 0;
    destin->file = nullptr;
    destin->out[0] = 0;
    destin->err[0] = 0;

    optind = 0;  // getopt starts afresh, its scan of an earlier argv forgotten
    opterr = 0;  // every message is dsoview's own
    char name[64] = {};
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
                add_usage(destin->out, program);
                return;
            case 'V':
                destin->run = 0;
                // The package's version, the same from every program of it.
                add_text(destin->out, "dsoview %s\n", DSOVIEW_VERSION);
                return;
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
        destin->printer_device == nullptr && destin->folder == nullptr) {
        refuse(destin, program, "--save-settings saves what --serial, --printer or --folder give");
        return;
    }
}
