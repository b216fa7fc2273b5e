// memory.h - the memory side of the host, for tests, benchmarks and fuzz targets only:
// nothing shown, keys only from the queue, a serial port that plays back a set reply,
// a printer that keeps its bytes.  It lives in its own library (dsoview_memory), which
// the programs do not link.
#pragma once

#include "platform/platform.h"

// Bytes the memory serial port sent, and the reply it plays back.
extern unsigned char memory_serial_sent[4096];
extern int memory_serial_sent_count;
// Sets the bytes the memory serial port delivers next; after them it times out.
void memory_serial_reply(const unsigned char *bytes, int count);
// The memory serial port's clock, ms: it stands still unless a test moves it.
extern long long memory_serial_clock_ms;

// Bytes the memory printer took, and whether it takes them.
extern unsigned char memory_printer_bytes[65536];
extern int memory_printer_count;
extern int memory_printer_ready;  // 1: takes every byte; 0: refuses

// Status with which the memory host ends the program when a wait for a key finds no key left.
constexpr int keys_exhausted_status = 99;

// Puts the memory side in all three tables and empties its queues.
void use_memory_platform(void);
