// memory.h - the memory side of the host, for tests, benchmarks and fuzz targets only:
// nothing shown, keys only from the queue, a serial port that plays back a set reply,
// a printer that keeps its bytes, a folder of a few files in memory.  It lives in its own library
// (dsoview_memory), which the programs do not link.
#pragma once

#include "platform/platform.h"

// What host.say said last ("" at the start), and how often it said anything.
extern char memory_said[sizeof(long_notice::text)];
extern int memory_said_count;

// Bytes the memory serial port sent, and the reply it plays back.
extern unsigned char memory_serial_sent[4096];
extern int memory_serial_sent_count;
// Sets the bytes the memory serial port delivers next; after them it times out.
void memory_serial_reply(const unsigned char *bytes, int count);
// Bytes the memory serial port still takes before its output queue stays full (-1: every
// byte); once it is 0, each send waits its whole time on the port's clock for room, the
// host's events looked at, and gives up.
extern int memory_serial_takes;
// The memory serial port's clock, ms: it stands still unless a test moves it.
extern long long memory_serial_clock_ms;
// What the memory serial port's open returns (0: it opens), and the failure it words.
extern int memory_serial_open_error;
// The line settings its last open was handed.
extern serial_line_settings memory_serial_line;
extern long_notice memory_serial_failure;

// Bytes the memory printer took, and whether it takes them.
extern unsigned char memory_printer_bytes[65536];
extern int memory_printer_count;
extern int memory_printer_ready;            // 1: takes every byte; 0: refuses
extern long_notice memory_printer_outcome;  // what printer.outcome gives ("" at the start)

// A file of the memory folder: its name and its bytes.  A picture is kept as the 640 x 350
// screen it was made from, one colour index a byte, row by row.
constexpr int memory_file_max = 16;         // files the folder holds at once
constexpr int memory_file_room = 1 << 18;   // bytes a file holds: a CSV of six banks, a picture
constexpr int memory_file_name_size = 128;  // a name's characters, its NUL included
struct memory_file {
    int used;                          // 1: the slot holds a file
    int open;                          // 1: a handle to it is open for writing
    char name[memory_file_name_size];  // as given to create_new, rename or memory_file_put
    int size;                          // bytes in it
    unsigned char bytes[memory_file_room];
};
extern memory_file memory_files[memory_file_max];

// From the memory_files_fail_from-th files operation on (counted from 1 after
// use_memory_platform; 0: never), every operation but remove fails with
// memory_files_error: a folder that turns read-only, a disk that fills up mid-save.
extern int memory_files_fail_from;
extern int memory_files_error;
// Files operations called since use_memory_platform.
extern int memory_files_calls;

// What files.local_clock_now gives: a fixed moment, 2026-12-22T14:03:07.512+01:00 after
// use_memory_platform, which a test may change.
extern local_clock memory_local_clock;

// The source text the latest picture was written with ("" for none).
extern char memory_picture_source[64];

// The file called name, or null.
const memory_file *memory_file_named(const char *name);
// What the memory folder's files.folder gives: the path and shown name ("" at the start: the
// current folder) and the errno (0).
extern char memory_folder_path[host_path_size];
extern char memory_folder_shown[host_path_size];
extern int memory_folder_error;

// Files in the folder.
int memory_file_count(void);
// Puts a file called name holding count bytes into the folder, replacing one of that name.
void memory_file_put(const char *name, const char *bytes, int count);

// Status with which the memory host ends the program when a wait for a key finds no key left.
constexpr int keys_exhausted_status = 99;

// Puts the memory side in all four tables and empties its queues and its folder.
void use_memory_platform(void);
