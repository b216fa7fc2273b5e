// text_grid.cpp - the text grid: 43 x 80 cells of 8 x 8 pixels on the framebuffer.
//
// Text is on the fixed grid and ignores the viewport, so the settings lines, the
// readout and the menu bar below the graph are written wherever the viewport is.

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

short text_row = 1;
short text_column = 1;

static unsigned char text_colour = default_text_colour;
static short text_rows = text_grid_rows;

void set_text_rows(short rows) {
    // The 640 x 350 screen holds 43 rows of 8 x 8 cells; that is all it offers.
    text_rows = rows > 0 && rows < text_grid_rows ? rows : text_grid_rows;
}

void set_text_position(short row, short column) {
    text_row = row < 1 ? 1 : row;
    text_column = column < 1 ? 1 : column;
}

void set_text_colour(short colour) {
    text_colour = (unsigned char)(colour & 0x0F);
}

short text_colour_now(void) {
    return text_colour;
}

// A glyph row is one byte, bit 7 the leftmost pixel; its cell row is 8 pixels, one byte
// each, stored at once as one 64-bit word.  glyph_lanes[n] has 0xFF in the byte of each
// pixel whose bit is set in n, for the left four pixels (n = the byte's high nibble, the
// first table) and the right four (its low nibble, the second); the order of the bytes in
// the word is the machine's own, so the word lands in memory pixel by pixel left to right.
struct glyph_lane_table {
    std::uint64_t lanes[2][16];
};

static constexpr glyph_lane_table make_glyph_lanes(void) {
    glyph_lane_table t = {};
    for (int half = 0; half < 2; half++) {
        for (int n = 0; n < 16; n++) {
            for (int bit = 0; bit < 4; bit++) {
                if (n & (8 >> bit)) {
                    const int pixel = 4 * half + bit;  // 0 is the leftmost
                    const int lane = std::endian::native == std::endian::little ? pixel : 7 - pixel;
                    t.lanes[half][n] |= std::uint64_t(0xFF) << (8 * lane);
                }
            }
        }
    }
    return t;
}

static constexpr glyph_lane_table glyph_lanes = make_glyph_lanes();

// Each glyph's eight rows already spread to pixel masks (0xFF where the glyph has ink), made
// from the font once, at the first text: 16 KB, one load a row instead of two and an OR.
static std::uint64_t glyph_masks[256][cell_size];
static bool glyph_masks_made = false;

static void make_glyph_masks(void) {
    for (int code = 0; code < 256; code++) {
        for (int row = 0; row < cell_size; row++) {
            const unsigned char bits = font_8x8[code][row];
            glyph_masks[code][row] =
                glyph_lanes.lanes[0][bits >> 4] | glyph_lanes.lanes[1][bits & 0x0F];
        }
    }
    glyph_masks_made = true;
}

// What put_cell did with a cell.
enum cell_outcome {
    cell_beyond_grid,  // the text position lies outside the grid: nothing drawn
    cell_as_it_was,    // the cell already showed exactly these pixels: nothing written
    cell_written,      // the cell's pixels changed
};

// Draws one character into the cell at the text position: glyph in the text colour on
// colour 0, the whole cell replaced.  A cell known to hold the same character in the same
// colour is left alone at once; any other cell's pixels are compared (a cell may show the
// same pixels for another character or colour, a space in any colour), and one that
// already shows what the glyph would write is left alone too.  So reprinting a readout
// whose digits stay the same writes nothing and hands nothing to the host to present
// again.  The caller notes the cells written.
// DESIGN: Text past the 43 × 80 grid is not drawn
static cell_outcome put_cell(unsigned char code) {
    if (text_row < 1 || text_row > text_rows || text_column < 1 ||
        text_column > text_grid_columns) {
        return cell_beyond_grid;
    }
    const int row_at = text_row - 1, column_at = text_column - 1;
    const unsigned short content = (unsigned short)(code | text_colour << 8);
    if (text_cell_shows(row_at, column_at, content)) {
        return cell_as_it_was;
    }
    text_cell_put(row_at, column_at, content);
    int top = row_at * cell_size, left = column_at * cell_size;
    const std::uint64_t ink = text_colour * std::uint64_t(0x0101010101010101);
    const std::uint64_t *mask = glyph_masks[code];
    unsigned char *cell = &framebuffer[top][left];
    std::uint64_t differ = 0;
    for (int row = 0; row < cell_size; row++) {
        std::uint64_t shown = 0;
        std::memcpy(&shown, cell + row * screen_width, sizeof shown);
        differ |= shown ^ (mask[row] & ink);
    }
    if (differ == 0) {
        return cell_as_it_was;
    }
    for (int row = 0; row < cell_size; row++) {
        const std::uint64_t pixels = mask[row] & ink;
        std::memcpy(cell + row * screen_width, &pixels, sizeof pixels);
    }
    return cell_written;
}

// The cells of one text row written since it was last noted, as columns first..last.
struct written_cells {
    short row, first, last;
};

static void note_cells(written_cells &cells) {
    if (cells.first <= cells.last) {
        note_written((cells.first - 1) * cell_size, (cells.row - 1) * cell_size,
                     cells.last * cell_size - 1, cells.row * cell_size - 1);
    }
    cells.first = 1;
    cells.last = 0;
}

// Prints count characters of text at the text position; the cells written are noted a
// row at a time, from the first cell whose pixels changed to the last.
static void put_text(const char *text, int count) {
    if (!glyph_masks_made) {
        make_glyph_masks();
    }
    written_cells cells = {text_row, 1, 0};
    for (int i = 0; i < count; i++) {
        unsigned char code = (unsigned char)text[i];
        if (code == '\n') {
            text_row++;
            text_column = 1;
            continue;
        }
        if (text_row != cells.row) {
            note_cells(cells);
            cells.row = text_row;
        }
        if (put_cell(code) == cell_written) {
            cells.first = cells.first <= cells.last ? cells.first : text_column;
            cells.last = text_column;
        }
        // Past column 80 the text goes on at column 1 of the next row.
        if (++text_column > text_grid_columns) {
            text_column = 1;
            text_row++;
        }
    }
    note_cells(cells);
}

// At most this many characters of one print_text come out, as a 512-byte text holds.
static constexpr int print_text_max = 511;

// DESIGN: Text past the 43 × 80 grid is not drawn
void print_text(const char *format, ...) {
    // A text without conversions, or one "%s", is printed as it stands, without the
    // formatting that the readout's many short pieces would otherwise each go through.
    if (std::strchr(format, '%') == nullptr) {
        put_text(format, int(strnlen(format, print_text_max)));
        return;
    }
    va_list args;
    va_start(args, format);
    if (std::strcmp(format, "%s") == 0) {
        const char *text = va_arg(args, const char *);
        va_end(args);
        put_text(text, int(strnlen(text, print_text_max)));
        return;
    }
    char text[print_text_max + 1];
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    put_text(text, length < print_text_max ? length : print_text_max);
}
