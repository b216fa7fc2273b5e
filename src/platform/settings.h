// settings.h - the bench the viewer runs at, as the host knows it: the settings file, the
// serial ports of the machine and why one would not open, the folder files go into, and
// the desktop's printers.
#pragma once

#include <cstdio>

#include "platform/platform.h"

// ---------------------------------------------------------------- the settings file

// What a settings file (or a command line) gives; "" where it gives nothing.
struct settings_values {
    char serial[host_path_size];   // the serial device wired to the oscilloscope
    char printer[host_path_size];  // a printer device or print file, "cups" or "cups:NAME"
    char folder[host_path_size];   // where saves, logs and the print file go; "~/" allowed
    char average[host_path_size];  // the curves F6 F8 averages, in digits: 2 to 4096
};

// The numbers of curves an average setting takes (the link's average_curves_min and
// average_curves_max).
constexpr int settings_average_min = 2;
constexpr int settings_average_max = 4096;

// What a read of the settings file found.
struct settings_file {
    settings_values values;  // the keys it set; a key set twice keeps its last line
    int bad_lines;           // lines that could not be used (an unreadable file is one)
    long_notice first_bad;   // the first of them, worded for the notice row; "" when none
};

// Room for a group's name.
constexpr int group_name_size = 64;

// The settings file: $XDG_CONFIG_HOME/dsoview/dsoview.conf, or ~/.config/dsoview/dsoview.conf
// when XDG_CONFIG_HOME is unset or empty; "" when HOME is not set either.
void settings_file_path(char path[host_path_size]);

// Reads the settings file at path into destin: lines of "key = value", "#" comments and
// blank lines; a value in double or single quotes without them, a leading "~/" of serial
// and printer made the home folder.  Each line that cannot be used (an unknown key, no "=",
// an empty value, a quote not closed, an average that is no whole number from 2 to 4096, a
// [section], a line too long) is named on err with
// the file and its line number, and the rest of the file still applies.  A file that is
// not there (or a path of "") gives nothing and is no fault; one that is no regular file
// or is larger than 1 MB is not read (said as one bad line), so the defaults hold.
void read_settings_file(const char *path, settings_file *destin, std::FILE *err);

// Writes the keys of values that are not "" into the settings file at path, making it and
// its folder when they are not there: a key's first line is replaced, its later lines
// dropped, a key not there yet is added at the end; every other line, comments, NUL bytes
// and all, stays as it was.  A relative path is written as an absolute one, and a value in
// quotes when it would not read back as given otherwise; a value holding a line end is
// refused.  A path that is a symbolic link is written through to its target.  The file is
// written beside the old one under a name of its own and renamed over it, with the folder
// locked from the read to the rename, so a failure leaves the old file whole and two saves
// at once each keep the other's keys.  0, or the errno that stopped it (said on err; a path
// of "" is "cannot find the settings folder: HOME is not set").
int save_settings_file(const char *path, const settings_values *values, std::FILE *err);

// path as notices name it: "~/" in place of the home folder at its start.
void shown_path(const char *path, char shown[host_path_size]);

// ---------------------------------------------------------------- serial ports

// One serial port of the machine.
struct serial_port_entry {
    char by_id[host_path_size];   // its stable name under /dev/serial/by-id, "" when none
    char device[host_path_size];  // the device: /dev/ttyUSB0
    char description[256];        // what the port says it is (a USB adapter's maker, product)
    int may_open;                 // 1: this user may read and write it
    char group[group_name_size];  // when not: the group to join, "" when no group would do
};

// Serial ports list_serial_ports gives at most.
constexpr int serial_port_max = 32;

// Opens the library that lists the serial ports (libserialport) when it is not open yet:
// null when it is, otherwise why it is not (the loader's words).
const char *open_serial_port_library(void);

// The serial ports of the machine: every port the port library finds (a pseudo-terminal is
// none), in its order; their number.
int list_serial_ports(serial_port_entry ports[serial_port_max]);

// The lister the open's hint and print_serial_ports ask (list_serial_ports); tests put a
// list of their own here.
extern int (*serial_port_lister)(serial_port_entry ports[serial_port_max]);

// Whether this user may read and write device (1) and, when not, the group whose members
// may, into group ("" when the device's group may not either, or the device is not there).
int may_open_device(const char *device, char group[group_name_size]);

// Adds to destin, after lead, why this user may not open device: "permission denied (join
// group G)" when the members of G may, else "permission denied (only its owner may open it)".
void add_permission_reason(long_notice *destin, const char *device, const char *lead);

// Prints every serial port of the machine, one a line, as --list-ports shows them; a line
// that says so when there is none.
void print_serial_ports(std::FILE *out);

// Words why device would not open into destin: error is ENOTTY for a device that is no
// serial port, ENOENT (ENXIO, ENODEV) for a port that is not there, EACCES for one this user
// may not open, or any other errno.  When the machine has exactly one other serial port
// this user may open, the notice names it.
void word_serial_failure(const char *device, int error, long_notice *destin);

// ---------------------------------------------------------------- the folder files go into

// The folder --folder or the settings file named, "" when neither did.
extern char folder_setting[host_path_size];

// The folder rule: setting ("~/" at its start the home folder) when it is not "";
// otherwise the current folder, unless that is "/" or the home folder itself (as a start
// from the desktop's menu gives), when it is the documents folder ($XDG_DOCUMENTS_DIR,
// the XDG_DOCUMENTS_DIR line of the user-dirs.dirs file, ~/Documents) with "dsoview" under
// it.  path and shown as files.folder gives them; nothing is made.
void resolve_folder(const char *setting, char path[host_path_size], char shown[host_path_size]);

// The folder rule for files.folder: resolve_folder over folder_setting, the folder made
// (with the folders above it) when it is not there, and checked for being writable.
int posix_folder(char path[host_path_size], char shown[host_path_size]);

// ---------------------------------------------------------------- what install_host is handed

// Puts the printer and the folder of settings where the host sides read them, and the
// printer it names into the printer table: the desktop's print system for "cups" and
// "cups:NAME", the printer device otherwise.
void use_settings_printer_and_folder(const host_settings *settings);

// ---------------------------------------------------------------- the desktop's printers

// 1 when a printer setting names the desktop's print system: "cups" (the default
// printer) or "cups:NAME" (a named one).
int names_print_system(const char *printer_setting);

// Puts the desktop's print system into the printer table: each print goes as one page,
// the print's dots black on white as a PNG, landscape and fitted to the page, titled
// "dsoview screen", to queue ("" for the default printer).
void use_cups_printer(const char *queue);
