// shell.h - start-up and the main command loop.
#pragma once

#include "display/display.h"

// Empties the banks and the comment, places the cursors, sets up the screen and the serial
// line, draws the graticule.
void start_up(void);

// The main menu: F1 to F8 and F10, each a command; "q" or "Q" as a key's first byte, or
// F10, ends the program.
extern const menu main_menu;

// Runs the main menu: prints its bar, reads a key, runs its command, and again; ends the
// program on "q", "Q" or F10.
void main_command_loop(void);

// ---------------------------------------------------------------- command line

// What one program takes on its command line, and what it uses when told nothing.
struct command_line_program {
    const char *name;            // the program's name, first word of its usage and messages
    const char *serial_device;   // default serial device; nullptr: --serial is refused
    const char *printer_device;  // default printer device or print file
    int takes_file;              // 1: one waveform file may follow the options; 0: none
};

// Room for the usage text and a reason, with long device paths in both.
constexpr int command_line_text_size = 4096;

// ---------------------------------------------------------------- from a script

// What --fetch and the options beside it ask for: rounds without a window, each fetching
// the sources, saving them as F4 does and writing their measurements.
struct script_request {
    signed char sources[bank_count];  // bank indices in the order given
    int source_count;                 // 0: no --fetch, the window as always
    long long count;                  // rounds; 0 until stopped
    long long interval_ms;            // from the start of one round to the next
    int measure;                      // 1: measurement rows on stdout
    const char *log;                  // the log the rows are appended to, or null
    const char *output;               // NAME of NAME.csv / NAME-001.csv, or null
    int no_save;                      // 1: no curve files
    int average;                      // --average N: each source's N good curves averaged;
                                      // 0: each source fetched once
    int stats;                        // 1: each source's statistics on stdout at the end
    int spectrum;                     // 1: the flat-top spectra saved beside the curve files
};

// Runs the rounds request asks for, the host side installed without a window, and gives
// the exit status: 0 when every round succeeded (a stop signal included), 1 when any
// failed, 2 when the log named is refused (before anything is fetched; the reason and
// program's usage on stderr).
int run_script(const script_request *request, const command_line_program *program);

// Appends program's usage text to text (command_line_text_size), as --help prints it.
void add_command_line_usage(char *text, const command_line_program *program);

// ---------------------------------------------------------------- command line

// A parsed command line: whether the program runs, and with which devices.
struct command_line {
    int run;                           // 1: start the program; 0: end with exit_status
    int exit_status;                   // 0 after --help or --version; 2 when refused
    const char *serial_device;         // --serial; nullptr when not given
    const char *printer_device;        // --printer; nullptr when not given
    const char *folder;                // --folder; nullptr when not given
    int average;                       // --average N; 0 when not given
    int save_settings;                 // 1: --save-settings, write them and end
    int list_ports;                    // 1: --list-ports, list them and end
    const char *file;                  // the waveform file named, nullptr when none
    script_request script;             // --fetch and its options; source_count 0: none
    char out[command_line_text_size];  // for stdout: the usage text or the version
    char err[command_line_text_size];  // for stderr: the reason, then the usage text
};

// dsoview: its defaults are the build settings DSOVIEW_SERIAL_DEVICE and DSOVIEW_PRINTER_DEVICE.
extern const command_line_program dsoview_program;

// dsoview-demo: its line is the simulated instrument; prints go to dsoview-print.prn.
extern const command_line_program demo_program;

// Reads argv (getopt_long; the options may be reordered in argv) against program into destin.
// Touches nothing else: no device is opened and nothing is printed.
void parse_command_line(int argc, char *argv[], const command_line_program *program,
                        command_line *destin);
