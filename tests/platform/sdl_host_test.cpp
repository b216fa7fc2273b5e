// The window host without a display (SDL's dummy video driver, which dsoview takes only
// because SDL_VIDEODRIVER names it): events pushed into SDL's queue come out as key
// bytes, once per key and in order, and a key without room in the queue of keys typed
// ahead waits in SDL's queue; closing ends the program; the picture is the screen at 4:3
// with black bars, every pixel a palette colour.

#include "platform/window/sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cursors/cursors.h"
#include "platform/memory/memory.h"
#include "shell/shell.h"
#include "sim/sim.h"
#include "store/store.h"
#include "test_support.h"

namespace {

using bytes = std::vector<unsigned char>;

platform_host sdl_table;  // the host table as use_sdl_host filled it

void throwing_end(int status) {
    throw program_ended{status};
}

// A wait for a key when none is left anywhere ends the run, as on the memory side: a
// dropped key shows as that status instead of a test that never ends.
void wait_or_end(int timeout_ms) {
    SDL_PumpEvents();
    if (timeout_ms < 0 && queued_key_bytes() == 0 &&
        !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        throw program_ended{keys_exhausted_status};
    }
    sdl_table.wait_events(timeout_ms);
}

struct sdl_host : ::testing::Test {
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        use_sdl_host("dsoview");
        sdl_table = host;
    }
    void SetUp() override {
        reset_for_test();
        host = sdl_table;
        host.end_program = throwing_end;
        host.wait_events = wait_or_end;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};

void push_key(SDL_Keycode key, Uint16 modifiers) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

void push_text(const char *text) {
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
}

void push_window_event(Uint8 what) {
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    SDL_PushEvent(&event);
}

bytes queued() {
    bytes got;
    while (queued_key_bytes() > 0) {
        got.push_back(read_key_byte());
    }
    return got;
}

// A character key arrives as a key press and then as text, as X11 delivers it.
TEST_F(sdl_host, each_key_gives_its_bytes_once_and_in_order) {
    push_key(SDLK_q, KMOD_NONE);
    push_text("q");
    push_key(SDLK_LSHIFT, KMOD_LSHIFT);
    push_key(SDLK_q, KMOD_LSHIFT);
    push_text("Q");
    push_key(SDLK_F1, KMOD_NONE);
    push_key(SDLK_SEMICOLON, KMOD_NONE);
    push_text(";");
    push_key(SDLK_PAGEDOWN, KMOD_NONE);
    push_text("ab");  // one text event with two characters is two keys
    push_key(SDLK_RETURN, KMOD_NONE);
    push_key(SDLK_F10, KMOD_NONE);
    host.wait_events(0);
    EXPECT_EQ(queued(),
              (bytes{'q', 'Q', 0x00, 0x3B, 0x3B, 0xE0, 0x51, 'a', 'b', 0x0D, 0x00, 0x44}));
}

// A bench note typed: the screen's own characters as their bytes, one it cannot take as
// the refused-character key, which tells which character it was when it is read.
TEST_F(sdl_host, typed_symbols_give_their_screen_characters_and_a_refused_one_says_which) {
    push_text("5°C μ\u2126中±");  // in UTF-8, as SDL gives text; U+2126 is the ohm sign
    host.wait_events(0);
    bytes got;
    unsigned refused = 0;
    while (queued_key_bytes() > 0) {
        got.push_back(read_key_byte());
        if (got.size() == 8) {  // the key of 中 read whole
            refused = refused_character;
        }
    }
    EXPECT_EQ(got, (bytes{'5', 0xF8, 'C', ' ', 0xE6, 0xEA, 0xE0, 0xFF, 0xF1}));
    EXPECT_EQ(refused, 0x4E2Du);
}

// Alt with a letter types nothing (it is a chord no menu has a command for): Alt+Q must
// not end the program. The right Alt (AltGr) still types.
TEST_F(sdl_host, a_letter_typed_with_alt_types_nothing) {
    push_key(SDLK_q, KMOD_LALT);
    push_text("q");
    push_key(SDLK_w, KMOD_NONE);
    push_text("w");
    push_key(SDLK_q, KMOD_RALT);
    push_text("@");
    host.wait_events(0);
    EXPECT_EQ(queued(), (bytes{'w', '@'}));
}

// Keys typed while the program was busy wait in SDL's queue and are read later, in order.
TEST_F(sdl_host, keys_typed_ahead_are_read_later_in_order) {
    push_key(SDLK_F7, KMOD_NONE);
    push_key(SDLK_RIGHT, KMOD_NONE);
    push_key(SDLK_RIGHT, KMOD_NONE);
    push_key(SDLK_F10, KMOD_NONE);
    bytes got;
    for (int i = 0; i < 8; i++) {
        got.push_back(read_key_byte());  // waits in SDL_WaitEvent; the events are already there
    }
    EXPECT_EQ(got, (bytes{0x00, 0x41, 0xE0, 0x4D, 0xE0, 0x4D, 0x00, 0x44}));
}

TEST_F(sdl_host, closing_the_window_ends_the_program_with_status_0) {
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(run_to_end([] { host.wait_events(0); }), 0);

    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(run_to_end([] { read_key_byte(); }), 0);  // also while waiting for a key
}

// A save looks at the events between its steps: keys typed meanwhile are queued, and a
// close request (a window close or SDL_QUIT) is kept for the save rather than acted on
// there; when the save has not ended the program itself, the next wait does.
TEST_F(sdl_host, a_close_request_is_kept_for_a_save_that_looks_for_it) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "SDL_QUIT" : "the window's close");
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EXPECT_EQ(host.close_requested(), 0);
        push_key(SDLK_F1, KMOD_NONE);
        if (quit) {
            SDL_Event event = {};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
        } else {
            push_window_event(SDL_WINDOWEVENT_CLOSE);
        }
        EXPECT_EQ(run_to_end([] { EXPECT_EQ(host.close_requested(), 1); }), -1);
        EXPECT_EQ(queued_key_bytes(), 2);
        EXPECT_EQ(run_to_end([] { host.wait_events(0); }), 0);
        clear_key_queue();
    }
}

// ---------------------------------------------------------------- a full queue of keys

void fill_key_queue(int count) {
    const unsigned char x[] = {'x'};
    while (queued_key_bytes() < count) {
        queue_key(x, 1);
    }
}

// A key (or a text of several) that does not fit stays in SDL's queue, whole, and comes
// after the keys before it once there is room.
TEST_F(sdl_host, a_key_without_room_waits_in_sdl_whole_and_in_order) {
    fill_key_queue(254);
    push_text("abc");  // three keys in one event: taken only when all three fit
    push_key(SDLK_F1, KMOD_NONE);
    host.wait_events(0);
    EXPECT_EQ(queued_key_bytes(), 254);
    EXPECT_EQ(read_key_byte(), 'x');
    host.wait_events(0);
    EXPECT_EQ(queued_key_bytes(), 256);  // the three characters, F1 still in SDL
    EXPECT_EQ(read_key_byte(), 'x');
    host.wait_events(20);  // room for one byte: F1 has two
    EXPECT_EQ(queued_key_bytes(), 255);
    bytes got;
    for (int i = 0; i < 257; i++) {
        got.push_back(read_key_byte());  // the last two wait for the queue to empty
    }
    EXPECT_EQ(bytes(got.begin(), got.begin() + 252), bytes(252, 'x'));
    EXPECT_EQ(bytes(got.begin() + 252, got.end()), (bytes{'a', 'b', 'c', 0x00, 0x3B}));
}

TEST_F(sdl_host, a_close_request_ends_the_program_while_the_key_queue_is_full) {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    for (int timeout_ms : {0, 20, -1}) {
        SCOPED_TRACE(timeout_ms);
        static int wait_ms;
        wait_ms = timeout_ms;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        fill_key_queue(256);
        push_key(SDLK_F5, KMOD_NONE);
        push_key(SDLK_F5, KMOD_NONE);
        push_window_event(SDL_WINDOWEVENT_CLOSE);
        EXPECT_EQ(run_to_end([] { host.wait_events(wait_ms); }), 0);

        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        push_key(SDLK_F5, KMOD_NONE);
        SDL_PushEvent(&quit);
        EXPECT_EQ(run_to_end([] { host.wait_events(wait_ms); }), 0);
    }
}

// ---------------------------------------------------------------- keys typed during a fetch

// The serial port of the memory side, serving a whole reply; keys are typed at its first
// byte, and the window's events are looked at between bytes, as the termios port does.
int (*memory_receive_byte)(int timeout_ms);
int keys_during_fetch = 0;
bool keys_typed = false;

int receive_while_keys_come(int timeout_ms) {
    if (!keys_typed) {
        keys_typed = true;
        // F7 opens the cursor menu, each F5 moves the left cursor one pixel to the right,
        // F10 goes back to the main menu, and q ends the program.
        push_key(SDLK_F7, KMOD_NONE);
        for (int i = 0; i < keys_during_fetch - 2; i++) {
            push_key(SDLK_F5, KMOD_NONE);
        }
        push_key(SDLK_F10, KMOD_NONE);
        push_key(SDLK_q, KMOD_NONE);
        push_text("q");
    }
    host.wait_events(0);
    return memory_receive_byte(timeout_ms);
}

// 128 two-byte keys fill the queue: every key beyond waits in SDL's queue until there is
// room, so the cursor lands where the count of steps says and q, read last, ends it.
TEST_F(sdl_host, keys_typed_during_a_fetch_are_all_read_in_order) {
    for (int count : {127, 128, 129, 400}) {
        SCOPED_TRACE(testing::Message() << count << " keys typed during the fetch");
        SetUp();
        unsigned char reply[sim_reply_max];
        memory_serial_reply(reply, sim_reply("CURV? CH1;", reply, int(sizeof reply)));
        memory_receive_byte = serial.receive_byte;
        serial.receive_byte = receive_while_keys_come;
        keys_during_fetch = count;
        keys_typed = false;

        push_key(SDLK_F6, KMOD_NONE);
        push_key(SDLK_F1, KMOD_NONE);
        EXPECT_EQ(run_to_end(main_command_loop), 0);
        EXPECT_TRUE(keys_typed);
        EXPECT_EQ(chanel_1.valid, 1);
        EXPECT_EQ(cursor_1.position, 10 + count - 2);
    }
}

TEST_F(sdl_host, waits_with_a_timeout_return_without_events) {
    host.wait_events(0);
    host.wait_events(20);
    EXPECT_EQ(queued_key_bytes(), 0);
}

// ---------------------------------------------------------------- the picture

// What the window shows for a window size: the 4:3 picture rectangle.
struct picture_case {
    int window_w, window_h;
    int left, top, width, height;
};

const picture_case picture_cases[] = {
    {1280, 960, 0, 0, 1280, 960},     // the start size
    {1600, 960, 160, 0, 1280, 960},   // wider: bars left and right
    {1280, 1200, 0, 120, 1280, 960},  // taller: bars above and below
    {640, 480, 0, 0, 640, 480},      {1000, 1000, 0, 125, 1000, 750},
    {1001, 751, 0, 0, 1001, 750},  // not a whole 4:3: one row of bar below
    {320, 175, 43, 0, 233, 175},   // the smallest window: some screen pixels are not shown
};

SDL_Window *the_window() {
    SDL_Window *window = SDL_GetWindowFromID(1);
    EXPECT_NE(window, nullptr);
    return window;
}

Uint32 rgb_of_colour(int colour) {
    const unsigned char *p = palette_rgb[colour];
    return Uint32(p[0]) << 16 | Uint32(p[1]) << 8 | p[2];
}

Uint32 shown_rgb(const SDL_Surface *surface, int x, int y) {
    const Uint8 *at =
        (const Uint8 *)surface->pixels + y * surface->pitch + x * surface->format->BytesPerPixel;
    Uint32 value = 0;
    std::memcpy(&value, at, surface->format->BytesPerPixel);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return Uint32(r) << 16 | Uint32(g) << 8 | b;
}

// What window pixel (x, y) must show: the screen pixel shown_screen_pixel names (the
// mapping a saved picture uses too), black outside the picture.
Uint32 expected_rgb(const picture_case &c, int x, int y) {
    if (x < c.left || x >= c.left + c.width || y < c.top || y >= c.top + c.height) {
        return 0;
    }
    int sx = shown_screen_pixel(x - c.left, c.width, screen_width);
    int sy = shown_screen_pixel(y - c.top, c.height, screen_height);
    return rgb_of_colour(framebuffer[sy][sx]);
}

// Stripes one pixel wide in every colour but black: any blending or shift shows.
void stripes(int shift) {
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            framebuffer[y][x] = (unsigned char)(1 + (x + y + shift) % 15);
        }
    }
    mark_dirty(0, 0, screen_width - 1, screen_height - 1);
}

TEST_F(sdl_host, the_screen_is_shown_at_4_to_3_with_black_bars_and_crisp_pixels) {
    SDL_Window *window = the_window();
    ASSERT_NE(window, nullptr);
    stripes(0);
    for (const picture_case &c : picture_cases) {
        SCOPED_TRACE(testing::Message() << c.window_w << " x " << c.window_h);
        SDL_SetWindowSize(window, c.window_w, c.window_h);
        host.wait_events(0);  // the size change presents the whole window
        host.present();
        SDL_Surface *surface = SDL_GetWindowSurface(window);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->w, c.window_w);
        ASSERT_EQ(surface->h, c.window_h);
        int wrong = 0;
        for (int y = 0; y < c.window_h; y++) {
            for (int x = 0; x < c.window_w; x++) {
                wrong += shown_rgb(surface, x, y) != expected_rgb(c, x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// After a whole present, a present hands on only the window areas of the rectangles
// written since: pixels elsewhere keep what the window had (a mark put there shows it),
// and every pixel of a written rectangle shows the framebuffer.  An exposed window is
// shown whole again.
TEST_F(sdl_host, a_present_shows_what_changed_and_an_exposed_window_all_of_it) {
    SDL_Window *window = the_window();
    ASSERT_NE(window, nullptr);
    const Uint32 mark = 0x123456;  // no palette colour
    for (const picture_case &c : {picture_cases[1], picture_cases[6], picture_cases[0]}) {
        SCOPED_TRACE(testing::Message() << c.window_w << " x " << c.window_h);
        SDL_SetWindowSize(window, c.window_w, c.window_h);
        stripes(3);
        host.wait_events(0);
        host.present();
        SDL_Surface *surface = SDL_GetWindowSurface(window);
        ASSERT_NE(surface, nullptr);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x12, 0x34, 0x56));

        // The corners, a line, a word: a few rectangles, each at an edge of the scaling.
        static unsigned char before[screen_height][screen_width];
        std::memcpy(before, framebuffer, sizeof framebuffer);
        set_viewport(0, 0, screen_width - 1, screen_height - 1);
        set_colour(0);
        set_pixel(0, 0);
        set_pixel(screen_width - 1, screen_height - 1);
        set_pixel(screen_width - 1, 0);
        move_to(101, 50);
        line_to(101, 200);
        set_text_position(34, 30);
        print_text("abc");
        host.present();

        int marked = 0, wrong = 0, changed = 0;
        for (int y = 0; y < c.window_h; y++) {
            for (int x = 0; x < c.window_w; x++) {
                Uint32 rgb = shown_rgb(surface, x, y);
                bool inside =
                    x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                if (!inside) {
                    wrong += rgb != mark;  // the bars are not drawn again
                    continue;
                }
                int sx = shown_screen_pixel(x - c.left, c.width, screen_width);
                int sy = shown_screen_pixel(y - c.top, c.height, screen_height);
                bool written = framebuffer[sy][sx] != before[sy][sx];
                changed += written;
                if (rgb == mark && !written) {
                    marked++;
                } else {
                    wrong += rgb != expected_rgb(c, x, y);
                }
            }
        }
        EXPECT_GT(changed, 0);
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(marked, c.width * c.height * 9 / 10);  // the rest was not presented again

        push_window_event(SDL_WINDOWEVENT_EXPOSED);
        host.wait_events(0);
        wrong = 0;
        for (int y = 0; y < c.window_h; y++) {
            for (int x = 0; x < c.window_w; x++) {
                wrong += shown_rgb(surface, x, y) != expected_rgb(c, x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A rectangle written again with the pixels it had is not handed over again: a whole
// screen marked as written, one pixel of it changed, presents that pixel's window area
// alone.
TEST_F(sdl_host, only_the_pixels_that_differ_from_the_window_are_presented) {
    SDL_Window *window = the_window();
    ASSERT_NE(window, nullptr);
    const picture_case &c = picture_cases[0];
    SDL_SetWindowSize(window, c.window_w, c.window_h);
    stripes(5);
    host.wait_events(0);
    host.present();
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    const Uint32 mark = 0x123456;  // no palette colour
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x12, 0x34, 0x56));

    stripes(5);  // the same pixels, all of them marked as written
    framebuffer[100][200] = 0;
    host.present();
    int wrong = 0, presented = 0;
    for (int y = 0; y < c.window_h; y++) {
        for (int x = 0; x < c.window_w; x++) {
            const bool that_pixel = shown_screen_pixel(x, c.width, screen_width) == 200 &&
                                    shown_screen_pixel(y, c.height, screen_height) == 100;
            const Uint32 rgb = shown_rgb(surface, x, y);
            presented += rgb != mark;
            wrong += that_pixel ? rgb != expected_rgb(c, x, y) : rgb != mark;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(presented, 0);
}

// A cursor step as the window sees it, in a screen all marked as written: a line's column
// over the graph's rows and two readout cells of different rows and columns change.  Only
// the column and the two cells are drawn, not the rectangle around all three nor the rows
// of cells between the two.
TEST_F(sdl_host, a_cursor_step_presents_its_column_and_the_cells_that_changed) {
    SDL_Window *window = the_window();
    ASSERT_NE(window, nullptr);
    const picture_case &c = picture_cases[0];
    SDL_SetWindowSize(window, c.window_w, c.window_h);
    stripes(5);
    host.wait_events(0);
    host.present();
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    const Uint32 mark = 0x123456;  // no palette colour
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x12, 0x34, 0x56));

    const screen_rect changes[] = {
        {86, 0, 86, 255},      // the line's column
        {264, 264, 271, 271},  // the cell of row 34, column 34
        {488, 296, 495, 303},  // the cell of row 38, column 62
    };
    stripes(5);  // the same pixels, all of them marked as written
    for (const screen_rect &r : changes) {
        for (int y = r.top; y <= r.bottom; y++) {
            for (int x = r.left; x <= r.right; x++) {
                framebuffer[y][x] = (unsigned char)(framebuffer[y][x] % 15 + 1);  // another
            }
        }
    }
    host.present();
    int wrong = 0;
    for (int y = 0; y < c.window_h; y++) {
        for (int x = 0; x < c.window_w; x++) {
            const int sx = shown_screen_pixel(x, c.width, screen_width);
            const int sy = shown_screen_pixel(y, c.height, screen_height);
            bool changed = false;
            for (const screen_rect &r : changes) {
                changed |= sx >= r.left && sx <= r.right && sy >= r.top && sy <= r.bottom;
            }
            const Uint32 rgb = shown_rgb(surface, x, y);
            wrong += changed ? rgb != expected_rgb(c, x, y) : rgb != mark;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

namespace {

void push_click(Uint8 button, int x, int y) {
    SDL_Event event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    event.button.state = SDL_PRESSED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

}  // namespace

// A left click on the picture is the click key with its screen pixel, while clicks are
// taken; another button, a click on the black bars, or one while clicks are not taken is
// nothing.
TEST_F(sdl_host, a_left_click_on_the_picture_is_a_key_with_its_screen_pixel) {
    SDL_Window *window = the_window();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 1600, 960);  // the 1280 x 960 picture from window column 160
    host.wait_events(0);
    host.present();

    push_click(SDL_BUTTON_LEFT, 160 + 601, 275);  // screen pixel (300, 100)
    host.wait_events(0);
    EXPECT_EQ(queued(), bytes{}) << "clicks not taken";

    take_clicks(true);
    push_click(SDL_BUTTON_RIGHT, 160 + 601, 275);
    push_click(SDL_BUTTON_LEFT, 100, 275);  // on the left bar
    push_click(SDL_BUTTON_LEFT, 160 + 601, 275);
    push_click(SDL_BUTTON_LEFT, 160 + 1279, 959);  // the last pixel: (639, 349)
    host.wait_events(0);
    EXPECT_EQ(queued(), (bytes{click_prefix, click_code, click_prefix, click_code}));
    screen_point at = {};
    ASSERT_TRUE(take_click(&at));
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 100);
    ASSERT_TRUE(take_click(&at));
    EXPECT_EQ(at.x, 639);
    EXPECT_EQ(at.y, 349);
    EXPECT_FALSE(take_click(&at));
    take_clicks(false);
    SDL_SetWindowSize(window, window_start_width, window_start_height);
    host.wait_events(0);
}
