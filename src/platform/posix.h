// posix.h - host side without a window: the termios serial port and the printer device.
#pragma once

// Device the serial port opens: DSOVIEW_SERIAL_DEVICE unless an executable points it elsewhere.
extern const char *serial_device_path;

// Bytes the serial port takes from the device in one read, at most: a few hundred is what
// the line brings in a fraction of a second at 9600 baud.
constexpr int serial_block_size = 256;

// Device or file the printer stream writes to: DSOVIEW_PRINTER_DEVICE unless changed.
extern const char *printer_device_path;

// 1: the printer stream may create a missing file (the demo's print file); 0: never.
extern int printer_create_file;

// How long the printer may take no byte at all before the print is given up, ms.
constexpr int printer_stall_default_ms = 10000;

// The stall limit in force: printer_stall_default_ms; tests shorten it so as not to wait 10 s.
extern int printer_stall_ms;

// Bytes the printer's device still holds on their way out (a FIFO's unread bytes, a serial
// line's output queue; 0 for a file); a print ends once they are gone.  Tests put a slower
// line in its place: a pty passes its bytes on at once.
extern int (*printer_queued_bytes)(int fd);

// Puts the termios serial port into the serial table.
void use_termios_serial(void);

// Puts the printer device into the printer table.
void use_device_printer(void);
