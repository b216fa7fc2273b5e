// sdl_present.cpp - the window shows the framebuffer.
//
// The 640 x 350 screen is made for a 4:3 monitor, its pixels taller than wide.
// The window shows it the same way, 1280 x 960 at start, and keeps 4:3
// when resized (black bars fill the rest); pixels are scaled nearest-neighbour
// so that they stay crisp.  The framebuffer is shown whenever the program waits
// for a key.
//
// The picture is scaled here, straight into the window's own surface (on X11 an image
// in memory shared with the server), and only the screen rectangles written since the
// last present are scaled and handed to the server again: a cursor step touches two
// columns and a few text rows, not the whole window.  Each such rectangle is compared
// with what the window shows, a band of text rows at a time, before anything is scaled,
// and cut down to the pixels that differ: a redraw of the graph that draws the same
// curves again hands nothing over, a new curve only the rows and columns it changed, a
// new readout value only its cells.  Each pixel handed over is scaled once: a screen row
// stretched over several window rows is copied down from the first.

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/window/sdl_window.h"

// The widest and tallest picture the scaling tables cover; an X11 window ends at 32767.
static constexpr int shown_side_max = 32768;

// Where the picture lies in the window surface it was last laid out for.
struct picture_layout {
    SDL_Surface *surface;      // the window surface laid out for
    void *pixels;              // its pixels: SDL makes new ones for a resized window
    int surface_w, surface_h;  // its size
    Uint32 format;             // its pixel format
    int left, top;             // the picture's top-left corner in it
    int width, height;         // the picture's size, the largest 4:3 that fits, centred
};
static picture_layout layout = {};

// The screen column each picture column shows, and the screen row each picture row shows.
static short column_shown[shown_side_max];
static short row_shown[shown_side_max];
// The first picture column that shows screen column x (the picture's width when none
// does: a small window leaves some out), for x = 0 .. 640; rows likewise.
static int first_column_of[screen_width + 1];
static int first_row_of[screen_height + 1];
// The 16 colours in the window surface's own pixel format.
static Uint32 palette_pixel[16];

// The screen as the window shows it: the framebuffer as it stood when each pixel was last
// presented, kept cell by cell, a column of cells after another: shown_cells[c][r][y] is
// pixel row y of the cell in cell column c and cell row r (from 0), its eight pixels one
// word.  A cell is one cache line, and a column of cells lies in one stretch of memory, so
// a cursor line's column (256 rows) is compared in 32 lines that follow each other, not
// 256 lines in 40 pages; a present comes after the program slept, with this copy cold.
static constexpr int shown_cell_rows = (screen_height + cell_size - 1) / cell_size;
alignas(64) static Uint64 shown_cells[text_grid_columns][shown_cell_rows][cell_size];

// The word of shown_cells that holds screen row y of cell column c.
static inline Uint64 &shown_word(int c, int y) {
    return shown_cells[c][y / cell_size][y % cell_size];
}

// Takes the whole framebuffer as shown.
static void take_all_as_shown(void) {
    for (int y = 0; y < screen_height; y++) {
        for (int c = 0; c < text_grid_columns; c++) {
            std::memcpy(&shown_word(c, y), &framebuffer[y][c * cell_size], cell_size);
        }
    }
}

bool whole_window_due = true;

bool frame_log = false;
static long frames_presented = 0;

// DESIGN: The window is drawn without OpenGL, and only what changed is presented
static void lay_out_picture(SDL_Surface *surface) {
    int width = surface->w, height = surface->h;
    layout.surface = surface;
    layout.pixels = surface->pixels;
    layout.surface_w = width;
    layout.surface_h = height;
    layout.format = surface->format->format;
    layout.width = width;
    layout.height = height;
    if (width * aspect_y > height * aspect_x) {
        layout.width = height * aspect_x / aspect_y;
    } else {
        layout.height = width * aspect_y / aspect_x;
    }
    layout.left = (width - layout.width) / 2;
    layout.top = (height - layout.height) / 2;
    layout.width = layout.width < shown_side_max ? layout.width : shown_side_max;
    layout.height = layout.height < shown_side_max ? layout.height : shown_side_max;

    // shown_screen_pixel is the mapping a saved picture uses too, so the two agree.
    for (int p = 0; p < layout.width; p++) {
        column_shown[p] = short(shown_screen_pixel(p, layout.width, screen_width));
    }
    for (int p = 0; p < layout.height; p++) {
        row_shown[p] = short(shown_screen_pixel(p, layout.height, screen_height));
    }
    for (int x = 0, p = 0; x <= screen_width; x++) {
        while (p < layout.width && column_shown[p] < x) {
            p++;
        }
        first_column_of[x] = p;
    }
    for (int y = 0, p = 0; y <= screen_height; y++) {
        while (p < layout.height && row_shown[p] < y) {
            p++;
        }
        first_row_of[y] = p;
    }
    for (int i = 0; i < 16; i++) {
        palette_pixel[i] =
            SDL_MapRGB(surface->format, palette_rgb[i][0], palette_rgb[i][1], palette_rgb[i][2]);
    }
}

bool screen_point_of(int x, int y, screen_point *at) {
    x -= layout.left;
    y -= layout.top;
    if (x < 0 || y < 0 || x >= layout.width || y >= layout.height) {
        return false;
    }
    *at = {column_shown[x], row_shown[y]};
    return true;
}

static bool laid_out_for(const SDL_Surface *surface) {
    return surface == layout.surface && surface->pixels == layout.pixels &&
           surface->w == layout.surface_w && surface->h == layout.surface_h &&
           surface->format->format == layout.format;
}

// How many window rows ahead draw_picture asks for the memory it will write.
static constexpr int prefetch_rows = 12;

// Scales picture columns x0..x1 of picture rows y0..y1 (both inclusive) from the
// framebuffer into the window surface.
static void draw_picture(SDL_Surface *surface, int x0, int y0, int x1, int y1) {
    int bytes_per_pixel = surface->format->BytesPerPixel;
    Uint8 *origin =
        (Uint8 *)surface->pixels + layout.top * surface->pitch + layout.left * bytes_per_pixel;
    size_t span = size_t(x1 - x0 + 1) * size_t(bytes_per_pixel);
    // A pixel value's bytes as SDL stores them for 1, 2 and 3 bytes a pixel: the low ones.
    int value_offset = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 4 - bytes_per_pixel : 0;
    const Uint8 *shown_line = nullptr;  // the last window row drawn, and its screen row
    int shown_row = -1;
    for (int y = y0; y <= y1; y++) {
        Uint8 *line = origin + y * surface->pitch + x0 * bytes_per_pixel;
        if (y + prefetch_rows <= y1) {
            // Every window row lies in a memory page of its own (a row is 5 KB at the start
            // size), so a narrow area such as a cursor line's column costs a page walk a row:
            // asked for early, the walks overlap the drawing instead of stalling it.
            Uint8 *ahead = line + prefetch_rows * surface->pitch;
            __builtin_prefetch(ahead, 1);
            __builtin_prefetch(ahead + span - 1, 1);
        }
        int row = row_shown[y];
        if (row == shown_row) {
            // A screen row stretched over several window rows: the row above says it all.
            std::memcpy(line, shown_line, span);
            continue;
        }
        const unsigned char *from = framebuffer[row];
        if (bytes_per_pixel == 4) {
            Uint32 *to = (Uint32 *)line;
            for (int x = x0; x <= x1; x++) {
                *to++ = palette_pixel[from[column_shown[x]] & 0x0F];
            }
        } else {
            Uint8 *to = line;
            for (int x = x0; x <= x1; x++) {
                const Uint32 &pixel = palette_pixel[from[column_shown[x]] & 0x0F];
                std::memcpy(to, (const Uint8 *)&pixel + value_offset, size_t(bytes_per_pixel));
                to += bytes_per_pixel;
            }
        }
        shown_line = line;
        shown_row = row;
    }
}

// Black bars around the picture, and the whole picture.
// DESIGN: The window is drawn without OpenGL, and only what changed is presented
static void present_whole(SDL_Surface *surface) {
    lay_out_picture(surface);
    int right = layout.left + layout.width, bottom = layout.top + layout.height;
    SDL_Rect bars[4] = {
        {0, 0, surface->w, layout.top},                          // above
        {0, bottom, surface->w, surface->h - bottom},            // below
        {0, layout.top, layout.left, layout.height},             // left
        {right, layout.top, surface->w - right, layout.height},  // right
    };
    for (const SDL_Rect &bar : bars) {
        if (bar.w > 0 && bar.h > 0) {
            SDL_FillRect(surface, &bar, SDL_MapRGB(surface->format, 0, 0, 0));
        }
    }
    if (layout.width > 0 && layout.height > 0) {
        draw_picture(surface, 0, 0, layout.width - 1, layout.height - 1);
    }
    SDL_UpdateWindowSurface(sdl_window);
    take_all_as_shown();
}

// ---------------------------------------------------------------- what changed

// How many runs of changed cells one band of text rows is cut into at most; more are
// shown as one.
static constexpr int band_runs_max = 8;
// Unchanged cells between two changed ones that still leave them one run: drawing a few
// pixels again costs less than another area for the X server.
static constexpr int run_gap_cells = 2;

// What one band of text rows holds that differs from what the window shows, cell by cell.
struct band_differences {
    unsigned char rows[text_grid_columns];  // the rows that differ in a cell (bit y - top)
    Uint64 pixels[text_grid_columns];       // its pixels that differ in any of them (a byte each)
};

// Compares the rows top..bottom (one band, at most a text row) of the cell columns
// first_cell to last_cell with what the window shows, eight pixels at once, into destin,
// and takes them as shown: every difference the band holds is drawn by this present.
static void compare_band(int first_cell, int last_cell, int top, int bottom,
                         band_differences *destin) {
    for (int c = first_cell; c <= last_cell; c++) {
        const unsigned char *now = &framebuffer[top][c * cell_size];
        Uint64 *was = &shown_word(c, top);
        unsigned rows = 0;
        Uint64 differ = 0;
        for (int y = top; y <= bottom; y++, now += screen_width, was++) {
            Uint64 pixels = 0;
            std::memcpy(&pixels, now, sizeof pixels);
            const Uint64 row_differs = pixels ^ *was;
            rows |= row_differs != 0 ? 1u << (y - top) : 0;
            differ |= row_differs;
            *was = pixels;
        }
        destin->rows[c] = (unsigned char)rows;
        destin->pixels[c] = differ;
    }
}

// Asks for the cache lines of shown_cells that hold the band of text rows at top of the
// cell columns first_cell to last_cell, before compare_band reads them.  A column of cells lies in
// one stretch of memory, so the cells of one band lie 2.8 KB apart, each in a cache line of its own
// that a present long after the last (a fetched curve's, a second later) finds cold: asked for one
// after the other as the compare reaches them, a whole graph's band costs a wait from memory a
// cell; asked for all at once, the waits overlap.
static void prefetch_band(int first_cell, int last_cell, int top) {
    for (int c = first_cell; c <= last_cell; c++) {
        __builtin_prefetch(&shown_word(c, top));  // the cell's line: its rows are one line
    }
}

// The first (or, with from_right, the last) pixel column of cell c among its differing
// pixels differ (not 0), a byte each, in memory order from the left.
static int edge_in_cell(int c, Uint64 differ, bool from_right) {
    const bool little = SDL_BYTEORDER == SDL_LIL_ENDIAN;
    const int low = __builtin_ctzll(differ) / 8, high = (63 - __builtin_clzll(differ)) / 8;
    const int offset = from_right ? (little ? high : 7 - low) : (little ? low : 7 - high);
    return c * cell_size + offset;
}

// Cuts rows top..bottom (one band of a text row) of changed rectangle r into the runs of
// cells whose pixels differ from what the window shows, each the smallest rectangle of
// screen pixels that holds its differences, into runs; takes the band as shown and
// returns how many runs there are.  Outside the rectangles written since the last present
// the screen is as shown, so whole cells are compared, eight pixels at once.
static int cut_band(const screen_rect &r, int top, int bottom, screen_rect runs[band_runs_max]) {
    const int first_cell = r.left / cell_size, last_cell = r.right / cell_size;
    static_assert(cell_size == 8 && sizeof(Uint64) == cell_size, "a cell's row is one word");
    band_differences differing;
    compare_band(first_cell, last_cell, top, bottom, &differing);
    int count = 0;
    int run_first = -1, run_last = -1;  // cells of the run being gathered
    unsigned run_rows = 0;              // its rows that differ
    for (int c = first_cell; c <= last_cell + 1 + run_gap_cells; c++) {
        unsigned rows = c <= last_cell ? differing.rows[c] : 0;
        if (rows != 0) {
            if (run_first < 0) {
                run_first = c;
            }
            run_last = c;
            run_rows |= rows;
            continue;
        }
        if (run_first < 0 || (c - run_last <= run_gap_cells && c <= last_cell)) {
            continue;  // no run, or the gap may still close
        }
        int left = edge_in_cell(run_first, differing.pixels[run_first], false);
        int right = edge_in_cell(run_last, differing.pixels[run_last], true);
        int run_top = top + __builtin_ctz(run_rows);
        int run_bottom = top + 31 - __builtin_clz(run_rows);
        screen_rect run = {short(left), short(run_top), short(right), short(run_bottom)};
        if (count < band_runs_max) {
            runs[count++] = run;
        } else {  // too many: the last one takes the rest in
            screen_rect &last = runs[band_runs_max - 1];
            last.top = run.top < last.top ? run.top : last.top;
            last.right = run.right;
            last.bottom = run.bottom > last.bottom ? run.bottom : last.bottom;
        }
        run_first = run_last = -1;
        run_rows = 0;
        if (c > last_cell) {
            break;
        }
    }
    return count;
}

// ---------------------------------------------------------------- presenting it

// The most window areas one present hands over: band_runs_max for each band of text rows
// of each changed rectangle.
static constexpr int area_max = dirty_rect_max * text_grid_rows * band_runs_max;

// The window areas handed over by the present being made.
struct window_areas {
    SDL_Rect rects[area_max];
    int count;
};

// Scales screen rectangle r into the window and adds its window area to destin.
static void show_screen_rect(SDL_Surface *surface, const screen_rect &r, window_areas *destin) {
    int x0 = first_column_of[r.left], x1 = first_column_of[r.right + 1] - 1;
    int y0 = first_row_of[r.top], y1 = first_row_of[r.bottom + 1] - 1;
    if (x0 > x1 || y0 > y1) {
        return;  // pixels a window this small leaves out
    }
    draw_picture(surface, x0, y0, x1, y1);
    SDL_Rect area = {layout.left + x0, layout.top + y0, x1 - x0 + 1, y1 - y0 + 1};
    destin->rects[destin->count++] = area;
}

// Whether run, in the band just below area's last one, is shown with it as one area: when
// their changes span nearly the same columns (a cursor line's column).  The pixels of the
// union that did not change are drawn as the window shows them already.
static bool shown_together(const screen_rect &area, const screen_rect &run) {
    int left_apart = run.left > area.left ? run.left - area.left : area.left - run.left;
    int right_apart = run.right > area.right ? run.right - area.right : area.right - run.right;
    return left_apart <= cell_size && right_apart <= cell_size;
}

// The window areas that show the changed screen rectangles; returns how many were shown.
// Each rectangle is compared with what the window shows a band of text rows at a time,
// and only its runs of changed cells are scaled, each pixel once: the cells a new readout
// value took, the cells a new curve crosses, not the rectangle around them.  Runs of
// successive bands over nearly the same columns are scaled and handed over as one area.
// DESIGN: The window is drawn without OpenGL, and only what changed is presented
static int present_changes(SDL_Surface *surface, const screen_rect *changed, int count) {
    static window_areas areas;
    areas.count = 0;
    for (int i = 0; i < count; i++) {
        const screen_rect &r = changed[i];
        screen_rect open[band_runs_max];  // the areas the band above ended with
        int open_count = 0;
        const int first_cell = r.left / cell_size, last_cell = r.right / cell_size;
        for (int top = r.top; top <= r.bottom;) {
            int bottom = (top / cell_size + 1) * cell_size - 1;
            bottom = bottom < r.bottom ? bottom : r.bottom;
            if (top == r.top) {
                prefetch_band(first_cell, last_cell, top);
            }
            if (bottom < r.bottom) {  // the next band's, while this one is compared
                prefetch_band(first_cell, last_cell, bottom + 1);
            }
            screen_rect runs[band_runs_max];
            int run_count = cut_band(r, top, bottom, runs);
            screen_rect next[band_runs_max];
            int next_count = 0;
            bool continued[band_runs_max] = {};
            for (int k = 0; k < run_count; k++) {
                screen_rect area = runs[k];
                for (int j = 0; j < open_count; j++) {
                    if (!continued[j] && shown_together(open[j], runs[k])) {
                        continued[j] = true;
                        area.left = open[j].left < area.left ? open[j].left : area.left;
                        area.right = open[j].right > area.right ? open[j].right : area.right;
                        area.top = open[j].top;
                        break;
                    }
                }
                next[next_count++] = area;
            }
            for (int j = 0; j < open_count; j++) {
                if (!continued[j]) {
                    show_screen_rect(surface, open[j], &areas);  // ends above this band
                }
            }
            for (int k = 0; k < next_count; k++) {
                open[k] = next[k];
            }
            open_count = next_count;
            top = bottom + 1;
        }
        for (int j = 0; j < open_count; j++) {
            show_screen_rect(surface, open[j], &areas);
        }
    }
    if (areas.count > 0) {
        SDL_UpdateWindowSurfaceRects(sdl_window, areas.rects, areas.count);
    }
    return areas.count;
}

static void note_frame(void) {
    frames_presented++;
    if (frame_log) {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "dsoview: frame %ld presented at %lld.%06ld s\n", frames_presented,
                     (long long)now.tv_sec, now.tv_nsec / 1000);
    }
}

// DESIGN: The window is drawn without OpenGL, and only what changed is presented
void sdl_present(void) {
    screen_rect changed[dirty_rect_max];
    int count = take_dirty_rects(changed);
    SDL_Surface *surface = SDL_GetWindowSurface(sdl_window);
    if (!surface) {
        whole_window_due = true;  // nothing to draw into (yet): all of it next time
        return;
    }
    if (whole_window_due || !laid_out_for(surface)) {
        present_whole(surface);
        whole_window_due = false;
    } else if (count == 0 || present_changes(surface, changed, count) == 0) {
        return;  // nothing changed that the window shows
    }
    note_frame();
}
