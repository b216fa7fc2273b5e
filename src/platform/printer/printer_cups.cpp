// printer_cups.cpp - the printer stream on the desktop's print system (CUPS).
//
// A modern PC has no printer port: its printers are the print system's queues.  The print
// stream is the dot-matrix print of the screen, and a queue takes pages, not dot-matrix
// commands; so the stream is laid out here as the printer would lay it out, one dot a
// pixel, and sent as a PNG page, black dots on white paper.  A dot-matrix printer's dots
// are 1/120 inch across and 1/72 inch down: the page has each dot row 5/3 pixels high, so
// that it has the dot-matrix print's proportions, and the print system turns it to
// landscape and fits it to the paper.
//
// The print system is asked on a thread of its own, so that a print system that takes its
// time, or accepts the connection and never answers, leaves the window alive: the print
// waits for the thread with the window's events handled, a close request ends dsoview at
// once, and Esc cancels the print.  The thread gives every call a time limit (the
// connection 5 s, each request 10 s).

#include <cups/cups.h>
#include <png.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/posix.h"
#include "platform/settings.h"

// ---------------------------------------------------------------- the stream as dots

// The dots of one page, 1 a dot, as the stream lays them down.
static constexpr int page_columns = screen_width;  // 640 dots across, one a screen column
static constexpr int page_dot_rows = 47 * 8;       // the print's 47 bands of 8 dot rows
static unsigned char dots[page_dot_rows][page_columns];

// The picture's rows: 350 screen rows at 72 dots an inch down, 120 across.
static constexpr int picture_rows = (screen_height * 120 + 36) / 72;  // 583

// Lays the stream's bit-image bands into dots; 0 when it holds anything but bands:
//
//   1B 4C n1 n2 ...   ESC "L": n1 + 256 * n2 column bytes, bit 0x80 the top dot
//   1B 33 n           ESC "3": line spacing n/216 inch, n/3 dot rows
//   0A                LF: down one line spacing, back to the left edge
//   0C                FF: the page ends
static int lay_out_dots(const unsigned char *bytes, int count) {
    std::memset(dots, 0, sizeof dots);
    int row = 0;
    int spacing_216 = 36;  // a printer's default: 1/6 inch
    for (int i = 0; i < count;) {
        if (bytes[i] == 0x1B && i + 3 < count && bytes[i + 1] == 0x4C) {
            int columns = bytes[i + 2] + 256 * bytes[i + 3];
            i += 4;
            if (columns > count - i) {
                return 0;
            }
            for (int c = 0; c < columns; c++) {
                for (int bit = 0; bit < 8; bit++) {
                    if (c < page_columns && row + bit < page_dot_rows &&
                        (bytes[i + c] & (0x80 >> bit)) != 0) {
                        dots[row + bit][c] = 1;
                    }
                }
            }
            i += columns;
        } else if (bytes[i] == 0x1B && i + 2 < count && bytes[i + 1] == 0x33) {
            spacing_216 = bytes[i + 2];
            i += 3;
        } else if (bytes[i] == 0x0A) {
            row += spacing_216 / 3;
            i++;
        } else if (bytes[i] == 0x0C) {
            i++;
        } else {
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------- the page as a PNG

// The PNG of a page, made in memory: 640 x 583 at one bit a pixel is 47 KB before
// compression, and a screen print compresses to far less.
static unsigned char png_bytes[1 << 17];
static int png_size = 0;
static bool png_full = false;

static void png_to_memory(png_structp, png_bytep data, png_size_t length) {
    if (png_full || length > sizeof png_bytes - size_t(png_size)) {
        png_full = true;
        return;
    }
    std::memcpy(png_bytes + png_size, data, length);
    png_size += int(length);
}

static void png_no_flush(png_structp) {
}

static void png_fault(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

static void png_no_warning(png_structp, png_const_charp) {
}

static png_byte page_row[page_columns / 8];

// The dots as a one-bit grey PNG, 0 black, 1 white; 1 when it was made.
static int make_page_png(void) {
    png_size = 0;
    png_full = false;
    if (open_png_library() != nullptr) {
        return 0;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fault, png_no_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, nullptr, png_to_memory, png_no_flush);
    png_set_IHDR(png, info, page_columns, picture_rows, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // 120 pixels an inch both ways: 4724 a metre.
    png_set_pHYs(png, info, 4724, 4724, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < picture_rows; y++) {
        const unsigned char *line = dots[shown_screen_pixel(y, picture_rows, screen_height)];
        for (int x = 0; x < page_columns; x += 8) {
            png_byte b = 0;
            for (int k = 0; k < 8; k++) {
                b = png_byte(b | (line[x + k] ? 0 : 0x80 >> k));
            }
            page_row[x / 8] = b;
        }
        png_write_row(png, page_row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return !png_full;
}

// ---------------------------------------------------------------- the job

static char queue_name[host_path_size];  // "" for the default printer
static long_notice print_outcome;

int cups_connect_limit_ms = cups_connect_limit_default_ms;
int cups_request_limit_ms = cups_request_limit_default_ms;

int names_print_system(const char *printer_setting) {
    return std::strcmp(printer_setting, "cups") == 0 ||
           std::strncmp(printer_setting, "cups:", 5) == 0;
}

static long long now_ms(void) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Each wait for the print system's answer is cut into slices this long, s; between them
// the thread looks whether the print is to stop.
static constexpr double answer_slice_s = 0.05;

// One print's talk with the print system.  The print fills in the queue and starts the
// thread; the thread fills in the rest and then sets finished, after which the print
// reads it.  stop is the print's word to the thread: Esc cancelled the print.
static struct {
    char queue[host_path_size];  // "" the default printer
    char name[host_path_size];   // the queue the page went to, or was refused by
    char reason[1024];           // why the print system did not take it; "" when it did
    int taken;                   // 1: the print system took the page
    bool timed_out;              // a connection or a request ran out of time
    long long request_start_ms;  // when the request in progress was sent
    std::atomic<bool> stop;
    std::atomic<bool> running;  // a thread is talking to the print system
    std::atomic<bool> finished;
} job;

// The print system's reason, as a person reads it.
static const char *reason_now(void) {
    if (job.timed_out) {
        return "the print system does not answer";
    }
    ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
        return "print system not running";
    }
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        return "no such printer";
    }
    if (status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS ||
        status == IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED) {
        return "the printer takes no jobs";
    }
    const char *text = cupsLastErrorString();
    return text != nullptr && text[0] != 0 ? text : ippErrorString(status);
}

static void refuse(const char *reason) {
    std::snprintf(job.reason, sizeof job.reason, "%s", reason);
}

// Called by libcups each time a wait for the print system has gone answer_slice_s without
// a byte: 1 to wait on, 0 to give the request up.
// DESIGN: A print system that does not answer is given up, the window alive meanwhile
static int keep_waiting(http_t *, void *) {
    if (job.stop.load()) {
        return 0;
    }
    if (now_ms() - job.request_start_ms >= cups_request_limit_ms) {
        job.timed_out = true;
        return 0;
    }
    return 1;
}

// A print system that asks for a password gets none: nothing may prompt on a terminal
// while the window waits, and a queue that wants one is refused as any other.
static const char *no_password(const char *, http_t *, const char *, const char *, void *) {
    return nullptr;
}

// The print's page as one Print-Job request over a connection of the print's own, so that
// a print system that is not there is told apart from one that refuses the job, every wait
// has its limit, and nothing is left open between prints.
static void talk_to_print_system(void) {
    cupsSetPasswordCB2(no_password, nullptr);
    long long connect_start_ms = now_ms();
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                cups_connect_limit_ms, nullptr);
    if (http == nullptr) {
        job.timed_out = now_ms() - connect_start_ms >= cups_connect_limit_ms;
        refuse(job.timed_out ? reason_now() : "print system not running");
        return;
    }
    httpSetTimeout(http, answer_slice_s, keep_waiting, nullptr);

    std::snprintf(job.name, sizeof job.name, "%s", job.queue);
    if (job.name[0] == 0) {
        // The user's own default first (lpoptions -d, in ~/.cups/lpoptions), then the
        // machine's, then the print system's.
        job.request_start_ms = now_ms();
        cups_dest_t *destination = cupsGetNamedDest(http, nullptr, nullptr);
        if (destination == nullptr) {
            refuse(job.timed_out || job.stop.load() ? reason_now() : "no default printer");
            httpClose(http);
            return;
        }
        std::snprintf(job.name, sizeof job.name, "%s", destination->name);
        cupsFreeDests(1, destination);
    }

    char resource[host_path_size + 16], uri[2 * host_path_size];
    std::snprintf(resource, sizeof resource, "/printers/%s", job.name);
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                    resource);
    ipp_t *request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "dsoview screen");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "image/png");
    cups_option_t *options = nullptr;
    int option_count = 0;
    option_count =
        cupsAddOption("orientation-requested", "4", option_count, &options);  // landscape
    option_count = cupsAddOption("print-scaling", "fit", option_count, &options);
    option_count = cupsAddOption("fit-to-page", "true", option_count, &options);
    cupsEncodeOptions2(request, option_count, options, IPP_TAG_JOB);
    cupsFreeOptions(option_count, options);

    job.request_start_ms = now_ms();
    http_status_t sent = cupsSendRequest(http, request, resource, CUPS_LENGTH_VARIABLE);
    if (sent == HTTP_STATUS_CONTINUE) {
        sent =
            cupsWriteRequestData(http, reinterpret_cast<const char *>(png_bytes), size_t(png_size));
    }
    ipp_t *response = sent == HTTP_STATUS_CONTINUE ? cupsGetResponse(http, resource) : nullptr;
    if (response != nullptr && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE && !job.timed_out) {
        job.taken = 1;
    } else {
        refuse(reason_now());
    }
    ippDelete(response);
    ippDelete(request);
    httpClose(http);
}

static void *print_thread(void *) {
    talk_to_print_system();
    job.finished.store(true);
    job.running.store(false);
    return nullptr;
}

// Waits, with the window's events handled, until the thread is done or Esc cancels the
// print; 1 when it is done.
// DESIGN: Closing the window ends dsoview with status 0, from anywhere
// DESIGN: A print system that does not answer is given up, the window alive meanwhile
static int wait_for_thread(bool cancel_with_escape) {
    while (!job.finished.load() && job.running.load()) {
        poll(nullptr, 0, printer_wait_slice_ms);
        host.wait_events(0);
        if (cancel_with_escape && take_key_byte(escape_key)) {
            job.stop.store(true);  // the thread gives up at its next slice
            return 0;
        }
    }
    return 1;
}

static void tell_refused(const char *destination, const char *reason) {
    std::fprintf(stderr, "dsoview: the print system did not take the print for %s: %s\n",
                 destination[0] != 0 ? destination : "the default printer", reason);
    add_to_long_notice(&print_outcome, reason, 0);
}

// DESIGN: F2 on the desktop's printers goes as a PNG page
static int cups_write_stream(const unsigned char *bytes, int count) {
    clear_long_notice(&print_outcome);
    // A print cancelled before is let finish first: the page and the record are its own.
    wait_for_thread(false);
    if (open_cups_library() != nullptr) {
        std::fprintf(stderr, "dsoview: cannot print on the desktop's printers: %s\n",
                     cups_library.failure);
        add_to_long_notice(&print_outcome, "the print system is not installed (", 0);
        add_to_long_notice(&print_outcome, cups_library.package, 0);
        add_to_long_notice(&print_outcome, ")", 0);
        return 0;
    }
    if (count < 0 || !lay_out_dots(bytes, count) || !make_page_png()) {
        tell_refused(queue_name, "the page could not be made");
        return 0;
    }

    std::snprintf(job.queue, sizeof job.queue, "%s", queue_name);
    job.name[0] = 0;
    job.reason[0] = 0;
    job.taken = 0;
    job.timed_out = false;
    job.request_start_ms = now_ms();
    job.stop.store(false);
    job.finished.store(false);
    job.running.store(true);
    pthread_attr_t detached;
    pthread_attr_init(&detached);
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int error = pthread_create(&thread, &detached, print_thread, nullptr);
    pthread_attr_destroy(&detached);
    if (error != 0) {
        job.running.store(false);
        tell_refused(queue_name, std::strerror(error));
        return 0;
    }
    if (!wait_for_thread(true)) {
        add_to_long_notice(&print_outcome, "Print cancelled", 0);
        return print_cancelled;
    }
    if (!job.taken) {
        tell_refused(job.name[0] != 0 ? job.name : job.queue, job.reason);
        return 0;
    }
    add_to_long_notice(&print_outcome, "Printed on ", 0);
    add_to_long_notice(&print_outcome, job.name, 1);
    return 1;
}

static const long_notice *cups_outcome(void) {
    return &print_outcome;
}

void use_cups_printer(const char *queue) {
    std::snprintf(queue_name, sizeof queue_name, "%s", queue);
    printer = {cups_write_stream, cups_outcome};
}
