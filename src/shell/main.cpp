// main.cpp - the entry point of dsoview and dsoview-demo: the command line, the settings
// file, the host side, then start-up and the main menu.
//
// The command line is read before install_host, so that --help, --version and a refused
// command line end the program before a window, a serial port or a printer is opened, and
// the devices it names are the ones the host side is handed.  Each setting comes from the
// command line, else from the settings file, else from the program's default.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "link/link.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/settings.h"
#include "shell/shell.h"

#if DSOVIEW_DEMO
static const command_line_program *const this_program = &demo_program;
#else
static const command_line_program *const this_program = &dsoview_program;
#endif

static command_line given;       // the command line this run was started with
static settings_file from_file;  // what the settings file gives
static char settings_path[host_path_size];

// --save-settings: the options given, into the settings file; the exit status.
static int save_settings(void) {
    static settings_values values;
    values = {};
    const char *const given_values[] = {given.serial_device, given.printer_device, given.folder};
    char *const fields[] = {values.serial, values.printer, values.folder};
    for (int i = 0; i < 3; i++) {
        if (given_values[i] != nullptr) {
            std::snprintf(fields[i], host_path_size, "%s", given_values[i]);
        }
    }
    if (given.average > 0) {
        std::snprintf(values.average, sizeof values.average, "%d", given.average);
    }
    if (save_settings_file(settings_path, &values, stderr) != 0) {
        return 1;
    }
    std::printf("Saved the settings in %s\n", settings_path);
    return 0;
}

// The value of a setting: the command line's, else the file's, else fallback.
static const char *setting(const char *on_command_line, const char *in_file, const char *fallback) {
    if (on_command_line != nullptr) {
        return on_command_line;
    }
    return in_file[0] != 0 ? in_file : fallback;
}

// DESIGN: A command line names the devices; a refused one ends with status 2
// DESIGN: A settings file, read with every start, overridden by the command line
// DESIGN: Closed standard descriptors are opened on /dev/null first
int main(int argc, char *argv[]) {
    open_standard_descriptors();  // before anything opens a file
    parse_command_line(argc, argv, this_program, &given);
    std::fputs(given.out, stdout);
    std::fputs(given.err, stderr);
    if (!given.run) {
        return given.exit_status;
    }
    if (given.list_ports) {
        print_serial_ports(stdout);
        return 0;
    }
    settings_file_path(settings_path);
    if (given.save_settings) {
        return save_settings();
    }
    read_settings_file(settings_path, &from_file, stderr);

    // dsoview-demo's line is its own simulated instrument: the file's serial is not for it.
    const char *serial_device = nullptr;
    if (this_program->serial_device != nullptr) {
        serial_device =
            setting(given.serial_device, from_file.values.serial, this_program->serial_device);
    }
    const char *printer_device =
        setting(given.printer_device, from_file.values.printer, this_program->printer_device);
    // The print file the program names itself goes into the folder, and is never followed
    // through a symbolic link; a path given is used as given.
    // DESIGN: The printer device is opened per print and waited on to the last byte
    int own_file = printer_device == this_program->printer_device &&
                   std::strchr(printer_device, '/') == nullptr;
    const host_settings settings = {
        serial_device,
        printer_device,
        own_file || printer_may_create_file(printer_device),
        own_file,
        setting(given.folder, from_file.values.folder, ""),
        given.script.source_count == 0,  // --fetch: no window, nothing of SDL
    };
    install_host(&settings);
    if (given.script.source_count > 0) {
        return run_script(&given.script, this_program);
    }
    start_up();
    // F6 F8's number of curves: the command line's, else the file's (read as a whole number
    // from 2 to 4096 or not taken), else 16.
    static_assert(settings_average_min == average_curves_min &&
                  settings_average_max == average_curves_max);
    if (given.average > 0) {
        choose_average_curves(given.average);
    } else if (from_file.values.average[0] != 0) {
        choose_average_curves(std::atoi(from_file.values.average));
    }
    // The first line of the settings file that could not be used, unless the port's
    // reason holds the row.
    if (from_file.bad_lines > 0 && notice_row_clear()) {
        show_long_notice(&from_file.first_bad);
    }
    if (given.file != nullptr) {
        load_at_start_up(given.file);  // over the start-up screen, as F3 would load it
    }
    main_command_loop();  // ends the program itself, always with status 0
    return 0;
}
