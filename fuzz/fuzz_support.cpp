// fuzz_support.cpp - the scripted serial line, the invariants and the expected curves.

#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cursors/cursors.h"
#include "display/display.h"
#include "link/link.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "test_support.h"

// Prints the broken rule and aborts, and the abort is what makes the fuzzer count the input as a
// failure. Nothing after a failed call runs, so later checks may rely on earlier ones having held.
void require(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// ---------------------------------------------------------------- checks that cost a screen

unsigned full_check_period = full_check_period_default;

// An unset variable, text without a leading number, zero and negative values all leave the default
// standing. So this never sets the period to 0, which full_check_chosen divides by.
void read_full_check_period(void) {
    const char *every = std::getenv("DSOVIEW_FUZZ_CHECK_EVERY");
    if (every != nullptr && std::atoi(every) > 0) {
        full_check_period = unsigned(std::atoi(every));
    }
}

// The choice depends only on the input's bytes and the period, so replaying an input under the
// same period repeats the same checks. A period of 1 chooses every input.
bool full_check_chosen(const uint8_t *data, size_t size) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < size; i++) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return hash % full_check_period == 0;
}

// ---------------------------------------------------------------- scripted serial line

unsigned char line_bytes[line_room];
// Bytes from line_next up to line_count are still unread; line_next never passes line_count.
int line_count = 0;
int line_next = 0;
// Index in line_bytes at which one receive reports silence. -1 means no silence, since line_next
// is never negative.
int line_gap = -1;

unsigned char line_sent[4096];
int line_sent_count = 0;
int line_discards = 0;

// Called from within the send of a query's closing ";", so the answer is on the line before the
// sender starts to receive.
void (*line_instrument)(const char *query) = nullptr;

// Gathers the query being sent, one byte at a time; query_length is where the next byte goes.
static char query_text[64];
static int query_length = 0;

// Only the counters and the gap go back to their start. The hook in line_instrument stays
// installed, and old bytes stay in the arrays, out of reach behind the zero counts.
void line_reset(void) {
    line_count = line_next = 0;
    line_gap = -1;
    line_sent_count = 0;
    line_discards = 0;
    query_length = 0;
}

// Bytes that do not fit are dropped without notice: with room for 10 left, a count of 25 stores
// the first 10. A count of zero or less stores nothing.
void line_append(const unsigned char *bytes, int count) {
    if (count > line_room - line_count) {
        count = line_room - line_count;
    }
    if (count > 0) {
        std::memcpy(line_bytes + line_count, bytes, size_t(count));
        line_count += count;
    }
}

static int scripted_open(const serial_line_settings *) {
    return 0;
}

static int scripted_send_byte(unsigned char b, int) {
    if (line_sent_count < int(sizeof line_sent)) {
        line_sent[line_sent_count++] = b;
    }
    if (query_length < int(sizeof query_text) - 1) {
        query_text[query_length++] = char(b);
    }
    // For "CURV? CH1;" the ten bytes fill indexes 0 to 9 and the NUL goes to index 10. Query text
    // past 63 characters is cut, which keeps a place for that NUL. The length is cleared before
    // the hook runs, but the text stays for the hook to read.
    if (b == ';') {
        query_text[query_length] = 0;
        query_length = 0;
        if (line_instrument != nullptr) {
            line_instrument(query_text);
        }
    }
    return 1;
}

// With five bytes and a gap of 2, the calls give bytes 0 and 1, then -1, then bytes 2 to 4, then
// -1 from there on. The gap is tested before the end of the line, so a gap equal to line_count is
// used up as a silence too.
static int scripted_receive_byte(int) {
    if (line_next == line_gap) {
        line_gap = -1;  // the one silence: the rest comes late
        return -1;
    }
    if (line_next >= line_count) {
        return -1;
    }
    return line_bytes[line_next++];
}

// Late bytes are in the port by the time anything is dropped: all of them go.
static void scripted_discard_input(void) {
    // The line is skipped, not emptied: later bytes are appended behind the dropped ones, and the
    // room is only won back by line_reset. The gap must go as well, because an unused one at
    // line_count would silence the start of the next reply.
    line_next = line_count;
    line_gap = -1;
    line_discards++;
}

static const char *scripted_device(void) {
    return "scripted";
}

// The scripted line has no time: only its one silence ends a receive early.
static long long scripted_clock_ms(void) {
    return 0;
}

static long_notice scripted_failure;

static const long_notice *scripted_failure_of(void) {
    return &scripted_failure;
}

static void scripted_expect_reply(int) {
}

// Replaces the whole table at once. The values are matched by position, so their order must follow
// the members of serial. The line's contents and line_instrument are left to the caller.
void use_scripted_line(void) {
    serial = {scripted_open,
              scripted_send_byte,
              scripted_receive_byte,
              scripted_discard_input,
              scripted_device,
              scripted_clock_ms,
              scripted_failure_of,
              scripted_expect_reply,
              0,
              nullptr,
              nullptr};
}

// ---------------------------------------------------------------- store and link

bool buffer_closed(void) {
    // The search is bounded by buffer_size, so it also works on a buffer that has lost its NUL,
    // where strlen would run on.
    return std::memchr(buffer, 0, buffer_size) != nullptr;
}

// Works out where a reply's parts lie without using the decoder, so the two can be checked against
// each other. The three results are written only when it returns true.
bool reply_well_formed(const char *text, int *settings, int *samples, int *block_length) {
    int end = 0;
    while (end < buffer_size && text[end] != 0) {
        end++;
    }
    int colon = -1;
    // The search starts at 1, so a colon in the very first place does not count as the end of the
    // header.
    for (int i = 1; i < end; i++) {
        if (text[i] == ':') {
            colon = i;
            break;
        }
    }
    if (colon < 0) {
        return false;
    }
    int semicolon = -1;
    for (int i = colon + 1; i < end; i++) {
        if (text[i] == ';') {
            semicolon = i;
            break;
        }
    }
    // At least 16 settings characters must stand between the colon and the ";".
    if (semicolon < 0 || semicolon < colon + 1 + 16) {
        return false;
    }
    // The length counts the ";" itself. With the colon at 10, the settings fill 11 to 26 and the
    // samples start at 27; a ";" at 31 gives a length of 5: one sample pair, two checksum digits
    // and the ";".
    int length = semicolon - (colon + 17) + 1;
    if (length > wave_data_size || length - 1 < 2) {
        return false;  // past wave_data, or no room for the two checksum digits
    }
    *settings = colon + 1;
    *samples = colon + 17;
    *block_length = length;
    return true;
}

// Looks at the name that ends right before the first colon, and returns its bank index or -1. In
// "CURVE CH1:" the colon is at 9 and the name starts at 6, behind a space, so the result is 0;
// "XCH1:" gives -1.
int reply_names_source(const char *text) {
    static const char *const names[bank_count] = {"CH1", "CH2", "REF1", "REF2", "REF3", "REF4"};
    int colon = 1;
    while (colon < buffer_size && text[colon] != 0 && text[colon] != ':') {
        colon++;
    }
    if (colon >= buffer_size || text[colon] != ':') {
        return -1;
    }
    for (int i = 0; i < bank_count; i++) {
        int length = int(std::strlen(names[i]));
        int start = colon - length;
        if (start >= 0 && std::memcmp(text + start, names[i], size_t(length)) == 0 &&
            (start == 0 || text[start - 1] == ' ')) {
            return i;
        }
    }
    return -1;
}

// The tables the decoder fills from, as the instrument's manual gives them.
static const char *const coupling_rows[] = {" DC", " AC", "GND", "OFF"};
// Row n here belongs with row n of volts_numbers. The padding counts, because the texts are
// compared whole. There are 13 rows for a four-bit index, so 13 to 15 have none.
static const char *const volts_texts[] = {"  5 mV", " 10 mV", " 20 mV", " 50 mV", " 0.1 V",
                                          " 0.2 V", " 0.5 V", " 1.0 V", " 2.0 V", " 5.0 V",
                                          " 10  V", " 20  V", " 50  V"};
static const float volts_numbers[] = {0.005f, 0.01f, 0.02f, 0.05f, 0.1f,  0.2f, 0.5f,
                                      1.0f,   2.0f,  5.0f,  10.0f, 20.0f, 50.0f};
// Paired row by row with seconds_numbers; 27 rows for a five-bit index, so 27 to 31 have none.
static const char *const seconds_texts[] = {
    "50  nS", "0.1 uS", "0.2 uS", "0.5 uS", "1.0 uS", "2.0 uS", "5.0 uS", "10  uS", "20  uS",
    "50  uS", "0.1 mS", "0.2 mS", "0.5 mS", "1.0 mS", "2.0 mS", "5.0 mS", "10  mS", "20  mS",
    "50  mS", "0.1  S", "0.2  S", "0.5  S", "1.0  S", "2.0  S", "5.0  S", "10   S", "20   S"};
static const float seconds_numbers[] = {
    0.00000005f, 0.0000001f, 0.0000002f, 0.0000005f, 0.000001f, 0.000002f, 0.000005f,
    0.00001f,    0.00002f,   0.00005f,   0.0001f,    0.0002f,   0.0005f,   0.001f,
    0.002f,      0.005f,     0.01f,      0.02f,      0.05f,     0.1f,      0.2f,
    0.5f,        1.0f,       2.0f,       5.0f,       10.0f,     20.0f};
static const char *const trig_position_rows[] = {"POST", "MID ", "PRE "};
static const char *const trig_source_rows[] = {"VERT", "CH 1", "CH 2", "EXT "};
static const char *const trig_mode_rows[] = {"NORM  ", "AUTO LVL", "AUTO BL", "SSEQ  "};
static const char *const acq_mode_rows[] = {"NORM", "ENV ", "AVG ", "C ENV"};

// A text field holds exactly row, NUL-closed within its size.
template <int size>
static bool text_is(const char (&field)[size], const char *row) {
    // The memchr has to come first: strcmp would read past a field without a NUL.
    return std::memchr(field, 0, size) != nullptr && std::strcmp(field, row) == 0;
}

// Compares the full field, including what lies behind its NUL, so even a write that leaves the
// text reading the same is noticed.
template <int size>
static bool text_kept(const char (&field)[size], const char (&before)[size]) {
    return std::memcmp(field, before, size) == 0;
}

// Derives each expected field from the reply text and compares it with after; where a code has no
// table row, the field must still equal before. The bank pointer serves only to tell chanel_2 from
// the rest.
void require_decoded(const waveform *bank, const waveform &before, const waveform &after,
                     const char *text) {
    int settings = 0, samples = 0, length = 0;
    require(reply_well_formed(text, &settings, &samples, &length), "decoded a bad reply");
    const unsigned char *s = (const unsigned char *)text + settings;
    // Each settings character carries four bits in its low half: "7" (0x37) gives 7 and "?" (0x3F)
    // gives 15. The high half is ignored.
    auto low = [&](int n) { return int(s[n] & 0x0F); };
    // chanel_2 takes its coupling and volts from characters 3 and 4; every other bank, the
    // references included, takes them from 0 and 1.
    int ch = bank == &chanel_2 ? 3 : 0;

    require(after.valid == 1, "decoded bank not valid");
    // Flags are kept as the masked bit, not as 0 or 1: a set inv is 8 and a set var is 4. The flag
    // checks further down follow the same rule.
    require(after.inv == (low(ch) & 8) && after.var == (low(ch) & 4), "inv/var");
    require(text_is(after.cplg, coupling_rows[low(ch) & 3]), "cplg");
    int volts = low(ch + 1);
    if (volts < 13) {
        require(text_is(after.volts_verbose, volts_texts[volts]) &&
                    after.volts_number == volts_numbers[volts],
                "volts row");
    } else {
        // The number is compared as bytes, because kept contents must be identical and == would
        // fail on a NaN.
        require(text_kept(after.volts_verbose, before.volts_verbose) &&
                    std::memcmp(&after.volts_number, &before.volts_number, sizeof(float)) == 0,
                "volts kept");
    }
    require(
        after.readout == (low(5) & 8) && after.xy == (low(5) & 4) && after.x10mag == (low(5) & 2),
        "byte 5 flags");
    // The fifth bit comes from character 5. With "2" in character 4 and "1" in character 5 the
    // index is 16 + 2 = 18, the row "50  mS" with 0.05.
    int time_base = (low(5) & 1) << 4 | low(4);
    if (time_base < 27) {
        require(text_is(after.seconds_verbose, seconds_texts[time_base]) &&
                    after.seconds_number == seconds_numbers[time_base],
                "seconds row");
    } else {
        require(text_kept(after.seconds_verbose, before.seconds_verbose) &&
                    std::memcmp(&after.seconds_number, &before.seconds_number, sizeof(float)) == 0,
                "seconds kept");
    }
    int position = low(6) >> 2;
    require(position < 3 ? text_is(after.trig_position, trig_position_rows[position])
                         : text_kept(after.trig_position, before.trig_position),
            "trig_position");
    require(after.slope == (low(6) & 2), "slope");
    // The index straddles two characters: the lowest bit of 6 and the highest of 7. "1" followed
    // by "8" gives 3, "EXT ". Two bits cannot leave the four rows, so there is no kept case.
    require(text_is(after.trig_source, trig_source_rows[(low(6) & 1) << 1 | low(7) >> 3]),
            "trig_source");
    // Three bits but only four rows: modes 4 to 7 must leave the old text.
    int mode = low(7) & 7;
    require(mode < 4 ? text_is(after.trig_mode, trig_mode_rows[mode])
                     : text_kept(after.trig_mode, before.trig_mode),
            "trig_mode");
    require(after.time_out == (low(8) & 8) && after.chan_sel == (low(8) & 4) &&
                after.recalled == (low(8) & 2) && after.valid_store == (low(8) & 1),
            "byte 8 flags");
    require(text_is(after.acq_mode, acq_mode_rows[low(9) >> 2]), "acq_mode");
    require(after.store_mode == (low(9) & 2) && after.auto_trig == (low(9) & 1), "byte 9 flags");

    require(std::memcmp(after.wave_data, text + samples, size_t(length)) == 0, "sample block");
    require(after.wave_data[length - 1] == ';', "block ends with its ;");
    require(std::memcmp(after.wave_data + length, before.wave_data + length,
                        size_t(wave_data_size - length)) == 0,
            "wave_data written past the ;");
    // The whole pairs before the two checksum digits.
    require(after.sample_count == (length - 3) / 2, "sample count");
    // A length of 5 gives one sample, and so does 6, whose odd digit belongs to no pair. The count
    // was checked just above, which keeps this loop inside the block.
    for (int k = 0; k < after.sample_count; k++) {
        require(after.sample_value[k] == hex_to_int(&after.wave_data[2 * k]), "sample value");
    }
    require(std::memcmp(after.reply, text, size_t(samples + length)) == 0 &&
                after.reply[samples + length] == 0,
            "the reply as received, through its ;");
    require(
        std::memcmp(after.comment_long, before.comment_long, sizeof after.comment_long) == 0 &&
            std::memcmp(after.comment_title, before.comment_title, sizeof after.comment_title) == 0,
        "comments touched");
}

// The scale texts are checked only in banks marked valid; an empty bank may hold anything there.
void require_banks_sane(void) {
    for (const waveform *bank : banks) {
        require(bank->valid == 0 || bank->valid == 1, "valid is neither 0 nor 1");
        if (bank->valid == 1) {
            require(std::memchr(bank->volts_verbose, 0, sizeof bank->volts_verbose) &&
                        std::memchr(bank->seconds_verbose, 0, sizeof bank->seconds_verbose),
                    "scale text without its NUL");
        }
    }
}

// The strict order supplies the two bounds not tested: cursor_1 stays below 500 and cursor_2 above
// 0.
void require_cursors_sane(void) {
    require(
        cursor_1.position >= 0 && cursor_2.position <= 500 && cursor_1.position < cursor_2.position,
        "cursor positions out of 0..500 or out of order");
}

// ---------------------------------------------------------------- screen

static unsigned char screen_before[screen_height][screen_width];

// Keeps a single screen, the one all later comparisons use until the next call.
void screen_snapshot(void) {
    std::memcpy(screen_before, framebuffer, sizeof framebuffer);
}

// Columns left..right (inclusive) of pixel row y are as the snapshot kept them.
static void require_span_unchanged(int y, int left, int right) {
    // The empty span must be caught first: a negative width turned into size_t would be huge. The
    // pixel loop below runs only after a mismatch, to list each changed pixel before the abort.
    if (left > right || std::memcmp(&framebuffer[y][left], &screen_before[y][left],
                                    size_t(right - left + 1)) == 0) {
        return;
    }
    for (int x = left; x <= right; x++) {
        if (framebuffer[y][x] != screen_before[y][x]) {
            std::fprintf(stderr, "pixel (%d, %d) changed from %d to %d\n", x, y,
                         screen_before[y][x], framebuffer[y][x]);
        }
    }
    require(false, "drawn outside the regions in use");
}

// Judges each pixel row by the first allowance that fits: a whole text row, then the graph, then
// the notice. A first_text_row of 0 switches the range of rows off.
void require_screen_unchanged_outside(const screen_allowance &allowed) {
    for (int y = 0; y < screen_height; y++) {
        int row = y / cell_size + 1;  // text row 1..43 this pixel row belongs to
        bool whole_row = (allowed.first_text_row > 0 && row >= allowed.first_text_row &&
                          row <= allowed.last_text_row) ||
                         (allowed.menu && (row == menu_key_row || row == menu_label_row));
        if (whole_row) {
            continue;
        }
        if (allowed.graph && y >= graph_top && y <= graph_bottom) {
            require_span_unchanged(y, 0, graph_left - 1);
            require_span_unchanged(y, graph_right + 1, screen_width - 1);
        } else if (allowed.notice && row == notice_row) {
            require_span_unchanged(y, notice_width * cell_size, screen_width - 1);
        } else {
            require_span_unchanged(y, 0, screen_width - 1);
        }
    }
}

void require_graph_colours(const bool allowed[16]) {
    for (int y = graph_top; y <= graph_bottom; y++) {
        for (int x = graph_left; x <= graph_right; x++) {
            unsigned char c = framebuffer[y][x];
            // The range test guards the index into allowed, which has 16 entries.
            if (c >= 16 || !allowed[c]) {
                std::fprintf(stderr, "pixel (%d, %d) has colour %d\n", x, y, c);
                require(false, "a colour in the graph that nothing drawn there owns");
            }
        }
    }
}

// The text is padded with spaces, or cut, to the notice's width. So an empty text demands a blank
// notice, and leftovers of a longer one count as a mismatch.
bool notice_shows(const char *text) {
    char padded[notice_width + 1];
    std::snprintf(padded, sizeof padded, "%-*.*s", notice_width, notice_width, text);
    return std::strcmp(screen_text(notice_row, 1, notice_width), padded) == 0;
}

void forget_drawn(void) {
    screen_rect rects[dirty_rect_max];
    take_dirty_rects(rects);
}

// Text rows count from 1, so rows 2 to 3 are pixel rows cell_size to 3 * cell_size - 1, both
// included. Columns are not looked at. Call forget_drawn before the drawing under test, or older
// rectangles are judged too.
void require_drawn_only_in_rows(int first_row, int last_row, const char *what) {
    screen_rect rects[dirty_rect_max];
    int n = take_dirty_rects(rects);
    for (int i = 0; i < n; i++) {
        const screen_rect &r = rects[i];
        if (r.top < (first_row - 1) * cell_size || r.bottom > last_row * cell_size - 1) {
            std::fprintf(stderr, "drawn (%d, %d) to (%d, %d), outside rows %d to %d\n", r.left,
                         r.top, r.right, r.bottom, first_row, last_row);
            require(false, what);
        }
    }
}

// ---------------------------------------------------------------- simulated instrument

const char *const source_query[bank_count] = {"CURV? CH1;",  "CURV? CH2;",  "CURV? REF1;",
                                              "CURV? REF2;", "CURV? REF3;", "CURV? REF4;"};
unsigned char good_reply[bank_count][2048];
int good_reply_length[bank_count];
waveform good_bank[bank_count];

// Overwrites buffer and leaves every bank zeroed, so banks must be filled after this call. Each
// bank is cleared before decoding too, so fields the decoder does not fill are zero in good_bank.
void prepare_good_curves(void) {
    for (int i = 0; i < bank_count; i++) {
        good_reply_length[i] = sim_reply(source_query[i], good_reply[i], int(sizeof good_reply[i]));
        // Strictly below buffer_size, so that the NUL added behind the reply still fits.
        require(good_reply_length[i] > 0 && good_reply_length[i] < buffer_size,
                "the simulator gives no reply");
        std::memset(banks[i], 0, sizeof *banks[i]);
        std::memcpy(buffer, good_reply[i], size_t(good_reply_length[i]));
        buffer[good_reply_length[i]] = 0;
        require(decode_scope(banks[i]) == 1, "the simulator's reply does not decode");
        good_bank[i] = *banks[i];
        std::memset(banks[i], 0, sizeof *banks[i]);
    }
}
