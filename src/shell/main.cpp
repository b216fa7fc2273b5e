// main.cpp - the entry point of dsoview and dsoview-demo: the command line, the host side,
// then start-up and the main menu.
//
// The command line is read before install_host, so that --help, --version and a refused
// command line end the program before a window, a serial port or a printer is opened, and
// the devices it names (or its defaults) are the ones the host side is handed.

#include <cstdio>

#include "files/files.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "shell/shell.h"

#if DSOVIEW_DEMO
static const command_line_program *const this_program = &demo_program;
#else
static const command_line_program *const this_program = &dsoview_program;
#endif

static command_line given;  // the command line this run was started with

// DESIGN: A command line names the devices; a refused one ends with status 2
int main(int argc, char *argv[]) {
    parse_command_line(argc, argv, this_program, &given);
    std::fputs(given.out, stdout);
    std::fputs(given.err, stderr);
    if (!given.run) {
        return given.exit_status;
    }
    const host_settings settings = {
        given.serial_device,
        given.printer_device,
        printer_may_create_file(given.printer_device),
    };
    install_host(&settings);
    start_up();
    if (given.file != nullptr) {
        load_at_start_up(given.file);  // over the start-up screen, as F3 would load it
    }
    main_command_loop();  // ends the program itself, always with status 0
    return 0;
}
