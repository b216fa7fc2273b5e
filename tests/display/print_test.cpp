// The screen print: the byte stream, the bits of each column byte, the viewport after a
// print, and the printer device's faults, through the memory printer and the real device.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "printer_fixture.h"
#include "test_support.h"

static constexpr int band_size = 4 + 640 + 4;
static const unsigned char header[] = {0x1B, 0x4C, 0x80, 0x02};
static const unsigned char trailer[] = {0x1B, 0x33, 0x18, 0x0A};

static unsigned char saved_screen[screen_height][screen_width];

static void save_screen(void) {
    std::memcpy(saved_screen, framebuffer, sizeof framebuffer);
}

static bool screen_unchanged(void) {
    return std::memcmp(saved_screen, framebuffer, sizeof framebuffer) == 0;
}

static void blank_screen(void) {
    std::memset(framebuffer, 0, sizeof framebuffer);
}

static unsigned char column_byte(const unsigned char *stream, int band, int column) {
    return stream[band * band_size + 4 + column];
}

// The dot the stream prints at (x, y), y counted over all 376 printed rows.
static bool stream_dot(const unsigned char *stream, int x, int y) {
    return column_byte(stream, y / 8, x) & (0x80 >> (y % 8));
}

// Header, 640 bytes and trailer in every band, then FF; the column bytes are not looked at.
static void expect_frame(const unsigned char *stream) {
    for (int band = 0; band < 47; band++) {
        const unsigned char *b = stream + band * band_size;
        ASSERT_EQ(std::memcmp(b, header, 4), 0) << "band " << band;
        ASSERT_EQ(std::memcmp(b + 4 + 640, trailer, 4), 0) << "band " << band;
    }
    EXPECT_EQ(stream[print_stream_size - 1], 0x0C);
}

// Every printed dot is a lit screen pixel and every lit pixel a dot; rows 350 on are blank.
static void expect_copy_of_screen(const unsigned char *stream) {
    int wrong = 0;
    for (int y = 0; y < 376; y++) {
        for (int x = 0; x < screen_width; x++) {
            bool lit = y < screen_height && framebuffer[y][x] != 0;
            wrong += stream_dot(stream, x, y) != lit;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// View (0, 0) of the viewport in force lands where?
static bool draws_in_graph_viewport(void) {
    unsigned char before = framebuffer[graph_top][graph_left];
    framebuffer[graph_top][graph_left] = 0;
    set_colour(15);
    set_pixel(0, 0);
    bool in_graph = framebuffer[graph_top][graph_left] == 15 && framebuffer[0][0] != 15;
    framebuffer[graph_top][graph_left] = before;
    return in_graph;
}

class screen_print : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
    }
};

TEST_F(screen_print, blank_screen_gives_47_blank_bands_and_a_form_feed) {
    blank_screen();
    print_screen();
    ASSERT_EQ(memory_printer_count, 30457);
    expect_frame(memory_printer_bytes);
    for (int band = 0; band < 47; band++) {
        for (int column = 0; column < 640; column++) {
            ASSERT_EQ(column_byte(memory_printer_bytes, band, column), 0);
        }
    }
}

TEST_F(screen_print, each_pixel_sets_its_own_bit) {
    struct lit_pixel {
        int x, y, colour;
        int band, column;
        unsigned char bit;
    };
    const lit_pixel cases[] = {
        {0, 0, 15, 0, 0, 0x80},         // top-left: first byte, top pin
        {639, 349, 15, 43, 639, 0x04},  // bottom-right: sixth pin of band 43
        {0, 7, 7, 0, 0, 0x01},          // bottom pin of band 0
        {1, 8, 7, 1, 1, 0x80},          // the next band starts at row 8
        {320, 170, 3, 21, 320, 0x20},  {69, 99, 4, 12, 69, 0x10},  // left of the graph viewport
        {583, 99, 4, 12, 583, 0x10},                               // right of it
        {10, 340, 12, 42, 10, 0x08},                               // the menu bar rows
    };
    for (const lit_pixel &c : cases) {
        blank_screen();
        framebuffer[c.y][c.x] = (unsigned char)c.colour;
        memory_printer_count = 0;
        print_screen();
        ASSERT_EQ(memory_printer_count, print_stream_size);
        int other_dots = 0;
        for (int band = 0; band < 47; band++) {
            for (int column = 0; column < 640; column++) {
                unsigned char b = column_byte(memory_printer_bytes, band, column);
                if (band == c.band && column == c.column) {
                    EXPECT_EQ(b, c.bit) << "pixel " << c.x << "," << c.y;
                } else {
                    other_dots += b != 0;
                }
            }
        }
        EXPECT_EQ(other_dots, 0) << "pixel " << c.x << "," << c.y;
    }
}

TEST_F(screen_print, every_colour_from_1_to_15_prints_a_dot) {
    blank_screen();
    for (int colour = 1; colour <= 15; colour++) {
        framebuffer[100][10 * colour] = (unsigned char)colour;
    }
    print_screen();
    for (int colour = 1; colour <= 15; colour++) {
        EXPECT_TRUE(stream_dot(memory_printer_bytes, 10 * colour, 100)) << "colour " << colour;
    }
}

TEST_F(screen_print, rows_below_the_screen_stay_blank) {
    std::memset(framebuffer, 15, sizeof framebuffer);
    print_screen();
    expect_frame(memory_printer_bytes);
    for (int column = 0; column < 640; column++) {
        for (int band = 0; band < 43; band++) {
            ASSERT_EQ(column_byte(memory_printer_bytes, band, column), 0xFF);
        }
        ASSERT_EQ(column_byte(memory_printer_bytes, 43, column), 0xFC);  // rows 350, 351 absent
        for (int band = 44; band < 47; band++) {
            ASSERT_EQ(column_byte(memory_printer_bytes, band, column), 0);
        }
    }
}

TEST_F(screen_print, copies_the_whole_screen_and_leaves_it_as_it_was) {
    void (*const screens[])(void) = {
        [] {},  // start-up: graticule
        [] {    // start-up with the menu bar, a settings-like text row and a notice
            fun_key_menu(menu_main);
            set_text_position(first_settings_row, 1);
            print_text("CH1  5.00V  1.0ms");
            show_notice("No reply from oscilloscope");
        },
        [] { pattern_screen(12345); },
    };
    for (auto make_screen : screens) {
        reset_for_test();
        make_screen();
        save_screen();
        print_screen();
        EXPECT_TRUE(screen_unchanged());
        ASSERT_EQ(memory_printer_count, print_stream_size);
        expect_frame(memory_printer_bytes);
        expect_copy_of_screen(memory_printer_bytes);
    }
}

// The stream as reading each pixel through the surface builds it: the whole screen as the
// viewport, and for each column byte eight get_pixel calls and a test of each.
static void stream_by_get_pixel(unsigned char *out) {
    set_viewport(0, 0, screen_width - 1, screen_height - 1);
    for (int row = 0; row < 371; row += 8) {
        out = std::copy(header, header + 4, out);
        for (int col = 0; col < 640; col++) {
            unsigned char column_byte = 0;
            for (int i = 0; i < 8; i++) {
                if (row + i < screen_height && get_pixel(short(col), short(row + i)) != 0) {
                    column_byte = (unsigned char)(column_byte | (0x80 >> i));
                }
            }
            *out++ = column_byte;
        }
        out = std::copy(trailer, trailer + 4, out);
    }
    *out = 0x0C;
    set_graph_viewport();
}

// The stream is built from whole rows of the framebuffer, eight pixels a word: byte for
// byte the stream that reading every pixel gives, on pattern screens, on a screen of every
// byte value (any value but 0 is a dot) and on screens lit in every colour.
TEST_F(screen_print, reading_the_rows_gives_the_stream_of_reading_each_pixel) {
    static unsigned char by_pixel[print_stream_size];
    void (*const screens[])(void) = {
        [] { pattern_screen(1); },
        [] { pattern_screen(2024); },
        [] { pattern_screen(0xDEADBEEF); },
        [] {
            for (int y = 0; y < screen_height; y++) {
                for (int x = 0; x < screen_width; x++) {
                    framebuffer[y][x] = (unsigned char)(x * 7 + y * 13);
                }
            }
        },
        [] { std::memset(framebuffer, 0x80, sizeof framebuffer); },
        [] { std::memset(framebuffer, 1, sizeof framebuffer); },
        [] {  // the start-up screen with the menu bar
            reset_for_test();
            fun_key_menu(menu_main);
        },
    };
    for (auto make_screen : screens) {
        make_screen();
        stream_by_get_pixel(by_pixel);
        build_print_stream();
        EXPECT_EQ(std::memcmp(by_pixel, print_stream, print_stream_size), 0);
    }
}

TEST_F(screen_print, a_graph_redraw_after_a_print_draws_where_it_did_before) {
    update_graph();
    save_screen();
    print_screen();
    EXPECT_TRUE(draws_in_graph_viewport());
    clear_viewport();
    update_graph();
    display_grid();  // in case the redraw draws no graticule of its own
    EXPECT_TRUE(screen_unchanged());
}

TEST_F(screen_print, a_refused_stream_is_reported_after_the_copy_and_cleared_by_the_next) {
    memory_printer_ready = 0;
    print_screen();
    EXPECT_STREQ(screen_text(notice_row, 1, 17), "Printer not ready");
    EXPECT_TRUE(draws_in_graph_viewport());

    memory_printer_ready = 1;
    print_screen();
    ASSERT_EQ(memory_printer_count, print_stream_size);
    EXPECT_STREQ(screen_text(notice_row, 1, 17), "                 ");
    for (int y = (notice_row - 1) * 8; y < notice_row * 8; y++) {
        for (int x = 0; x < screen_width; x++) {
            ASSERT_FALSE(stream_dot(memory_printer_bytes, x, y)) << x << "," << y;
        }
    }
}

TEST_F(screen_print, another_notice_on_the_row_is_left_alone) {
    memory_printer_ready = 0;
    print_screen();
    show_notice("No reply from oscilloscope");
    memory_printer_ready = 1;
    print_screen();
    EXPECT_STREQ(screen_text(notice_row, 1, 26), "No reply from oscilloscope");
}

// ---------------------------------------------------------------- the printer device

class printer_device : public printer_on_device {};

static int event_waits = 0;
static void counting_wait_events(int) {
    event_waits++;
}

TEST_F(printer_device, a_printer_that_does_not_take_the_stream_is_not_ready) {
    struct fault {
        const char *name;
        std::string device;
    };
    const std::string missing = path("lp0");
    const fault faults[] = {
        {"no device", missing},
        {"a device that refuses writes", "/dev/full"},
        {"a folder", folder},
        {"a FIFO nobody reads", path("fifo-without-reader")},
        {"a FIFO whose reader never reads", path("fifo-full")},
        {"a FIFO of the usual size whose reader never reads", path("fifo-idle")},
    };
    ASSERT_EQ(mkfifo(path("fifo-without-reader").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("fifo-full").c_str(), 0600), 0);
    int idle_reader = open(path("fifo-full").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(idle_reader, 0);
    ASSERT_GT(fcntl(idle_reader, F_SETPIPE_SZ, 4096), 0);  // far less than one print
    // 64 KiB: room for two whole prints that nobody ever takes.
    ASSERT_EQ(mkfifo(path("fifo-idle").c_str(), 0600), 0);
    int usual_reader = open(path("fifo-idle").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(usual_reader, 0);

    for (const fault &f : faults) {
        printer_device_path = f.device.c_str();
        show_notice("");
        event_waits = 0;
        host.wait_events = counting_wait_events;
        print_screen();  // returns: the test itself is the proof that nothing hangs
        EXPECT_STREQ(screen_text(notice_row, 1, 17), "Printer not ready") << f.name;
        EXPECT_TRUE(draws_in_graph_viewport()) << f.name;
    }
    EXPECT_GT(event_waits, 0);  // the stalled FIFO kept the window's events going
    EXPECT_NE(access(missing.c_str(), F_OK), 0) << "a missing device must not be created";
    close(idle_reader);
    close(usual_reader);
}

TEST_F(printer_device, the_demo_file_grows_by_one_page_per_print) {
    std::string file = path("dsoview-print.prn");
    printer_device_path = file.c_str();
    printer_create_file = 1;
    pattern_screen(12345);
    print_screen();
    std::vector<unsigned char> first(print_stream, print_stream + print_stream_size);
    // The second print clears the first one's notice before it reads the screen: no
    // print shows a print's notice.
    EXPECT_EQ(std::string(screen_text(notice_row)).rfind("Printed to ", 0), 0u);
    print_screen();
    EXPECT_EQ(std::string(screen_text(notice_row)).rfind("Printed to ", 0), 0u);

    FILE *f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bytes(3 * print_stream_size);
    size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ASSERT_EQ(n, size_t(2 * print_stream_size));
    EXPECT_EQ(std::memcmp(bytes.data(), first.data(), print_stream_size), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + print_stream_size, print_stream, print_stream_size), 0);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(printer_device, a_slow_printer_gets_every_byte_unchanged) {
    std::string fifo = path("fifo-slow");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);  // the stream goes out in many pieces
    printer_device_path = fifo.c_str();
    printer_stall_ms = 5000;

    std::vector<unsigned char> received;
    std::thread printer_side([&] {
        unsigned char chunk[1000];
        pollfd p = {reader, POLLIN, 0};
        while (int(received.size()) < print_stream_size && poll(&p, 1, 5000) > 0) {
            ssize_t n = read(reader, chunk, sizeof chunk);  // at most 1000 bytes at a time
            if (n <= 0 && (p.revents & POLLHUP)) {
                break;
            }
            if (n > 0) {
                received.insert(received.end(), chunk, chunk + n);
            }
        }
    });
    pattern_screen(12345);
    print_screen();
    printer_side.join();
    close(reader);
    EXPECT_STRNE(screen_text(notice_row, 1, 17), "Printer not ready");
    ASSERT_EQ(int(received.size()), print_stream_size);
    EXPECT_EQ(std::memcmp(received.data(), print_stream, print_stream_size), 0);
}

TEST_F(printer_device, a_printer_on_a_terminal_line_gets_every_byte_unchanged) {
    // A pty left in its cooked defaults turns LF into CR LF unless the print stops it.
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    printer_device_path = name;
    printer_stall_ms = 5000;

    std::vector<unsigned char> received;
    std::thread printer_side([&] {
        unsigned char chunk[4096];
        pollfd p = {master, POLLIN, 0};
        while (received.size() < size_t(print_stream_size) + 16 && poll(&p, 1, 300) > 0) {
            ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            received.insert(received.end(), chunk, chunk + n);
        }
    });
    pattern_screen(12345);
    print_screen();
    printer_side.join();
    close(slave);
    close(master);
    EXPECT_STRNE(screen_text(notice_row, 1, 17), "Printer not ready");
    ASSERT_EQ(int(received.size()), print_stream_size);
    EXPECT_EQ(std::memcmp(received.data(), print_stream, print_stream_size), 0);
}
