// escp2png - shows a screen print without a printer: an ESC/P stream to PNG pages.
//
//   escp2png STREAM PREFIX      writes PREFIX-1.png, PREFIX-2.png, ... one per page
//
// It understands exactly what dsoview's screen print sends:
//
//   | Bytes            | Command                                                       |
//   |------------------|---------------------------------------------------------------|
//   | 1B 4C n1 n2 ...  | ESC "L": n1 + 256 * n2 column bytes of 120-dpi bit image       |
//   | 1B 33 n          | ESC "3": line spacing n/216 inch (n/3 dot rows at 72 per inch) |
//   | 0A               | LF: down one line spacing, back to the left margin             |
//   | 0C               | FF: end of the page                                            |
//
// A column byte is 8 dots one above the other, bit 0x80 the top one.  The image
// has one pixel per dot: 120 pixels per inch across, 72 down; a dot is black on
// white paper.  A page is as wide as its widest line and as high as the stream
// advanced (or its lowest dot, if a band follows the last LF); a page with
// nothing on it is written 1 x 1, blank.  The line spacing starts at the
// printer's default of 1/6 inch.
//
// Any other byte, a command cut short, or a page not ended by a form feed is
// reported with its byte offset and the exit status is 1; no picture is written
// unless the whole stream is good.  Sizes beyond any printer's paper are refused.

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static constexpr long max_stream_bytes = 64L << 20;  // far more than a long run of prints
static constexpr int max_page_columns = 4096;   // 34 inches at 120 dpi: wider than any carriage
static constexpr int max_page_rows = 4096;      // 56 inches at 72 rows per inch
static constexpr size_t max_pages = 9999;       // files one stream may make
static constexpr int band_dots = 8;             // pins of one pass
static constexpr int default_spacing_216 = 36;  // 1/6 inch

static constexpr unsigned char esc = 0x1B, line_feed = 0x0A, form_feed = 0x0C;

// One ESC "L" image: count column bytes from offset data, placed at (column, top row).
struct band {
    long data;
    int count;
    int column;
    int row;
};

struct page {
    std::vector<band> bands;
    int width = 0;
    int height = 0;
};

static const char *stream_name = "";

static bool fail(long offset, const char *what) {
    std::fprintf(stderr, "escp2png: %s: byte offset %ld: %s\n", stream_name, offset, what);
    return false;
}

// Reads the whole stream into pages; false (after saying why) on anything it does not know.
static bool parse_stream(const std::vector<unsigned char> &s, std::vector<page> &pages) {
    long size = long(s.size());
    page current;
    long y_216 = 0;  // vertical position on the page, 1/216 inch
    int x = 0;       // next column, dots at 120 dpi
    int spacing_216 = default_spacing_216;
    bool page_open = false;
    char what[128];

    for (long at = 0; at < size;) {
        unsigned char b = s[size_t(at)];
        if (b == line_feed) {
            y_216 += spacing_216;
            x = 0;
            if (y_216 / 3 > max_page_rows) {
                return fail(at, "page longer than any paper");
            }
            page_open = true;
            at++;
        } else if (b == form_feed) {
            if (pages.size() >= max_pages) {
                return fail(at, "more pages than any print run");
            }
            current.height = std::max(current.height, int(y_216 / 3));
            current.width = std::max(current.width, 1);
            current.height = std::max(current.height, 1);
            pages.push_back(std::move(current));
            current = page();
            y_216 = 0;
            x = 0;
            page_open = false;
            at++;
        } else if (b == esc) {
            if (at + 1 >= size) {
                return fail(at, "ESC at the end of the stream, its command cut off");
            }
            unsigned char command = s[size_t(at + 1)];
            if (command == 'L') {
                if (at + 4 > size) {
                    return fail(at, "ESC L without its two count bytes");
                }
                int count = s[size_t(at + 2)] + 256 * s[size_t(at + 3)];
                if (count == 0) {
                    return fail(at, "ESC L with no column bytes");
                }
                if (at + 4 + count > size) {
                    std::snprintf(what, sizeof what,
                                  "ESC L announces %d column bytes, the stream holds only %ld",
                                  count, size - at - 4);
                    return fail(at, what);
                }
                if (x + count > max_page_columns) {
                    return fail(at, "line wider than any carriage");
                }
                int row = int(y_216 / 3);
                if (row + band_dots > max_page_rows) {
                    return fail(at, "page longer than any paper");
                }
                current.bands.push_back({at + 4, count, x, row});
                x += count;
                current.width = std::max(current.width, x);
                current.height = std::max(current.height, row + band_dots);
                page_open = true;
                at += 4 + count;
            } else if (command == '3') {
                if (at + 2 >= size) {
                    return fail(at, "ESC 3 without its spacing byte");
                }
                spacing_216 = s[size_t(at + 2)];
                at += 3;
            } else {
                std::snprintf(what, sizeof what, "unknown command ESC 0x%02X", command);
                return fail(at, what);
            }
        } else {
            std::snprintf(what, sizeof what, "stray byte 0x%02X outside any command", b);
            return fail(at, what);
        }
    }
    if (page_open || !current.bands.empty()) {
        return fail(size, "the last page is not ended by a form feed");
    }
    if (pages.empty()) {
        return fail(size, "no page in the stream");
    }
    return true;
}

// Paints one page: 0 (black) for a dot, 255 (white) for paper.
static std::vector<unsigned char> paint_page(const std::vector<unsigned char> &s, const page &p) {
    std::vector<unsigned char> pixels(size_t(p.width) * size_t(p.height), 255);
    for (const band &b : p.bands) {
        for (int i = 0; i < b.count; i++) {
            unsigned char column_byte = s[size_t(b.data + i)];
            for (int dot = 0; dot < band_dots; dot++) {
                if (column_byte & (0x80 >> dot)) {
                    pixels[size_t(b.row + dot) * size_t(p.width) + size_t(b.column + i)] = 0;
                }
            }
        }
    }
    return pixels;
}

static bool write_png(const std::string &path, const std::vector<unsigned char> &pixels, int width,
                      int height) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "escp2png: %s: cannot write the picture\n", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        png_write_row(png, pixels.data() + size_t(y) * size_t(width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

static bool read_stream(const char *path, std::vector<unsigned char> &s) {
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::perror(path);
        return false;
    }
    unsigned char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (long(s.size() + n) > max_stream_bytes) {
            std::fclose(f);
            std::fprintf(stderr, "escp2png: %s: more than %ld bytes, not a print stream\n", path,
                         max_stream_bytes);
            return false;
        }
        s.insert(s.end(), chunk, chunk + n);
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        std::perror(path);
    }
    return ok;
}

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("dsoview %s\n", DSOVIEW_VERSION);  // the package's version
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: escp2png STREAM PREFIX   (writes PREFIX-1.png, ...)\n");
        return 2;
    }
    stream_name = argv[1];
    std::vector<unsigned char> s;
    std::vector<page> pages;
    if (!read_stream(argv[1], s) || !parse_stream(s, pages)) {
        return 1;
    }
    for (size_t n = 0; n < pages.size(); n++) {
        std::string path = std::string(argv[2]) + "-" + std::to_string(n + 1) + ".png";
        if (!write_png(path, paint_page(s, pages[n]), pages[n].width, pages[n].height)) {
            return 1;
        }
    }
    return 0;
}
