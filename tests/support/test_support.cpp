/*
 * Helpers that drive the program on the memory platform and read back what it drew. A test resets,
 * queues keys and runs a function; an end of the program travels as an exception that run_to_end
 * turns into a status, which works once reset_for_test has put the throwing hook into host. The
 * screen helpers read or fill the one shared framebuffer, and the rest serve settings, memory
 * figures, scratch folders and sample banks.
 */
#include "test_support.h"

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/memory/memory.h"
#include "shell/shell.h"

static void throwing_end(int status) {
    throw program_ended{status};
}

void reset_for_test(void) {
    use_memory_platform();
    // Set before start_up, so that an end of the program during start-up already throws.
    host.end_program = throwing_end;
    start_up();
}

void type_keys(std::initializer_list<unsigned char> bytes) {
    for (unsigned char b : bytes) {
        queue_key(&b, 1);
    }
}

int run_to_end(void (*fn)(void)) {
    try {
        fn();
    } catch (const program_ended &end) {
        return end.status;
    }
    return -1;
}

int count_colour(int colour, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; y++) {
        for (int x = left; x <= right; x++) {
            n += framebuffer[y][x] == colour;
        }
    }
    return n;
}

const char *screen_text(int row, int from, int to) {
    // One buffer serves every call, so a result holds only until the next one.
    static char text[text_grid_columns + 1];
    int n = 0;
    for (int col = from; col <= to && n < text_grid_columns; col++) {
        int top = (row - 1) * cell_size, left = (col - 1) * cell_size;
        char found = '?';
        for (int code = 32; code < 256 && found == '?'; code++) {
            bool same = true;
            for (int r = 0; r < cell_size && same; r++) {
                for (int c = 0; c < cell_size && same; c++) {
                    bool lit = framebuffer[top + r][left + c] != 0;
                    same = lit == bool(font_8x8[code][r] & (0x80 >> c));
                }
            }
            if (same) {
                found = char(code);
            }
        }
        text[n++] = found;
    }
    text[n] = 0;
    return text;
}

void pattern_screen(unsigned seed) {
    unsigned state = seed;
    for (auto &row : framebuffer) {
        for (unsigned char &pixel : row) {
            state = state * 1103515245u + 12345u;
            unsigned v = (state >> 16) & 0x1F;
            // Draws 0 to 16 give colour 0 and 17 to 31 give colours 1 to 15: 20 becomes 4, and 17
            // values of 32 stay dark.
            pixel = (unsigned char)(v < 16 ? 0 : v - 16);
        }
    }
}

int env_number(const char *name, int fallback) {
    const char *v = std::getenv(name);
    return v != nullptr && *v != 0 ? std::atoi(v) : fallback;
}

long status_kb(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A match at position 0 only; atol then skips the blanks before the number and stops at
        // the unit.
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return -1;
}

std::string make_scratch_folder(const char *name) {
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/dsoview-" + name + "-XXXXXX";
    return mkdtemp(path.data()) != nullptr ? path : std::string();
}

void put_codes(waveform *bank, int count, const std::function<double(int)> &code) {
    static const char hex[] = "0123456789ABCDEF";
    std::memset(bank, 0, sizeof *bank);
    // A code of 200.6 rounds to 201, 0xC9, and is stored as 'C' then '9'. The ';' goes in at 2 *
    // count, so count may be at most 749 in the 1500 bytes of wave_data.
    for (int k = 0; k < count; k++) {
        long c = std::lround(code(k));
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        bank->wave_data[2 * k] = hex[c >> 4];
        bank->wave_data[2 * k + 1] = hex[c & 15];
    }
    bank->wave_data[2 * count] = ';';
    bank->sample_count = short(count);
    set_sample_values(bank);
}
