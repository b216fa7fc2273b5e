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

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "platform/memory.h"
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

static unsigned char before[screen_height][screen_width];

static void BM_cursor_move(benchmark::State &state) {
    set_up_screen();
    one_move(&cursor_1, 1);  // the line stands on the screen from here on
    short d = -1;
    for (auto _ : state) {
        one_move(&cursor_1, d);
        d = short(-d);
        benchmark::ClobberMemory();
    }

    // One more move, screen compared before and after.
    std::memcpy(before, framebuffer, sizeof before);
    int old_column = cursor_1.position + 76;
    one_move(&cursor_1, d);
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
    if (elsewhere != 0) {
        state.SkipWithError("a cursor move changed pixels outside its columns and the readout");
    }
}
BENCHMARK(BM_cursor_move);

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
