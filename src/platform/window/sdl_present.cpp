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
// columns and a few text rows, not the whole window.  Each such rectangle is cut down
// first to the pixels in it that differ from what the window shows: a redraw of the
// graph that draws the same curves again hands nothing over, a new curve only the rows
// and columns it changed.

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
// presented.
static unsigned char shown[screen_height][screen_width];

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
    std::memcpy(shown, framebuffer, sizeof shown);
}

// Cuts r down to the smallest rectangle that holds every pixel of it that differs from
// what the window shows, and takes those pixels as shown; false when none differs.
static bool cut_to_differences(screen_rect &r) {
    const int width = r.right - r.left + 1;
    int top = -1, bottom = -1, left = r.right + 1, right = r.left - 1;
    for (int y = r.top; y <= r.bottom; y++) {
        const unsigned char *now = &framebuffer[y][r.left];
        unsigned char *was = &shown[y][r.left];
        if (std::memcmp(now, was, size_t(width)) == 0) {
            continue;
        }
        top = top < 0 ? y : top;
        bottom = y;
        int first = 0, last = width - 1;  // a pixel differs, so both scans stop at one
        while (now[first] == was[first]) {
            first++;
        }
        while (now[last] == was[last]) {
            last--;
        }
        left = r.left + first < left ? r.left + first : left;
        right = r.left + last > right ? r.left + last : right;
        std::memcpy(was + first, now + first, size_t(last - first + 1));
    }
    if (top < 0) {
        return false;
    }
    r = {short(left), short(top), short(right), short(bottom)};
    return true;
}

// The window areas that show the changed screen rectangles; returns how many were shown.
// DESIGN: The window is drawn without OpenGL, and only what changed is presented
static int present_changes(SDL_Surface *surface, const screen_rect *changed, int count) {
    SDL_Rect areas[dirty_rect_max];
    int shown = 0;
    for (int i = 0; i < count; i++) {
        screen_rect r = changed[i];
        if (!cut_to_differences(r)) {
            continue;  // written again as it was
        }
        int x0 = first_column_of[r.left], x1 = first_column_of[r.right + 1] - 1;
        int y0 = first_row_of[r.top], y1 = first_row_of[r.bottom + 1] - 1;
        if (x0 > x1 || y0 > y1) {
            continue;  // pixels a window this small leaves out
        }
        draw_picture(surface, x0, y0, x1, y1);
        areas[shown++] = {layout.left + x0, layout.top + y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    if (shown > 0) {
        SDL_UpdateWindowSurfaceRects(sdl_window, areas, shown);
    }
    return shown;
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
