// memory.cpp - the memory side of the host: nothing shown, keys only from the queue,
// a serial port that plays back a set reply, a printer that keeps its bytes, a folder of a
// few files in memory.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/memory/memory.h"

// ---------------------------------------------------------------- screen and keyboard

static void memory_present(void) {
}

char memory_said[sizeof(long_notice::text)];
int memory_said_count = 0;

// Copying through "%s" keeps a percent sign in the text literal, and snprintf cuts a longer text
// to the buffer with its closing NUL. The count goes up even when the same text is said again, so
// repeats can be told apart.
static void memory_say(const char *text) {
    std::snprintf(memory_said, sizeof memory_said, "%s", text);
    memory_said_count++;
}

// Nobody types on the memory side: a wait for a key with none queued ends the program.
static void memory_wait_events(int timeout_ms) {
    // Only a wait without limit (a negative timeout) can end the program. A wait of 0 or more
    // returns at once and leaves memory_serial_clock_ms as it is.
    if (timeout_ms < 0 && queued_key_bytes() == 0) {
        // Called through the table, so an end_program put there in place of memory_end_program is
        // the one that runs.
        host.end_program(keys_exhausted_status);
    }
}

static void memory_end_program(int status) {
    std::exit(status);
}

// Nobody closes a window that is not there.
static int memory_close_requested(void) {
    return 0;
}

// Nothing comes from outside: no descriptor to watch.
static int memory_event_descriptor(void) {
    return -1;
}

// ---------------------------------------------------------------- serial port

unsigned char memory_serial_sent[4096];
int memory_serial_sent_count = 0;

static unsigned char reply_bytes[8192];
static int reply_count = 0;
static int reply_next = 0;

// The count is held to 0 to 8192 before the copy. A new reply replaces the old one whole,
// including bytes not yet read, and starts again from its first byte.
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

int memory_serial_open_error = 0;
long_notice memory_serial_failure;

serial_line_settings memory_serial_line = {};

static int memory_serial_open(const serial_line_settings *line) {
    // Stored before the error is returned, so the settings of a refused open can be looked at too.
    memory_serial_line = *line;
    return memory_serial_open_error;
}

static const long_notice *memory_failure(void) {
    return &memory_serial_failure;
}

int memory_serial_takes = -1;

static int memory_send_byte(unsigned char b, int timeout_ms) {
    // With no room left, the clock moves by the whole timeout: at clock 0 and a timeout of 500 it
    // reads 500 afterwards, so a caller measuring with clock_ms sees the time pass. The
    // wait_events(0) call cannot end the program here, since its timeout is not negative.
    if (memory_serial_takes == 0) {
        memory_serial_clock_ms += timeout_ms;  // the wait for room, all of it
        host.wait_events(0);
        return 0;
    }
    // Only a positive allowance is used up. Set to 2, two sends return 1 and the third returns 0;
    // -1 stays -1 and takes bytes without end.
    if (memory_serial_takes > 0) {
        memory_serial_takes--;
    }
    // Past 4096 bytes the record stops growing but the send still succeeds, so a long exchange
    // goes on and only its first 4096 bytes are kept.
    if (memory_serial_sent_count < int(sizeof memory_serial_sent)) {
        memory_serial_sent[memory_serial_sent_count++] = b;
    }
    return 1;
}

static int memory_receive_byte(int) {
    if (reply_next >= reply_count) {
        return -1;
    }
    return reply_bytes[reply_next++];
}

static void memory_discard_input(void) {
    // Moving the read position to the end makes the next receive return -1, until
    // memory_serial_reply sets new bytes.
    reply_next = reply_count;
}

static const char *memory_device(void) {
    return "memory";
}

long long memory_serial_clock_ms = 0;

static long long memory_clock_ms(void) {
    return memory_serial_clock_ms;
}

// ---------------------------------------------------------------- printer

unsigned char memory_printer_bytes[65536];
int memory_printer_count = 0;
int memory_printer_ready = 1;

long_notice memory_printer_outcome;

static const long_notice *memory_outcome(void) {
    return &memory_printer_outcome;
}

static int memory_write_stream(const unsigned char *bytes, int count) {
    // A block is taken whole or not at all. Comparing count with the room left, rather than adding
    // it to the bytes held, keeps the sum from overflowing for a large count.
    if (!memory_printer_ready || count < 0 ||
        count > int(sizeof memory_printer_bytes) - memory_printer_count) {
        return 0;
    }
    std::memcpy(memory_printer_bytes + memory_printer_count, bytes, size_t(count));
    memory_printer_count += count;
    return 1;
}

// ---------------------------------------------------------------- folder

memory_file memory_files[memory_file_max];
int memory_files_fail_from = 0;
int memory_files_error = ENOSPC;
int memory_files_calls = 0;

// Counts one operation; true when it is to fail.
static bool fails_now(void) {
    // The call is counted before the test and even when failing is switched off. With
    // memory_files_fail_from at 3, calls 1 and 2 go through and call 3 and those after it fail.
    memory_files_calls++;
    return memory_files_fail_from > 0 && memory_files_calls >= memory_files_fail_from;
}

// Only used slots are compared, because a freed slot keeps its old name and bytes.
static memory_file *slot_named(const char *name) {
    for (memory_file &f : memory_files) {
        if (f.used && std::strcmp(f.name, name) == 0) {
            return &f;
        }
    }
    return nullptr;
}

static memory_file *free_slot(void) {
    for (memory_file &f : memory_files) {
        if (!f.used) {
            return &f;
        }
    }
    return nullptr;
}

static bool name_fits(const char *name) {
    // The closing NUL needs a place too: 127 characters fit, 128 do not.
    return std::strlen(name) < sizeof memory_file::name;
}

const memory_file *memory_file_named(const char *name) {
    return slot_named(name);
}

int memory_file_count(void) {
    int n = 0;
    for (const memory_file &f : memory_files) {
        n += f.used;
    }
    return n;
}

// Not counted as a files operation. When the name or the bytes do not fit, or there is no free
// slot, the folder stays as it was. Replacing a file also closes it, so a handle held to it from
// before gives EBADF.
void memory_file_put(const char *name, const char *bytes, int count) {
    memory_file *f = slot_named(name);
    if (f == nullptr) {
        f = free_slot();
    }
    if (f == nullptr || !name_fits(name) || count < 0 || count > memory_file_room) {
        return;
    }
    f->used = 1;
    f->open = 0;
    std::snprintf(f->name, sizeof f->name, "%s", name);
    std::memcpy(f->bytes, bytes, size_t(count));
    f->size = count;
}

// The open file of handle file, or null when the handle is not one.
static memory_file *open_file(int file) {
    // A handle is the slot's index in memory_files. The range is checked first, so -1 or 16 is
    // turned down before the array is read.
    if (file < 0 || file >= memory_file_max || !memory_files[file].used ||
        !memory_files[file].open) {
        return nullptr;
    }
    return &memory_files[file];
}

char memory_folder_path[host_path_size] = "";
char memory_folder_shown[host_path_size] = "";
int memory_folder_error = 0;

// Does not go through fails_now, so it neither counts as an operation nor fails with
// memory_files_error; memory_folder_error alone decides. Both texts are copied even when an error
// is returned.
static int memory_folder(char path[host_path_size], char shown[host_path_size]) {
    std::memcpy(path, memory_folder_path, sizeof memory_folder_path);
    std::memcpy(shown, memory_folder_shown, sizeof memory_folder_shown);
    return memory_folder_error;
}

static int memory_create_new(const char *path, int *file) {
    // The set failure comes before the checks of name and room, so a test gets its chosen error
    // whatever the folder holds.
    if (fails_now()) {
        return memory_files_error;
    }
    if (!name_fits(path)) {
        return ENAMETOOLONG;
    }
    if (slot_named(path) != nullptr) {
        return EEXIST;
    }
    memory_file *f = free_slot();
    if (f == nullptr) {
        return ENOSPC;
    }
    f->used = 1;
    f->open = 1;
    std::snprintf(f->name, sizeof f->name, "%s", path);
    // The slot may still hold the bytes of an earlier file; a size of 0 is what makes the new one
    // empty.
    f->size = 0;
    *file = int(f - memory_files);
    return 0;
}

static int memory_write(int file, const char *bytes, int count) {
    memory_file *f = open_file(file);
    if (fails_now()) {
        return memory_files_error;
    }
    if (f == nullptr || count < 0) {
        return EBADF;
    }
    // Either all of the bytes are added at the end or none are, so a refused write leaves no
    // partial block.
    if (count > memory_file_room - f->size) {
        return EFBIG;
    }
    std::memcpy(f->bytes + f->size, bytes, size_t(count));
    f->size += count;
    return 0;
}

char memory_picture_source[64];

static int memory_write_picture(int file, const unsigned char (*screen)[screen_width],
                                const char *source) {
    // Noted before the write, so the source text is kept even when the write fails. A null source
    // is stored as "".
    std::snprintf(memory_picture_source, sizeof memory_picture_source, "%s",
                  source != nullptr ? source : "");
    // The picture takes 640 x 350 = 224000 bytes, which fits in a file's 262144 only if little was
    // written before it.
    return memory_write(file, reinterpret_cast<const char *>(screen), screen_height * screen_width);
}

static int memory_close(int file) {
    memory_file *f = open_file(file);
    // The handle is given up before the set failure is looked at, so a close that reports an error
    // has still closed the file, and a second close gives EBADF once failures are off.
    if (f != nullptr) {
        f->open = 0;
    }
    if (fails_now()) {
        return memory_files_error;
    }
    return f == nullptr ? EBADF : 0;
}

static int memory_rename(const char *from, const char *to) {
    if (fails_now()) {
        return memory_files_error;
    }
    memory_file *f = slot_named(from);
    if (f == nullptr) {
        return ENOENT;
    }
    if (!name_fits(to)) {
        return ENAMETOOLONG;
    }
    memory_file *old = slot_named(to);
    // A file already holding the new name is replaced. The test against f matters when both names
    // are the same: without it the file would free its own slot.
    if (old != nullptr && old != f) {
        old->used = 0;
    }
    std::snprintf(f->name, sizeof f->name, "%s", to);
    return 0;
}

static void memory_remove(const char *path) {
    // Counted directly, not through fails_now, so removing still works when the other operations
    // fail and a clean-up after a failed save can be seen.
    memory_files_calls++;
    memory_file *f = slot_named(path);
    if (f != nullptr) {
        f->used = 0;
    }
}

static int memory_read_start(const char *path, char *bytes, int room, int *count) {
    *count = 0;
    if (fails_now()) {
        return memory_files_error;
    }
    const memory_file *f = slot_named(path);
    if (f == nullptr) {
        return ENOENT;
    }
    // Reads at most room bytes from the start: a file of 10 bytes with room 4 gives 4, with room
    // 20 gives 10. A short file is no error.
    int n = f->size < room ? f->size : room;
    std::memcpy(bytes, f->bytes, size_t(n));
    *count = n;
    return 0;
}

// A fixed moment, so that a saved file's text is the same in every run.
static void memory_local_time(char out[local_time_size]) {
    // This text does not follow memory_local_clock: changing that clock leaves it the same.
    std::snprintf(out, size_t(local_time_size), "%s", "2026-12-22T14:03:07");
}

static int memory_sync(int file) {
    memory_file *f = open_file(file);
    if (fails_now()) {
        return memory_files_error;
    }
    return f == nullptr ? EBADF : 0;
}

static int memory_cut(int file, long size) {
    memory_file *f = open_file(file);
    if (fails_now()) {
        return memory_files_error;
    }
    // Cutting can only shorten. The bytes beyond the new size stay in the buffer, but the next
    // write starts at that size and goes over them.
    if (f == nullptr || size < 0 || size > f->size) {
        return f == nullptr ? EBADF : EINVAL;
    }
    f->size = int(size);
    return 0;
}

local_clock memory_local_clock = {2026, 12, 22, 14, 3, 7, 512, 60};

static void memory_local_clock_now(local_clock *out) {
    *out = memory_local_clock;
}

static int memory_open_append(const char *path, int *file, long *size) {
    if (fails_now()) {
        return memory_files_error;
    }
    memory_file *f = slot_named(path);
    if (f == nullptr) {
        return ENOENT;
    }
    // An existing file is opened with its bytes kept; since memory_write adds at f->size, writing
    // goes on from the end.
    f->open = 1;
    *file = int(f - memory_files);
    *size = f->size;
    return 0;
}

// One run alone writes the memory folder: the lock is only counted, as a files operation.
static int memory_lock(int file, int) {
    memory_file *f = open_file(file);
    if (fails_now()) {
        return memory_files_error;
    }
    return f == nullptr ? EBADF : 0;
}

static int memory_size_now(int file, long *size) {
    memory_file *f = open_file(file);
    if (fails_now()) {
        return memory_files_error;
    }
    if (f == nullptr) {
        return EBADF;
    }
    *size = f->size;
    return 0;
}

static int memory_read_at(int file, long offset, char *bytes, int count) {
    memory_file *f = open_file(file);
    if (fails_now()) {
        return memory_files_error;
    }
    if (f == nullptr || offset < 0 || count < 0) {
        return f == nullptr ? EBADF : EINVAL;
    }
    // A range must lie wholly inside the file: with 100 bytes, offset 90 and count 10 is read, but
    // count 20 gives EIO and copies nothing.
    if (offset + count > f->size) {
        return EIO;
    }
    std::memcpy(bytes, f->bytes + offset, size_t(count));
    return 0;
}

static void memory_expect_reply(int) {
}

// ---------------------------------------------------------------- tables

void use_memory_platform(void) {
    // The tables are filled by position, so the functions must stand in the order of the fields in
    // each struct.
    host = {memory_present,         memory_wait_events,      memory_end_program,
            memory_close_requested, memory_event_descriptor, memory_say};
    memory_said[0] = 0;
    memory_said_count = 0;
    serial = {memory_serial_open,
              memory_send_byte,
              memory_receive_byte,
              memory_discard_input,
              memory_device,
              memory_clock_ms,
              memory_failure,
              memory_expect_reply,
              0,
              nullptr,
              nullptr};
    printer = {memory_write_stream, memory_outcome};
    files = {memory_folder,      memory_create_new, memory_write,    memory_write_picture,
             memory_close,       memory_rename,     memory_remove,   memory_read_start,
             memory_local_time,  memory_sync,       memory_cut,      memory_local_clock_now,
             memory_open_append, memory_lock,       memory_size_now, memory_read_at};
    memory_local_clock = {2026, 12, 22, 14, 3, 7, 512, 60};
    memory_serial_open_error = 0;
    memory_serial_line = {};
    clear_long_notice(&memory_serial_failure);
    clear_long_notice(&memory_printer_outcome);
    memory_folder_path[0] = memory_folder_shown[0] = 0;
    memory_folder_error = 0;
    // Drops the queued clicks along with the keys and switches the taking of clicks off.
    clear_key_queue();
    memory_serial_sent_count = 0;
    memory_serial_takes = -1;
    reply_count = reply_next = 0;
    memory_serial_clock_ms = 0;
    memory_printer_count = 0;
    memory_printer_ready = 1;
    memory_picture_source[0] = 0;
    // Clearing the two flags is enough to empty the folder, because lookups skip unused slots and
    // a new file sets its own name and size.
    for (memory_file &f : memory_files) {
        f.used = 0;
        f.open = 0;
    }
    memory_files_fail_from = 0;
    memory_files_error = ENOSPC;
    memory_files_calls = 0;
}
