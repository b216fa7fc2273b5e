// posix.h - host side without a window: the termios serial port, the printer device and
// the folder files go into.
#pragma once

// Device the serial port opens: what install_host was told (the command line's
// DSOVIEW_SERIAL_DEVICE or --serial), or the demo's pseudo-terminal; "" until then.
extern const char *serial_device_path;

// Bytes the serial port takes from the device in one read, at most: a few hundred is what
// the line brings in a fraction of a second at 9600 baud.
constexpr int serial_block_size = 256;

// Device or file the printer stream writes to: what install_host was told (the command line's
// DSOVIEW_PRINTER_DEVICE, the demo's print file, or --printer); "" until then.
extern const char *printer_device_path;

// 1: the printer stream may create a missing file (install_host sets it from its settings,
// which main fills in with printer_may_create_file).
extern int printer_create_file;

// 1: the print file is the one dsoview makes itself (the demo's default, not a path named
// with --printer or in the settings file): printer_device_path is its name, which lies in
// the files' folder (files.folder), each print works out printer_create_file for it, and
// it is opened without following a symbolic link, as a save is.
extern int printer_own_file;

struct long_notice;

// Words why the printer path would not open (error, an errno) for the notice row, after
// "Printer not ready: ": "/dev/lp0 does not exist", "permission denied (join group lp)",
// "no printer answers at /dev/usb/lp0" (ENXIO, ENODEV), "… is a symbolic link" (dsoview's
// own print file), "cannot open …: " and the errno's words for any other.
void word_printer_failure(const char *path, int error, long_notice *destin);

// What printer_create_file should be for path: 1 when it names a plain file, there or not
// yet, in a folder that exists outside /dev; 0 for a device, a FIFO, a folder, a dangling
// link, a path under /dev or a missing folder (a printer not plugged in is never made a file).
int printer_may_create_file(const char *path);

// How long the printer may take no byte at all before the print is given up, ms.
constexpr int printer_stall_default_ms = 10000;

// A busy printer is waited on in slices this long, ms, the window's events handled between
// them.
constexpr int printer_wait_slice_default_ms = 20;

// Puts the termios serial port into the serial table.
void use_termios_serial(void);

// From now on a failed open of the serial port is said on stderr only when its reason
// differs from the last one said, or an open worked in between (a run without a window
// says its rounds' failures itself, once for a streak of them).
void say_serial_failures_once(void);

// Puts the printer device into the printer table.
void use_device_printer(void);

// Puts the folder files go into (posix_folder; POSIX files, libpng pictures) into the files
// table.
void use_posix_files(void);

// ---------------------------------------------------------------- the process

// Opens each of the standard descriptors 0, 1 and 2 that is closed (a start with ">&-", or
// from a desktop that starts programs so) on /dev/null, so that the first file opened
// (a log, the serial line, the window's connection) never takes its number and receives
// what is meant for standard output or error.  main calls it before anything else.
void open_standard_descriptors(void);

// ---------------------------------------------------------------- libraries some runs need

// A shared library that only some runs need: opened, with its functions, the first time a
// run needs it, and never closed.
struct host_library {
    const char *file;     // what dlopen is given: "libcups.so.2"
    const char *package;  // the Debian package that installs it: "libcups2"
    void *handle;         // null until it is open
    bool tried;           // the open was tried (and failed, while handle is null)
    char failure[512];    // why it is not open, in the loader's words; "" while it is
};

// Opens destin's library the first time it is asked, and find_functions finds its
// functions (each with host_function); 1 when the library and every one of them are
// there, on every later call too; 0, with the reason in destin->failure, when not.
int open_host_library(host_library *destin, int (*find_functions)(host_library *));

// The address of the function name in destin's open library; null (the reason in
// destin->failure) when the library lacks it.
void *host_library_symbol(host_library *destin, const char *name);

// Finds the function name of destin's open library into *function; 1 when found.
template <typename function_type>
int host_function(host_library *destin, const char *name, function_type *function) {
    *function = reinterpret_cast<function_type>(host_library_symbol(destin, name));
    return *function != nullptr;
}

// Each opens its library when it is not open yet: null when it is, otherwise why it is not
// (the loader's words).
const char *open_cups_library(void);  // libcups: a print on the desktop's print system
const char *open_png_library(void);   // libpng: a saved picture, the print system's page

// How long the desktop's print system may take to take the connection, and to answer each
// request, before a print to it is given up, ms.
constexpr int cups_connect_limit_default_ms = 5000;
constexpr int cups_request_limit_default_ms = 10000;

// A run that cannot go on without destin's library: says on stderr that it cannot do what
// (for example "open the window"), why, and which package to install, and ends with
// status 1.
[[noreturn]] void end_without_library(host_library *destin, const char *what);

// ---------------------------------------------------------------- a run without a window

// From now on SIGINT, SIGTERM and SIGHUP only note that the run is to stop
// (stop_signal_caught); the run looks at the note between its steps and ends itself.
void catch_stop_signals(void);

// 1 once SIGINT, SIGTERM or SIGHUP came after catch_stop_signals.
int stop_signal_caught(void);

// The host without a window: catch_stop_signals, and a stop signal is what a close request
// of the window would be (host.close_requested), so a save in progress undoes itself.
void use_stop_signals_host(void);

// Waits wait_ms, or less: until a stop signal comes (at once if one came already).
void wait_unless_stopped(long long wait_ms);

// 1 when standard error is a terminal (progress is drawn in place there).
int stderr_is_terminal(void);

// ---------------------------------------------------------------- test seams
// Set only by the tests and fuzz targets; the programs leave them as they are.

// The stall limit in force, printer_stall_default_ms: the tests and fuzz_host shorten it, so
// that a printer that takes nothing costs them milliseconds, not 10 s.
extern int printer_stall_ms;

// The wait slice in force, printer_wait_slice_default_ms: fuzz_host shortens it, so that a
// printer that stopped costs an input milliseconds, not a fifth of a second.
extern int printer_wait_slice_ms;

// Bytes the printer's device still holds on their way out (a FIFO's unread bytes, a serial
// line's output queue; 0 for a file); a print ends once they are gone.  The printer tests
// and fuzz_host put a slower line in its place, since a pty passes its bytes on at once.
extern int (*printer_queued_bytes)(int fd);

// libcups as the print opens it: the tests put a file that is not there in its place, for
// a machine without the print system.
extern host_library cups_library;

// The print system's limits in force, cups_connect_limit_default_ms and
// cups_request_limit_default_ms: the tests shorten them, so that a print system that never
// answers costs them a fraction of a second.
extern int cups_connect_limit_ms;
extern int cups_request_limit_ms;
