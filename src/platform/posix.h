// posix.h - host side without a window: the termios serial port, the printer device and
// the current folder.
#pragma once

// Device the serial port opens: DSOVIEW_SERIAL_DEVICE unless an executable points it elsewhere.
extern const char *serial_device_path;

// Device or file the printer stream writes to: DSOVIEW_PRINTER_DEVICE unless changed.
extern const char *printer_device_path;

// 1: the printer stream may create a missing file (the demo's print file); 0: never.
extern int printer_create_file;

// How long the printer may take no byte at all before the print is given up, ms.
constexpr int printer_stall_default_ms = 10000;

// The stall limit in force: printer_stall_default_ms; tests shorten it so as not to wait 10 s.
extern int printer_stall_ms;

// Puts the termios serial port into the serial table.
void use_termios_serial(void);

// Puts the printer device into the printer table.
void use_device_printer(void);

// Puts the current folder (POSIX files, libpng pictures) into the files table.
void use_posix_files(void);
