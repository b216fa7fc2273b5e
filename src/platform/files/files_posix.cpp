// files_posix.cpp - the folder files go into, on the host: files made with O_EXCL, written in full
// and synced before they are closed, renamed into place in one step; the picture of the
// screen as an indexed PNG through libpng; the local time.

#include <fcntl.h>
#include <png.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/settings.h"

// ---------------------------------------------------------------- files

// DESIGN: F4 saves the curves and the screen; nothing is overwritten, nothing half-written stays
static int posix_create_new(const char *path, int *file) {
    // O_EXCL: a file that is already there, whoever made it and whenever, is never touched.
    // O_APPEND: every write lands at the end, even beside another writer of the same log;
    // O_RDWR: a log's last bytes are read back to find where its last whole row ends.
    int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    *file = fd;
    return 0;
}

static int posix_write(int file, const char *bytes, int count) {
    while (count > 0) {
        ssize_t n = write(file, bytes, size_t(count));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;  // no progress and no reason: the write cannot go on
        }
        bytes += n;
        count -= int(n);
    }
    return 0;
}

// DESIGN: F4 saves the curves and the screen; nothing is overwritten, nothing half-written stays
static int posix_close(int file) {
    int error = 0;
    // A file system may take the bytes now and find out only at write-back that it has no
    // room for them (a network folder, for one): fsync brings that to light here, while
    // the save can still say so and take the file away.  A file already removed (a save
    // undone because the window is closing) is not worth that wait.
    struct stat st = {};
    bool removed = fstat(file, &st) == 0 && st.st_nlink == 0;
    if (!removed && fsync(file) != 0 && errno != EINVAL) {
        error = errno;  // EINVAL: a file that cannot be synced, such as a pipe
    }
    if (close(file) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    return error;
}

static int posix_rename(const char *from, const char *to) {
    return rename(from, to) == 0 ? 0 : errno;
}

static void posix_remove(const char *path) {
    unlink(path);
}

// DESIGN: F3 loads all of a file or nothing; only the banks it names change
static int posix_read_start(const char *path, char *bytes, int room, int *count) {
    *count = 0;
    // O_NONBLOCK: opening a FIFO without a writer, or a terminal line waiting for its
    // carrier, returns at once instead of holding the window until someone comes.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // Only a regular file is read: a FIFO or a terminal could keep a read waiting for good.
    struct stat st = {};
    int error = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? file_not_regular : 0;
    if (error != 0) {
        close(fd);
        return error;
    }
    while (*count < room) {
        ssize_t n = read(fd, bytes + *count, size_t(room - *count));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        *count += int(n);
    }
    close(fd);
    return error;
}

static void posix_local_time(char out[local_time_size]) {
    std::time_t now = std::time(nullptr);
    std::tm local = {};
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(out, size_t(local_time_size), "%Y-%m-%dT%H:%M:%S", &local) == 0) {
        std::memcpy(out, "1970-01-01T00:00:00", size_t(local_time_size));
    }
}

static int posix_sync(int file) {
    // EINVAL: a file that cannot be synced, such as a pipe, has nothing to make durable.
    return fsync(file) == 0 || errno == EINVAL ? 0 : errno;
}

static int posix_cut(int file, long size) {
    while (ftruncate(file, off_t(size)) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    // The next write goes on from there: a file not opened to append keeps its offset.
    return lseek(file, off_t(size), SEEK_SET) < 0 ? errno : 0;
}

// Takes or gives back the lock on file, waiting while another run holds it.
static int posix_lock(int file, int on) {
    while (flock(file, on ? LOCK_EX : LOCK_UN) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP) {
            return 0;  // a file system without locks: each row still goes out in one write
        }
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

static int posix_size_now(int file, long *size) {
    struct stat st = {};
    if (fstat(file, &st) != 0) {
        return errno;
    }
    *size = long(st.st_size);
    return 0;
}

static int posix_read_at(int file, long offset, char *bytes, int count) {
    while (count > 0) {
        ssize_t n = pread(file, bytes, size_t(count), off_t(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        bytes += n;
        count -= int(n);
        offset += long(n);
    }
    return 0;
}

// How long an empty log is given to get its first bytes from the run that has just made it,
// and how often it is looked at meanwhile.
static constexpr int first_bytes_wait_ms = 100;
static constexpr int first_bytes_look_ms = 2;

// The size of file, an empty one looked at again while another run that made it a moment ago
// may be about to write its header: that run takes the lock right after making it, so a
// look under the lock finds the header written, unless the look came between the two.
static long first_bytes_awaited(int file, long size) {
    for (int waited_ms = 0; size == 0 && waited_ms < first_bytes_wait_ms;
         waited_ms += first_bytes_look_ms) {
        if (waited_ms > 0) {
            const timespec look = {0, first_bytes_look_ms * 1000000L};
            nanosleep(&look, nullptr);
        }
        if (posix_lock(file, 1) != 0) {
            break;
        }
        posix_size_now(file, &size);
        posix_lock(file, 0);
    }
    return size;
}

static int posix_open_append(const char *path, int *file, long *size) {
    // O_APPEND: every row lands at the end, even beside another writer of the same log.
    // O_RDWR: its last bytes are read back to find where its last whole row ends.
    // O_NONBLOCK: a FIFO without a reader is refused at once instead of holding the run.
    int fd = open(path, O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st = {};
    if (fd < 0) {
        // A FIFO without a reader (ENXIO), a device that is not there (ENODEV, ENXIO): no
        // log either way, and the reason is what it is.
        int error = errno;
        return error != EISDIR && stat(path, &st) == 0 && !S_ISREG(st.st_mode) &&
                       !S_ISDIR(st.st_mode)
                   ? file_not_regular
                   : error;
    }
    int error = fstat(fd, &st) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(st.st_mode)) {
        error = file_not_regular;  // a log is cut back after a failed row: only a plain file can be
    }
    if (error == 0 && fcntl(fd, F_SETFL, O_APPEND) != 0) {
        error = errno;
    }
    if (error != 0) {
        close(fd);
        return error;
    }
    *file = fd;
    *size = first_bytes_awaited(fd, long(st.st_size));
    return 0;
}

static void posix_local_clock_now(local_clock *out) {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::time_t seconds = now.tv_sec;
    std::tm local = {};
    *out = {1970, 1, 1, 0, 0, 0, 0, 0};
    if (localtime_r(&seconds, &local) != nullptr) {
        *out = {local.tm_year + 1900,
                local.tm_mon + 1,
                local.tm_mday,
                local.tm_hour,
                local.tm_min,
                local.tm_sec,
                int(now.tv_nsec / 1000000),
                int(local.tm_gmtoff / 60)};
    }
}

// ---------------------------------------------------------------- the picture

// libpng writes through here, so that a failed write keeps its errno for the save's notice.
struct picture_sink {
    int fd;
    int error;  // errno of the first failed write, 0 while all went well
};

static void picture_write(png_structp png, png_bytep data, png_size_t length) {
    picture_sink *sink = static_cast<picture_sink *>(png_get_io_ptr(png));
    int error = posix_write(sink->fd, reinterpret_cast<const char *>(data), int(length));
    if (error != 0) {
        sink->error = error;
        png_error(png, "write");
    }
}

static void picture_flush(png_structp) {
}

// libpng reports a fault by calling this, which must not return; nothing is printed,
// the save says what went wrong.
static void picture_fault(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

static void picture_warning(png_structp, png_const_charp) {
}

// One row of the picture, two pixels a byte (4 bits each, the left one high), and the screen
// column each picture column shows.
static png_byte picture_row[window_start_width / 2];
static short shown_column[window_start_width];

// The picture at the window's start size: 16 colours, 4 bits a pixel. Rows and columns are
// sampled as the presenter samples them, so the file shows what the window shows.
static int posix_write_picture(int file, const unsigned char (*screen)[screen_width],
                               const char *source) {
    // Static, not local: it changes between setjmp and a longjmp back to it.
    static picture_sink sink;
    sink = {file, 0};
    if (open_png_library() != nullptr) {
        return ELIBACC;  // "Can not access a needed shared library": libpng is not installed
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, picture_fault, picture_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        return ENOMEM;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return sink.error != 0 ? sink.error : EIO;
    }
    png_set_write_fn(png, &sink, picture_write, picture_flush);
    png_set_IHDR(png, info, window_start_width, window_start_height, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; i++) {
        colours[i] = {palette_rgb[i][0], palette_rgb[i][1], palette_rgb[i][2]};
    }
    png_set_PLTE(png, info, colours, 16);
    // Where the picture came from, for a viewer's properties: the demo's says its
    // instrument is simulated.
    static char source_key[] = "Source";
    static char source_text[128];
    if (source != nullptr) {
        std::snprintf(source_text, sizeof source_text, "%s", source);
        png_text text = {};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = source_key;
        text.text = source_text;
        png_set_text(png, info, &text, 1);
    }
    // The fastest deflate level: a larger picture than the default level makes, in a
    // fraction of the save's time (bench_files; docs/DESIGN.md).
    png_set_compression_level(png, 1);
    png_write_info(png, info);

    for (int x = 0; x < window_start_width; x++) {
        shown_column[x] = short(shown_screen_pixel(x, window_start_width, screen_width));
    }
    // Each screen row is shown on two or three window rows in turn: it is packed once.
    int packed = -1;
    for (int y = 0; y < window_start_height; y++) {
        int shown = shown_screen_pixel(y, window_start_height, screen_height);
        if (shown != packed) {
            const unsigned char *row = screen[shown];
            for (int x = 0; x < window_start_width; x += 2) {
                picture_row[x / 2] = png_byte((row[shown_column[x]] & 0x0F) << 4 |
                                              (row[shown_column[x + 1]] & 0x0F));
            }
            packed = shown;
        }
        png_write_row(png, picture_row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// ---------------------------------------------------------------- table

void use_posix_files(void) {
    files = {posix_folder,      posix_create_new, posix_write,    posix_write_picture,
             posix_close,       posix_rename,     posix_remove,   posix_read_start,
             posix_local_time,  posix_sync,       posix_cut,      posix_local_clock_now,
             posix_open_append, posix_lock,       posix_size_now, posix_read_at};
}
