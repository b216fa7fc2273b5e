// One cursor move: the line taken off, one step, the column saved, the line drawn and the
// readout printed for six banks.  Beside the time per move it reports the pixels a move
// changes and where they lie: only the two columns and the readout rows may change, the
// graph is never redrawn.
//
//   pixels_changed   pixels that differ between the screens before and after one move
//   in_old_column    of them, in the column the line left (rows 0..255)
//   in_new_column    of them, in the column the line came to (rows 0..255)
//   in_readout       of them, on text rows 33..39 (pixel rows 256..319)
//   elsewhere        of them, anywhere else: must be 0
//   presented        pixels the rectangles the move marks as written cover, which the
//                    window scales and hands to the X server again; rects, how many
//   vs_text_loop     the move's time over that of a plain text loop, measured in the same
//                    iterations (bench_support.h): the readout's characters (heading and
//                    six rows, as the move leaves them) drawn into a plain byte array
//                    with 64 single-byte stores a glyph, one for each pixel

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bench_support.h"
#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/store.h"

static constexpr int readout_top = 32 * cell_size;         // text row 33
static constexpr int readout_bottom = 39 * cell_size - 1;  // text row 39

// Six banks of sine curves of different heights and periods, drawn as a fetch leaves them.
static void set_up_screen(void) {
    use_memory_platform();
    start_up();
    for (int i = 0; i < bank_count; i++) {
        waveform *bank = banks[i];
        std::memset(bank, 0, sizeof *bank);
        for (int k = 0; k < 512; k++) {
            double s = 128 + (30 + 15 * i) * std::sin(2 * M_PI * k / (60.0 + 25 * i));
            std::snprintf(&bank->wave_data[2 * k], 3, "%02X", int(s) & 0xFF);
        }
        bank->wave_data[1024] = ';';
        bank->sample_count = 512;
        set_sample_values(bank);
        bank->seconds_number = 0.001f;
        bank->volts_number = 0.5f * float(i + 1);
        bank->valid = 1;
    }
    update_graph();
    update_text();
    cursor_1.position = 10;
    cursor_2.position = 490;
}

// What the cursor menu does for one step of one cursor, and the refresh after the key.
static void one_move(cursors *which, short d) {
    cursor = which;
    cursor_down(cursor);
    cursor->position = short(cursor->position + d);
    cursor_up(cursor);
    update_cursors();
}

// ---------------------------------------------------------------- the plain reference

// The readout's text rows, 33 to 39, as the screen shows them: the code of each cell.
static unsigned char readout_codes[7][text_grid_columns];
static int readout_first_column[7], readout_last_column[7];

// The code whose glyph the cell at (row, column) shows, or -1 when no glyph matches.
static int code_in_cell(int row, int column) {
    const int top = (row - 1) * cell_size, left = (column - 1) * cell_size;
    for (int code = 0; code < 256; code++) {
        bool same = true;
        for (int y = 0; y < cell_size && same; y++) {
            for (int x = 0; x < cell_size && same; x++) {
                const bool ink = font_8x8[code][y] & (0x80 >> x);
                same = (framebuffer[top + y][left + x] != 0) == ink;
            }
        }
        if (same) {
            return code;
        }
    }
    return -1;
}

// Reads the heading (columns 33 to 67) and the six rows (30 to 72) back from the screen.
static void read_readout_text(void) {
    for (int r = 0; r < 7; r++) {
        readout_first_column[r] = r == 0 ? 33 : 30;
        readout_last_column[r] = r == 0 ? 67 : 72;
        for (int c = readout_first_column[r]; c <= readout_last_column[r]; c++) {
            const int code = code_in_cell(readout_heading_row + r, c);
            readout_codes[r][c - 1] = (unsigned char)(code < 0 ? '?' : code);
        }
    }
}

static unsigned char plain[screen_height][screen_width];

// The same characters, each glyph drawn the plain way: a test and a store for every pixel.
static void plain_text_loop(void) {
    for (int r = 0; r < 7; r++) {
        const int top = (readout_heading_row + r - 1) * cell_size;
        for (int c = readout_first_column[r]; c <= readout_last_column[r]; c++) {
            const unsigned char *glyph = font_8x8[readout_codes[r][c - 1]];
            const int left = (c - 1) * cell_size;
            for (int y = 0; y < cell_size; y++) {
                for (int x = 0; x < cell_size; x++) {
                    plain[top + y][left + x] =
                        (glyph[y] & (0x80 >> x)) ? (unsigned char)default_text_colour : 0;
                }
            }
        }
    }
    benchmark::DoNotOptimize(plain);
}

// ---------------------------------------------------------------- benchmarks

static unsigned char before[screen_height][screen_width];

static void BM_cursor_move(benchmark::State &state) {
    set_up_screen();
    one_move(&cursor_1, 1);  // the line stands on the screen from here on
    read_readout_text();
    short d = -1;
    auto move = [&d] {
        one_move(&cursor_1, d);
        d = short(-d);
    };
    time_against_reference(state, "vs_text_loop", move, plain_text_loop);

    // One more move, screen compared before and after.
    std::memcpy(before, framebuffer, sizeof before);
    int old_column = cursor_1.position + 76;
    screen_rect written[dirty_rect_max];
    take_dirty_rects(written);
    one_move(&cursor_1, d);
    const int rects = take_dirty_rects(written);
    long presented = 0;
    for (int i = 0; i < rects; i++) {
        presented += long(written[i].right - written[i].left + 1) *
                     long(written[i].bottom - written[i].top + 1);
    }
    int new_column = cursor_1.position + 76;
    long changed = 0, in_old = 0, in_new = 0, in_readout = 0, elsewhere = 0;
    for (int y = 0; y < screen_height; y++) {
        for (int x = 0; x < screen_width; x++) {
            if (framebuffer[y][x] == before[y][x]) {
                continue;
            }
            changed++;
            if (x == old_column && y <= 255) {
                in_old++;
            } else if (x == new_column && y <= 255) {
                in_new++;
            } else if (y >= readout_top && y <= readout_bottom) {
                in_readout++;
            } else {
                elsewhere++;
            }
        }
    }
    state.counters["pixels_changed"] = double(changed);
    state.counters["in_old_column"] = double(in_old);
    state.counters["in_new_column"] = double(in_new);
    state.counters["in_readout"] = double(in_readout);
    state.counters["elsewhere"] = double(elsewhere);
    state.counters["presented"] = double(presented);
    state.counters["rects"] = double(rects);
    if (elsewhere != 0) {
        state.SkipWithError("a cursor move changed pixels outside its columns and the readout");
    }
}
BENCHMARK(BM_cursor_move)->UseManualTime();

// The same move from the key: the menu loop reads ">" or "?", steps, refreshes, and
// leaves on "D"; each run also prints the menu bar once.
static void BM_cursor_key(benchmark::State &state) {
    set_up_screen();
    static const unsigned char step_left[] = {'>', 'D'}, step_right[] = {'?', 'D'};
    bool right = true;
    for (auto _ : state) {
        queue_key(right ? step_right : step_left, 2);
        move_cursors();
        right = !right;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_cursor_key);
