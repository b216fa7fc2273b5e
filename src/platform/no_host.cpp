// no_host.cpp - the host tables as they stand before install_host fills them in: a host
// with nothing behind it, so that the core links and runs without any host side.

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

static void no_present(void) {
}

// No key can ever come: a wait for one without a time limit ends the program.
static void no_wait_events(int timeout_ms) {
    if (timeout_ms < 0) {
        host.end_program(0);
    }
}

static void no_end_program(int status) {
    std::exit(status);
}

static int no_serial_open(const serial_line_settings *) {
    return 0;  // a line that is there and silent
}

static int no_send_byte(unsigned char, int) {
    return 1;  // taken, and nothing ever answers
}

static int no_receive_byte(int) {
    return -1;  // a silent line: every receive times out at once
}

static void no_discard_input(void) {
}

static const char *no_device(void) {
    return "";
}

static long long no_clock_ms(void) {
    return 0;
}

// Nothing to say: no open failed, no print went anywhere.
static long_notice no_words;

static const long_notice *no_notice(void) {
    return &no_words;
}

static int no_write_stream(const unsigned char *, int) {
    return 0;  // no printer: the print is reported "Printer not ready"
}

// No folder: nothing can be made, and nothing is there to read.
static int no_folder(char path[host_path_size], char shown[host_path_size]) {
    path[0] = shown[0] = 0;
    return ENOSYS;
}

static int no_create_new(const char *, int *) {
    return ENOSYS;
}

static int no_write(int, const char *, int) {
    return ENOSYS;
}

static int no_write_picture(int, const unsigned char (*)[screen_width], const char *) {
    return ENOSYS;
}

static int no_close(int) {
    return ENOSYS;
}

static int no_rename(const char *, const char *) {
    return ENOSYS;
}

static void no_remove(const char *) {
}

static int no_read_start(const char *, char *, int, int *count) {
    *count = 0;
    return ENOENT;
}

static void no_local_time(char out[local_time_size]) {
    const char epoch[local_time_size] = "1970-01-01T00:00:00";
    for (int i = 0; i < local_time_size; i++) {
        out[i] = epoch[i];
    }
}

static int no_sync(int) {
    return ENOSYS;
}

static int no_cut(int, long) {
    return ENOSYS;
}

static int no_open_append(const char *, int *, long *size) {
    *size = 0;
    return ENOENT;
}

static int no_lock(int, int) {
    return ENOSYS;
}

static int no_size_now(int, long *size) {
    *size = 0;
    return ENOSYS;
}

static int no_read_at(int, long, char *, int) {
    return ENOSYS;
}

static void no_local_clock_now(local_clock *out) {
    *out = {1970, 1, 1, 0, 0, 0, 0, 0};
}

static int no_close_requested(void) {
    return 0;
}

static void no_expect_reply(int) {
}

static int no_event_descriptor(void) {
    return -1;
}

static void no_say(const char *) {
}

platform_host host = {no_present,         no_wait_events,      no_end_program,
                      no_close_requested, no_event_descriptor, no_say};
platform_serial serial = {no_serial_open,   no_send_byte,    no_receive_byte,
                          no_discard_input, no_device,       no_clock_ms,
                          no_notice,        no_expect_reply, 0,
                          nullptr,          nullptr};
platform_printer printer = {no_write_stream, no_notice};
platform_files files = {no_folder,      no_create_new, no_write,    no_write_picture,
                        no_close,       no_rename,     no_remove,   no_read_start,
                        no_local_time,  no_sync,       no_cut,      no_local_clock_now,
                        no_open_append, no_lock,       no_size_now, no_read_at};
