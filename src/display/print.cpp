// print.cpp - the screen print: the whole 640 x 350 screen as ESC/P bit-image bands.
//
// A 9-pin printer lays down 8 dot rows per pass, so the screen goes out in
// bands of 8 pixel rows, one column byte per screen column, at 120 dots per
// inch.  The line spacing is set to 24/216 inch (8 dots at 72 rows per inch)
// after every band so that the bands join without gaps.  The whole stream is
// built in memory first and handed to the printer in one piece.

#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "platform/platform.h"

unsigned char print_stream[print_stream_size];

// ---------------------------------------------------------------- stream layout

static constexpr int band_rows = 8;       // dot rows of one print pass
static constexpr int band_limit = 371;    // a band starts at every row 0, 8, ... below this
static constexpr int band_columns = 640;  // column bytes per band

// ESC "L" n1 n2: 120-dpi bit image, n1 + 256 * n2 = 0x80 + 0x200 = 640 column bytes follow.
static const unsigned char band_header[] = {0x1B, 0x4C, 0x80, 0x02};

// ESC "3" 24: line spacing 24/216 inch, the height of one band; then LF.
// KEPT: The printer is left at 24/216-inch line spacing
static const unsigned char band_trailer[] = {0x1B, 0x33, 0x18, 0x0A};

// FF: eject the page.
static const unsigned char page_end[] = {0x0C};

static_assert(print_stream_size ==
                  47 * (sizeof band_header + band_columns + sizeof band_trailer) + sizeof page_end,
              "47 bands start below row 371");

static unsigned char *put_bytes(unsigned char *out, const unsigned char *bytes, int count) {
    for (int i = 0; i < count; i++) {
        *out++ = bytes[i];
    }
    return out;
}

// ---------------------------------------------------------------- band loop

// A 64-bit word holds 8 neighbouring pixels, one byte each.
static constexpr std::uint64_t low_7_bits = 0x7F7F7F7F7F7F7F7F;
static constexpr std::uint64_t high_bits = 0x8080808080808080;

// Bit 7 of each byte of the word set where that pixel's colour is not 0, every other bit
// clear: adding 0x7F to the low seven bits carries into bit 7 unless they are all 0, and
// the pixel's own bit 7 is or-ed in.
static std::uint64_t lit_pixels(std::uint64_t pixels) {
    return (((pixels & low_7_bits) + low_7_bits) | pixels) & high_bits;
}

static constexpr int band_words = band_columns / 8;  // words of 8 columns in a band

// The 640 column bytes of the band whose top row is row, into out, in the order of the
// columns, as they go to the printer.  The band's i-th row gives each byte its bit 7 - i,
// so each lit pixel's bit 7 moves i places down; rows below the screen add nothing.
static void band_bytes(int row, unsigned char *out) {
    std::uint64_t bytes[band_words] = {};
    for (int i = 0; i < band_rows && row + i < screen_height; i++) {
        const unsigned char *line = framebuffer[row + i];
        for (int w = 0; w < band_words; w++) {
            std::uint64_t pixels;
            std::memcpy(&pixels, line + 8 * w, sizeof pixels);
            bytes[w] |= lit_pixels(pixels) >> i;
        }
    }
    std::memcpy(out, bytes, sizeof bytes);
}

void build_print_stream(void) {
    unsigned char *out = print_stream;
    for (int row = 0; row < band_limit; row += band_rows) {
        out = put_bytes(out, band_header, int(sizeof band_header));

        // Column byte of column col in the band whose top row is row:
        //
        //   bit   7     6     5     4     3     2     1     0
        //   value 0x80  0x40  0x20  0x10  0x08  0x04  0x02  0x01
        //   pixel row   row+1 row+2 row+3 row+4 row+5 row+6 row+7
        //         (top of band)                             (bottom of band)
        //
        // A bit is a dot when its pixel's colour is not 0; rows 350 to 375 lie
        // below the screen and stay blank.  Colours are not told apart.  The screen
        // is read straight from its rows, 8 columns at a time.
        static_assert(band_columns == screen_width && screen_width % 8 == 0,
                      "a band is the screen's width, whole words of 8 columns");
        band_bytes(row, out);
        out += band_columns;

        out = put_bytes(out, band_trailer, int(sizeof band_trailer));
    }
    put_bytes(out, page_end, int(sizeof page_end));

    // The print reads the screen without the viewport; the graph viewport stays set as
    // start-up set it, for the redraws and cursor lines that follow.
    set_graph_viewport();
}

// ---------------------------------------------------------------- print and notice

static const char printer_not_ready[] = "Printer not ready";

// The notice the last print put on the notice row, "" when none.
static char print_notice[notice_width + 1] = "";

void forget_print_notice(void) {
    print_notice[0] = 0;
}

// A print that does not reach the paper must not be lost without a word: when the
// printer is missing, refuses the bytes or takes none for 10 s, the notice row says so,
// with the host's reason ("/dev/lp0 does not exist", the print system's).  A print that
// went into a file or to the desktop's printer says where; one cancelled with Esc while
// the print system was waited on says so.  The notice is shown only
// after the stream is built, so it never appears on paper.  The next print clears it
// before reading the screen, but only while it still shows: a notice another part has
// put on the row since is left standing.
// DESIGN: A print to a printer that is not there says "Printer not ready"
void print_screen(void) {
    if (print_notice[0] != 0 && std::strcmp(notice_shown, print_notice) == 0) {
        show_notice("");
    }
    print_notice[0] = 0;

    build_print_stream();

    int taken = printer.write_stream(print_stream, print_stream_size);
    const long_notice *outcome = printer.outcome();
    if (taken == print_cancelled) {
        show_long_notice(outcome);  // "Print cancelled": no printer was found wanting
    } else if (!taken) {
        static long_notice words;  // room for two paths: kept off the stack
        clear_long_notice(&words);
        add_to_long_notice(&words, printer_not_ready, 0);
        if (outcome->text[0] != 0) {
            add_to_long_notice(&words, ": ", 0);
            append_long_notice(&words, outcome);
        }
        show_long_notice(&words);
    } else if (outcome->text[0] != 0) {
        show_long_notice(outcome);
    } else {
        return;
    }
    std::memcpy(print_notice, notice_shown, sizeof print_notice);
}
