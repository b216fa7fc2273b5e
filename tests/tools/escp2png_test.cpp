// escp2png as a command: a screen print comes back as a picture of the lit pixels, and a
// stream it does not know is refused with the offset of the first wrong byte.

#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "test_support.h"

// ok stays false, and width and height 0, when the file is absent or does not decode. The rows lie
// in grey from the top down without padding, so pixel (x, y) is grey[y * width + x].
struct picture {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<unsigned char> grey;  // 0 a dot, 255 paper
};

static picture read_png(const std::string &path) {
    picture p;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return p;
    }
    // The format has to be chosen after the header is read and before the size is taken, as
    // PNG_IMAGE_SIZE counts by it: one byte a pixel here.
    image.format = PNG_FORMAT_GRAY;
    p.grey.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.grey.data(), 0, nullptr)) {
        png_image_free(&image);
        return p;
    }
    p.ok = true;
    p.width = int(image.width);
    p.height = int(image.height);
    return p;
}

class escp2png : public ::testing::Test {
protected:
    std::string folder;
    std::string errors;

    void SetUp() override {
        reset_for_test();
        char name[] = "/tmp/dsoview-escp-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Runs escp2png on bytes; its exit status, with what it said on stderr in errors.
    int run(const std::vector<unsigned char> &bytes) {
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the command reads it.
        std::ofstream(folder + "/stream.prn", std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        std::string command = std::string(ESCP2PNG) + " '" + folder + "/stream.prn' '" + folder +
                              "/page' 2>'" + folder + "/errors'";
        int status = std::system(command.c_str());
        std::stringstream text;
        text << std::ifstream(folder + "/errors").rdbuf();
        errors = text.str();
        // A shell that did not exit normally gives -1, which cannot be taken for 0, a converted
        // stream, or 1, a refused one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool page_exists(int n) const {
        return access((folder + "/page-" + std::to_string(n) + ".png").c_str(), F_OK) == 0;
    }
};

static std::vector<unsigned char> one_print(void) {
    // Back to 0 first, so that the copy returned holds this print alone.
    memory_printer_count = 0;
    print_screen();
    return {memory_printer_bytes, memory_printer_bytes + memory_printer_count};
}

TEST_F(escp2png, a_print_comes_back_as_the_lit_pixels_of_the_screen) {
    pattern_screen(777);
    std::vector<unsigned char> first = one_print();
    // A copy, since the reset below redraws framebuffer before page 1 is compared with it.
    std::vector<unsigned char> screen_first(&framebuffer[0][0],
                                            &framebuffer[0][0] + sizeof framebuffer);
    reset_for_test();  // the start-up screen for the second page
    std::vector<unsigned char> stream = first;
    std::vector<unsigned char> second = one_print();
    stream.insert(stream.end(), second.begin(), second.end());

    ASSERT_EQ(run(stream), 0) << errors;
    EXPECT_FALSE(page_exists(3));
    for (int n = 1; n <= 2; n++) {
        picture p = read_png(folder + "/page-" + std::to_string(n) + ".png");
        ASSERT_TRUE(p.ok) << "page " << n;
        ASSERT_EQ(p.width, 640);
        ASSERT_EQ(p.height, 376);
        const unsigned char *screen = n == 1 ? screen_first.data() : &framebuffer[0][0];
        int wrong = 0, dots = 0;
        for (int y = 0; y < p.height; y++) {
            for (int x = 0; x < p.width; x++) {
                unsigned char g = p.grey[size_t(y) * 640 + size_t(x)];
                // Rows of the page from screen_height down have no screen pixel behind them and
                // must be blank paper.
                bool lit = y < screen_height && screen[y * screen_width + x] != 0;
                // Adds at most one a pixel: for a dot where the screen is dark, paper where it is
                // lit, or a grey that is neither.
                wrong += (g == 0) != lit || (g != 0 && g != 255);
                dots += g == 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "page " << n;
        // Without this a blank screen and a blank page would agree and the comparison would prove
        // nothing.
        EXPECT_GT(dots, 0) << "page " << n;
    }
}

// A good print is 47 bands of 648 bytes: ESC L with its two count bytes, 640 columns, and 4 bytes
// that begin with ESC 3. The form feed follows at 47 x 648 = 30456, which makes 30457 bytes. A
// command cut short is expected at its own first byte, not where the bytes run out: a cut at 30000
// falls inside the last band and is reported at 46 x 648 = 29808. A missing form feed is reported
// at the end of the stream.
TEST_F(escp2png, a_stream_it_does_not_know_is_refused_at_its_first_wrong_byte) {
    const std::vector<unsigned char> good = one_print();
    struct foreign {
        const char *name;
        std::vector<unsigned char> bytes;
        long offset;
    };
    auto with = [&](long at, std::vector<unsigned char> inserted) {
        std::vector<unsigned char> s = good;
        s.insert(s.begin() + at, inserted.begin(), inserted.end());
        return s;
    };
    auto cut = [&](long size) {
        return std::vector<unsigned char>(good.begin(), good.begin() + size);
    };
    std::vector<unsigned char> too_wide = {0x1B, 0x4C, 0xFF, 0xFF};  // 65535 columns
    // All 65535 columns and the form feed are there, so only the width is left as a reason to
    // refuse it.
    too_wide.resize(4 + 65535, 0);
    too_wide.push_back(0x0C);
    const foreign cases[] = {
        {"band cut short", cut(30000), 46 * 648},
        {"no form feed at the end", cut(30456), 30456},
        {"ESC L without its counts", cut(46 * 648 + 3), 46 * 648},
        {"ESC 3 without its spacing", cut(45 * 648 + 644 + 2), 45 * 648 + 644},
        {"a lone ESC at the end", with(30457, {0x1B}), 30457},
        {"carriage return", with(648, {0x0D}), 648},
        {"printer reset", with(0, {0x1B, 0x40}), 0},
        {"60-dpi image", with(648 * 2, {0x1B, 0x4B, 0x01, 0x00, 0xFF}), 648 * 2},
        {"an empty stream", {}, 0},
        {"an image of no columns", with(648, {0x1B, 0x4C, 0x00, 0x00}), 648},
        {"a band wider than any carriage", too_wide, 0},
    };
    for (const foreign &c : cases) {
        EXPECT_EQ(run(c.bytes), 1) << c.name;
        // The colon closes the number, so that an expected 648 does not match a message that says
        // 6480.
        EXPECT_NE(errors.find("byte offset " + std::to_string(c.offset) + ":"), std::string::npos)
            << c.name << ": " << errors;
        // Even 46 good bands ahead of the wrong byte must leave no picture. The cases share one
        // folder, so a page left by one would also fail those after it.
        EXPECT_FALSE(page_exists(1)) << c.name;
    }
}
