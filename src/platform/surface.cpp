// surface.cpp - the graphics surface: a 640 x 350 framebuffer of colour indices.
//
// Every drawing and reading operation of the system works on this memory,
// pixel-exact; the host side only shows it.  Graph drawing is in view
// coordinates of the current viewport and clipped to it.  The text grid
// (text_grid.cpp) writes the same memory, and every write notes its rectangle
// (changed_rects.cpp).

#include <cmath>
#include <cstring>

#include "platform/platform.h"

unsigned char framebuffer[screen_height][screen_width];

const unsigned char palette_rgb[16][3] = {
    {0x00, 0x00, 0x00},  //  0 black
    {0x00, 0x00, 0xAA},  //  1 blue
    {0x00, 0xAA, 0x00},  //  2 green
    {0x00, 0xAA, 0xAA},  //  3 cyan
    {0xAA, 0x00, 0x00},  //  4 red
    {0xAA, 0x00, 0xAA},  //  5 magenta
    {0xAA, 0x55, 0x00},  //  6 brown
    {0xAA, 0xAA, 0xAA},  //  7 light grey
    {0x55, 0x55, 0x55},  //  8 dark grey
    {0x55, 0x55, 0xFF},  //  9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
};

short screen_mode = mode_default;

// ---------------------------------------------------------------- state

static short view_left = 0;
static short view_top = 0;
static short view_right = screen_width - 1;
static short view_bottom = screen_height - 1;

static unsigned char draw_colour = 15;

// Current position in view coordinates, as it was handed in: neither rounded nor
// clipped, so the next line starts from the true point, however far outside it lies.
static double current_x = 0;
static double current_y = 0;

// Positions come as real numbers; one unit is one pixel. Values beyond any sense are
// held at a distance far outside every screen; NaN counts as far away too.
static double held(double v) {
    constexpr double far = 1e12;
    if (!(v > -far)) {
        return -far;
    }
    return v > far ? far : v;
}

// The nearest pixel of a position within the pixel bound.
static constexpr double pixel_bound = 1000000.0;
static long to_pixel(double v) {
    return std::lround(v);
}

// Cuts the line (x0, y0)-(x1, y1) to the square of +-pixel_bound, keeping its slope;
// false when it misses the square. Lines that stay inside it are left exactly as they are.
static bool cut_to_bound(double &x0, double &y0, double &x1, double &y1) {
    double t0 = 0.0, t1 = 1.0;
    double dx = x1 - x0, dy = y1 - y0;
    // Each edge as p * t <= q (Liang-Barsky).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + pixel_bound, pixel_bound - x0, y0 + pixel_bound, pixel_bound - y0};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = t > t0 ? t : t0;
        } else {
            t1 = t < t1 ? t : t1;
        }
    }
    if (t0 > t1) {
        return false;
    }
    double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    double bx = x0 + t1 * dx, by = y0 + t1 * dy;
    if (t0 > 0.0) {
        x0 = ax;
        y0 = ay;
    }
    if (t1 < 1.0) {
        x1 = bx;
        y1 = by;
    }
    return true;
}

static bool inside_view(long x, long y) {
    return x >= 0 && y >= 0 && x <= view_right - view_left && y <= view_bottom - view_top;
}

static void plot(long x, long y) {
    if (inside_view(x, y)) {
        framebuffer[view_top + y][view_left + x] = draw_colour;
    }
}

// Notes the view rectangle (x0, y0)-(x1, y1), cut to the viewport, as written.
static void mark_view_dirty(long x0, long y0, long x1, long y1) {
    long width = view_right - view_left, height = view_bottom - view_top;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > width ? width : x1;
    y1 = y1 > height ? height : y1;
    if (x0 <= x1 && y0 <= y1) {
        mark_dirty(int(view_left + x0), int(view_top + y0), int(view_left + x1),
                   int(view_top + y1));
    }
}

int shown_screen_pixel(int p, int shown_size, int screen_size) {
    if (shown_size <= 0 || p < 0) {
        return 0;
    }
    // The centre of pixel p lies at (p + 0.5) / shown_size of the way along; in integers,
    // so the window and a saved picture agree to the pixel.
    long source = (2L * p + 1) * screen_size / (2L * shown_size);
    return int(source < screen_size ? source : screen_size - 1);
}

// ---------------------------------------------------------------- modes and viewport

void set_mode(short mode) {
    screen_mode = mode;
    if (mode == mode_graphics) {
        std::memset(framebuffer, 0, sizeof framebuffer);
        mark_dirty(0, 0, screen_width - 1, screen_height - 1);
        set_viewport(0, 0, screen_width - 1, screen_height - 1);
        current_x = current_y = 0;
        text_row = text_column = 1;
        set_text_colour(default_text_colour);
    }
}

void set_viewport(short left, short top, short right, short bottom) {
    // The rectangle is kept on the screen, corners in order.
    auto clamp = [](short v, int high) { return short(v < 0 ? 0 : v > high ? high : v); };
    left = clamp(left, screen_width - 1);
    right = clamp(right, screen_width - 1);
    top = clamp(top, screen_height - 1);
    bottom = clamp(bottom, screen_height - 1);
    view_left = left < right ? left : right;
    view_right = left < right ? right : left;
    view_top = top < bottom ? top : bottom;
    view_bottom = top < bottom ? bottom : top;
}

void clear_viewport(void) {
    for (int y = view_top; y <= view_bottom; y++) {
        std::memset(&framebuffer[y][view_left], 0, size_t(view_right - view_left + 1));
    }
    mark_dirty(view_left, view_top, view_right, view_bottom);
}

// ---------------------------------------------------------------- lines and pixels

void set_colour(short colour) {
    draw_colour = (unsigned char)(colour & 0x0F);
}

void move_to(double x, double y) {
    current_x = held(x);
    current_y = held(y);
}

void line_to(double x, double y) {
    // Bresenham over the whole line; only the pixels inside the viewport are set,
    // so a line that leaves and re-enters is cut exactly where it crosses the edges.
    double fx0 = current_x, fy0 = current_y, fx1 = held(x), fy1 = held(y);
    current_x = fx1;
    current_y = fy1;
    if (!cut_to_bound(fx0, fy0, fx1, fy1)) {
        return;
    }
    long x0 = to_pixel(fx0), y0 = to_pixel(fy0);
    long x1 = to_pixel(fx1), y1 = to_pixel(fy1);
    long dx = x1 > x0 ? x1 - x0 : x0 - x1;
    long dy = y1 > y0 ? y0 - y1 : y1 - y0;  // negative
    long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    long err = dx + dy;
    // A line wholly beside the viewport sets nothing; skip walking it.
    long min_x = x0 < x1 ? x0 : x1, max_x = x0 < x1 ? x1 : x0;
    long min_y = y0 < y1 ? y0 : y1, max_y = y0 < y1 ? y1 : y0;
    bool may_touch = max_x >= 0 && min_x <= view_right - view_left && max_y >= 0 &&
                     min_y <= view_bottom - view_top;
    if (may_touch) {
        mark_view_dirty(min_x, min_y, max_x, max_y);
    }
    while (may_touch) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1) {
            break;
        }
        long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// ---------------------------------------------------------------- traces
//
// A trace steps exactly one column right from point to point.  line_to's Bresenham walk
// of such a step from (x, a) to (x + 1, b), with d = b - a, sets one run of rows in each
// of the two columns (sgn d is the sign of d, and the divisions truncate toward zero):
//
//   column x:      a  ..  a + (d - sgn d) / 2
//   column x + 1:  a + (d + sgn d) / 2  ..  b
//
// A flat step (d = 0) sets row a in both columns; a step of one row, one pixel in each.
// A point's column thus gets the tail of the step into it, the point itself and the head
// of the step out of it: three runs that all hold the point's row, so together one run
// from the lowest of them to the highest.  One run a column, clipped once, gives exactly
// the pixels of move_to and line_to, without their real arithmetic, their rounding or
// their clip test at every pixel.

static int sign_of(int d) {
    return (d > 0) - (d < 0);
}

void draw_trace(short first_x, const short *rows, int count) {
    if (count <= 0) {
        return;
    }
    current_x = double(first_x + count - 1);
    current_y = double(rows[count - 1]);
    const int width = view_right - view_left, height = view_bottom - view_top;
    // The points whose column lies inside the viewport.
    const int from = first_x < 0 ? -first_x : 0;
    const int to = width - first_x < count - 1 ? width - first_x : count - 1;
    if (from > to) {
        return;
    }
    unsigned char *const origin = &framebuffer[view_top][view_left];
    const unsigned char colour = draw_colour;
    int top_written = height + 1, bottom_written = -1;

    // The run of the first column: its point, and the tail of the step into it.
    int low = rows[from], high = low;
    if (from > 0) {
        const int d = rows[from] - rows[from - 1];
        const int tail = rows[from - 1] + (d + sign_of(d)) / 2;
        low = tail < low ? tail : low;
        high = tail > high ? tail : high;
    }
    for (int k = from; k <= to; k++) {
        // The head of the step out of point k ends this column's run; its tail starts the
        // next column's.
        int next_low = 0, next_high = 0;
        if (k < count - 1) {
            const int y = rows[k], next = rows[k + 1], d = next - y;
            const int head = y + (d - sign_of(d)) / 2, tail = y + (d + sign_of(d)) / 2;
            low = head < low ? head : low;
            high = head > high ? head : high;
            next_low = tail < next ? tail : next;
            next_high = tail > next ? tail : next;
        }
        low = low < 0 ? 0 : low;
        high = high > height ? height : high;
        if (low <= high) {
            top_written = low < top_written ? low : top_written;
            bottom_written = high > bottom_written ? high : bottom_written;
            unsigned char *pixel = origin + long(low) * screen_width + first_x + k;
            for (int n = high - low; n >= 0; n--, pixel += screen_width) {
                *pixel = colour;
            }
        }
        low = next_low;
        high = next_high;
    }
    if (top_written <= bottom_written) {
        mark_view_dirty(first_x + from, top_written, first_x + to, bottom_written);
    }
}

void set_pixel(double x, double y) {
    long px = to_pixel(held(x)), py = to_pixel(held(y));
    plot(px, py);
    mark_view_dirty(px, py, px, py);
}

short get_pixel(short x, short y) {
    if (!inside_view(x, y)) {
        return -1;
    }
    return framebuffer[view_top + y][view_left + x];
}

// ---------------------------------------------------------------- images
//
// Image buffer layout:
//   bytes 0-1  width in pixels, little-endian
//   bytes 2-3  height in pixels, little-endian
//   bytes 4-   one colour index per pixel, row by row
// An all-zero buffer is an image 0 x 0: putting it changes nothing.

static constexpr int image_header_size = 4;

// The view rectangle (left, top)-(right, bottom) cut to the viewport, in view
// coordinates; false when nothing of it lies inside.
static bool cut_to_view(long &left, long &top, long &right, long &bottom) {
    const long width = view_right - view_left, height = view_bottom - view_top;
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > width ? width : right;
    bottom = bottom > height ? height : bottom;
    return left <= right && top <= bottom;
}

void get_image(short x1, short y1, short x2, short y2, unsigned char *buffer) {
    int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    int width = right - left + 1, height = bottom - top + 1;
    if (long(width) * height + image_header_size > image_buffer_size) {
        std::memset(buffer, 0, image_header_size);  // does not fit: an empty image
        return;
    }
    buffer[0] = (unsigned char)(width & 0xFF);
    buffer[1] = (unsigned char)(width >> 8);
    buffer[2] = (unsigned char)(height & 0xFF);
    buffer[3] = (unsigned char)(height >> 8);
    unsigned char *pixels = buffer + image_header_size;
    // Pixels outside the viewport are saved as 0; the part inside goes row by row.
    std::memset(pixels, 0, size_t(width) * size_t(height));
    long in_left = left, in_top = top, in_right = right, in_bottom = bottom;
    if (!cut_to_view(in_left, in_top, in_right, in_bottom)) {
        return;
    }
    // A byte at a time: the images saved are narrow (a cursor's column is one pixel wide).
    for (long y = in_top; y <= in_bottom; y++) {
        unsigned char *into = pixels + (y - top) * width + (in_left - left);
        const unsigned char *from = &framebuffer[view_top + y][view_left + in_left];
        for (long n = in_right - in_left; n >= 0; n--) {
            *into++ = *from++;
        }
    }
}

void put_image(short x, short y, const unsigned char *buffer, short action) {
    int width = buffer[0] | buffer[1] << 8;
    int height = buffer[2] | buffer[3] << 8;
    if (action != put_replace || long(width) * height + image_header_size > image_buffer_size) {
        return;
    }
    long left = x, top = y, right = long(x) + width - 1, bottom = long(y) + height - 1;
    if (width <= 0 || height <= 0 || !cut_to_view(left, top, right, bottom)) {
        return;
    }
    mark_view_dirty(left, top, right, bottom);
    const unsigned char *pixels = buffer + image_header_size;
    for (long vy = top; vy <= bottom; vy++) {
        const unsigned char *from = pixels + (vy - y) * width + (left - x);
        unsigned char *into = &framebuffer[view_top + vy][view_left + left];
        for (long n = right - left; n >= 0; n--) {
            *into++ = *from++ & 0x0F;
        }
    }
}

// ---------------------------------------------------------------- the whole viewport

int viewport_pixels(void) {
    return (view_right - view_left + 1) * (view_bottom - view_top + 1);
}

int save_viewport(unsigned char *pixels, int size) {
    const int width = view_right - view_left + 1, count = viewport_pixels();
    if (size < count) {
        return 0;
    }
    for (int y = view_top; y <= view_bottom; y++, pixels += width) {
        std::memcpy(pixels, &framebuffer[y][view_left], size_t(width));
    }
    return count;
}

int restore_viewport(const unsigned char *pixels, int size) {
    const int width = view_right - view_left + 1;
    if (size != viewport_pixels()) {
        return 0;
    }
    for (int y = view_top; y <= view_bottom; y++, pixels += width) {
        std::memcpy(&framebuffer[y][view_left], pixels, size_t(width));
    }
    mark_dirty(view_left, view_top, view_right, view_bottom);
    return 1;
}
