/* sdl_reference.c - the references bench/window_bench.py measures the window against, in
 * the same X server and the same run.
 *
 * Built three times:
 * - sdl_bare_window: a bare SDL window of the window's start size, 1280 x 960, drawn in
 *   software into the window's own surface (framebuffer acceleration off, so no OpenGL),
 *   presented once black and then only waiting for its close: the floor of a started
 *   window's memory;
 * - sdl_key_block (SDL_REFERENCE_KEY_BLOCK): the same window that, on every key pressed,
 *   fills a 16 x 8 block (one character cell at the window's scale) and presents only that
 *   block: the floor of a key that changes a few pixels;
 * - sdl_key_column (SDL_REFERENCE_KEY_COLUMN): the same window that, on every key pressed,
 *   does to its window pixels what a cursor step does to the viewer's: a line two pixels
 *   wide and 702 rows tall (the graph's 256 screen rows at the window's scale) moves two
 *   pixels along, its old place filled black again, and only those 4 x 702 pixels are
 *   presented: the floor of a key that moves a cursor line, whatever draws it.
 *
 * With DSOVIEW_FRAME_LOG set in the environment every present writes the same line on
 * stderr as the viewer does ("dsoview: frame N presented at T s", T in CLOCK_MONOTONIC
 * seconds), so that the benchmark counts and times both alike.
 */
#include <SDL.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long frames_presented = 0;
static int frame_log = 0;

static void note_frame(void) {
    frames_presented++;
    if (frame_log) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        fprintf(stderr, "dsoview: frame %ld presented at %lld.%06ld s\n", frames_presented,
                (long long)now.tv_sec, now.tv_nsec / 1000);
    }
}

static void present_whole(SDL_Window *window) {
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface == NULL) {
        return;
    }
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
    note_frame();
}

#ifdef SDL_REFERENCE_KEY_COLUMN
/* The line two pixels further right each key, over 40 places and back to the first. */
static void present_block(SDL_Window *window, int key) {
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface == NULL) {
        return;
    }
    int place = key % 40;
    SDL_Rect old_line = {172 + 2 * (place == 0 ? 39 : place - 1), 0, 2, 702};
    SDL_Rect new_line = {172 + 2 * place, 0, 2, 702};
    SDL_Rect both = {place == 0 ? new_line.x : old_line.x, 0, place == 0 ? 2 * 40 : 4, 702};
    SDL_FillRect(surface, &old_line, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_FillRect(surface, &new_line, SDL_MapRGB(surface->format, 255, 255, 255));
    SDL_UpdateWindowSurfaceRects(window, &both, 1);
    note_frame();
}
#elif defined(SDL_REFERENCE_KEY_BLOCK)
/* One 16 x 8 block, a step further right each key and in the other of two colours. */
static void present_block(SDL_Window *window, int key) {
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface == NULL) {
        return;
    }
    SDL_Rect block = {16 + key % 1200, 480, 16, 8};
    Uint32 colour = key % 2 ? SDL_MapRGB(surface->format, 255, 255, 255)
                            : SDL_MapRGB(surface->format, 0, 170, 170);
    SDL_FillRect(surface, &block, colour);
    SDL_UpdateWindowSurfaceRects(window, &block, 1);
    note_frame();
}
#endif

int main(int argc, char **argv) {
    const char *title = argc > 1 ? argv[1] : "sdl reference";
    frame_log = getenv("DSOVIEW_FRAME_LOG") != NULL;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "sdl reference: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window *window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, 1280, 960, 0);
    if (window == NULL) {
        fprintf(stderr, "sdl reference: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    present_whole(window);
    int keys = 0;
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) {
            break;
        }
        if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            present_whole(window);
        }
#if defined(SDL_REFERENCE_KEY_BLOCK) || defined(SDL_REFERENCE_KEY_COLUMN)
        if (event.type == SDL_KEYDOWN) {
            present_block(window, keys++);
        }
#endif
    }
    (void)keys;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
