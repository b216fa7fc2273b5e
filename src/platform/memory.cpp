// memory.cpp - the memory side of the host: nothing shown, keys only from the queue,
// a serial port that plays back a set reply, a printer that keeps its bytes.

#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

// ---------------------------------------------------------------- screen and keyboard

static void memory_present(void) {
}

// Nobody types on the memory side: a wait for a key with none queued ends the program.
static void memory_wait_events(int timeout_ms) {
    // read_key_byte waits with -1 and loops until a byte is queued, so returning here would spin
    // for ever. A wait with a timeout of 0 or more just returns.
    if (timeout_ms < 0 && queued_key_bytes() == 0) {
        host.end_program(keys_exhausted_status);
    }
}

static void memory_end_program(int status) {
    std::exit(status);
}

// ---------------------------------------------------------------- serial port

unsigned char memory_serial_sent[4096];
int memory_serial_sent_count = 0;

// The reply being played back: reply_next is the next byte to hand out, and the reply is used up
// once it reaches reply_count.
static unsigned char reply_bytes[8192];
static int reply_count = 0;
static int reply_next = 0;

// Replaces the earlier reply, read or not, and starts from its first byte. Bytes beyond the buffer
// are cut off.
void memory_serial_reply(const unsigned char *bytes, int count) {
    if (count < 0) {
        count = 0;
    }
    if (count > int(sizeof reply_bytes)) {
        count = int(sizeof reply_bytes);
    }
    std::memcpy(reply_bytes, bytes, size_t(count));
    reply_count = count;
    reply_next = 0;
}

static int memory_serial_open(void) {
    return 0;
}

// Once the buffer is full, further bytes are dropped and the count stays at its size.
static void memory_send_byte(unsigned char b) {
    if (memory_serial_sent_count < int(sizeof memory_serial_sent)) {
        memory_serial_sent[memory_serial_sent_count++] = b;
    }
}

// The argument is ignored: with the reply used up, -1 comes back at once. Bytes are unsigned, so
// 0xFF reads as 255 and cannot be taken for that -1.
static int memory_receive_byte(int) {
    if (reply_next >= reply_count) {
        return -1;
    }
    return reply_bytes[reply_next++];
}

// Skips the unread rest; receiving then gives -1 until memory_serial_reply sets a new reply.
static void memory_discard_input(void) {
    reply_next = reply_count;
}

static const char *memory_device(void) {
    return "memory";
}

// No operation here advances this clock: time stands still until the variable is set.
long long memory_serial_clock_ms = 0;

static long long memory_clock_ms(void) {
    return memory_serial_clock_ms;
}

// ---------------------------------------------------------------- printer

unsigned char memory_printer_bytes[65536];
int memory_printer_count = 0;
int memory_printer_ready = 1;

// Takes all the bytes or none; 1 means taken. With 65530 bytes kept, 6 more fit and 7 are refused.
static int memory_write_stream(const unsigned char *bytes, int count) {
    if (!memory_printer_ready || count < 0 ||
        count > int(sizeof memory_printer_bytes) - memory_printer_count) {
        return 0;
    }
    std::memcpy(memory_printer_bytes + memory_printer_count, bytes, size_t(count));
    memory_printer_count += count;
    return 1;
}

// ---------------------------------------------------------------- tables

void use_memory_platform(void) {
    host = {memory_present, memory_wait_events, memory_end_program};
    serial = {memory_serial_open,   memory_send_byte, memory_receive_byte,
              memory_discard_input, memory_device,    memory_clock_ms};
    printer = {memory_write_stream};
    clear_key_queue();
    memory_serial_sent_count = 0;
    reply_count = reply_next = 0;
    memory_serial_clock_ms = 0;
    memory_printer_count = 0;
    memory_printer_ready = 1;
}
