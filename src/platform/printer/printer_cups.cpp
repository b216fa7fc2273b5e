// printer_cups.cpp - the printer stream on the desktop's print system (CUPS).
//
// A modern PC has no printer port: its printers are the print system's queues.  The print
// stream is the dot-matrix print of the screen, and a queue takes pages, not dot-matrix
// commands; so the stream is laid out here as the printer would lay it out, one dot a
// pixel, and sent as a PNG page, black dots on white paper.  A dot-matrix printer's dots
// are 1/120 inch across and 1/72 inch down: the page has each dot row 5/3 pixels high, so
// that it has the dot-matrix print's proportions, and the print system turns it to
// landscape and fits it to the paper.

#include <cups/cups.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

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

int names_print_system(const char *printer_setting) {
    return std::strcmp(printer_setting, "cups") == 0 ||
           std::strncmp(printer_setting, "cups:", 5) == 0;
}

// The print system's reason, as a person reads it.
static const char *reason_now(void) {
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

static void tell_refused(const char *destination, const char *reason) {
    std::fprintf(stderr, "dsoview: the print system did not take the print for %s: %s\n",
                 destination[0] != 0 ? destination : "the default printer", reason);
    add_to_long_notice(&print_outcome, reason, 0);
}

// How long the print system may take to answer the connection, ms.
static constexpr int connect_timeout_ms = 5000;

// DESIGN: F2 on the desktop's printers goes as a PNG page
static int cups_write_stream(const unsigned char *bytes, int count) {
    clear_long_notice(&print_outcome);
    if (count < 0 || !lay_out_dots(bytes, count) || !make_page_png()) {
        tell_refused(queue_name, "the page could not be made");
        return 0;
    }
    // A connection of the print's own: a print system that is not there is told apart
    // from one that refuses the job, and nothing is left open between prints.
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                connect_timeout_ms, nullptr);
    if (http == nullptr) {
        tell_refused(queue_name, "print system not running");
        return 0;
    }
    char name[host_path_size];
    std::snprintf(name, sizeof name, "%s", queue_name);
    if (name[0] == 0) {
        const char *default_name = cupsGetDefault2(http);
        if (default_name == nullptr) {
            httpClose(http);
            tell_refused("", "no default printer");
            return 0;
        }
        std::snprintf(name, sizeof name, "%s", default_name);
    }
    cups_dest_t *destination = cupsGetNamedDest(http, name, nullptr);
    if (destination == nullptr) {
        httpClose(http);
        tell_refused(name, "no such printer");
        return 0;
    }
    cupsFreeDests(1, destination);

    cups_option_t *options = nullptr;
    int option_count = 0;
    option_count =
        cupsAddOption("orientation-requested", "4", option_count, &options);  // landscape
    option_count = cupsAddOption("print-scaling", "fit", option_count, &options);
    option_count = cupsAddOption("fit-to-page", "true", option_count, &options);
    int job = cupsCreateJob(http, name, "dsoview screen", option_count, options);
    cupsFreeOptions(option_count, options);
    int taken = 0;
    if (job == 0) {
        tell_refused(name, reason_now());
    } else if (cupsStartDocument(http, name, job, "dsoview screen", "image/png", 1) !=
                   HTTP_STATUS_CONTINUE ||
               cupsWriteRequestData(http, reinterpret_cast<const char *>(png_bytes),
                                    size_t(png_size)) != HTTP_STATUS_CONTINUE) {
        tell_refused(name, reason_now());
        cupsCancelJob2(http, name, job, 0);
    } else if (cupsFinishDocument(http, name) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        tell_refused(name, reason_now());
    } else {
        add_to_long_notice(&print_outcome, "Printed on ", 0);
        add_to_long_notice(&print_outcome, name, 1);
        taken = 1;
    }
    httpClose(http);
    return taken;
}

static const long_notice *cups_outcome(void) {
    return &print_outcome;
}

void use_cups_printer(const char *queue) {
    std::snprintf(queue_name, sizeof queue_name, "%s", queue);
    printer = {cups_write_stream, cups_outcome};
}
