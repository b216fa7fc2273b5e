// store.h - the waveform store: six banks, the current-bank pointer, the shared text buffer.
#pragma once

constexpr int buffer_size = 2000;     // characters in buffer, the closing NUL included
constexpr int wave_data_size = 1500;  // characters in a bank's sample block, its ";" included
constexpr int bank_count = 6;

// Samples a whole trace holds: one for each pixel column of the graph but the first.
constexpr int trace_samples = 512;

// Curves an average holds at most: 4096 curves of code 255 sum to 1,044,480, well inside
// an int, and every mean of them is a double's exact quotient of two whole numbers.
constexpr int average_curves_max = 4096;

// One bank: the settings of the instrument at capture time and the samples as received.
// A flag holds the value of the bit that carried it (8, 4, 2 or 1) when set, 0 when clear.
// KEPT: A setting the tables do not know keeps its old value, blank on a first fetch
struct waveform {
    signed char valid;               // 1 when the bank holds a decoded curve
    signed char inv;                 // channel invert: 0 or 8
    signed char var;                 // channel var: 0 or 4
    char cplg[10];                   // coupling: " DC", " AC", "GND", "OFF"
    char volts_verbose[10];          // volts per division as shown, six characters
    float volts_number;              // volts per division
    signed char readout;             // 0 or 8
    signed char xy;                  // X-Y mode: 0 or 4
    signed char x10mag;              // times-ten magnifier: 0 or 2
    char seconds_verbose[10];        // seconds per division as shown, six characters
    float seconds_number;            // seconds per division
    char trig_position[6];           // "POST", "MID ", "PRE "
    signed char slope;               // 0 or 2
    char trig_source[6];             // "VERT", "CH 1", "CH 2", "EXT "
    char trig_mode[10];              // "NORM  ", "AUTO LVL", "AUTO BL", "SSEQ  "
    signed char time_out;            // 0 or 8
    signed char chan_sel;            // 0 or 4
    signed char recalled;            // 0 or 2
    signed char valid_store;         // 0 or 1
    char acq_mode[6];                // "NORM", "ENV ", "AVG ", "C ENV"
    signed char store_mode;          // 0 or 2
    signed char auto_trig;           // 0 or 1
    char wave_data[wave_data_size];  // sample pairs, high digit first, ended by ";"
    char comment_long[127];          // kept empty
    char comment_title[20];          // kept empty
    // Whole samples the reply's block carried before its two checksum digits (0 to 748): no
    // sample past them is drawn or measured, whatever an earlier curve left in wave_data.
    short sample_count;
    // The curve reply as it was received, from its first byte through its ";", NUL-closed:
    // the instrument's own words for this curve, which a saved file keeps.
    char reply[buffer_size];
    // The value 0..255 of each sample, as hex_to_int reads its two digits in wave_data:
    // read once, when the curve came in, for the trace, the readout, the measurements and
    // the saved file.  Entries from sample_count on are what an earlier curve left.
    unsigned char sample_value[wave_data_size / 2];
    // A mean of curves (F6 F8) while average_count is 1 or more: for each of the trace's
    // samples the sum of the codes of the curves averaged (at most 255 x 4096, so that the
    // mean sum / count is exact), and whether any of them had code 0 or 255 there.  0 for
    // a plain curve: set_sample_values (so every decode, a fetch's or a load's) sets it to
    // 0 and leaves the sums, which only fold_into_average and a load of an average write.
    short average_count;
    int average_sum[trace_samples];
    bool average_clipped[trace_samples];
};

// The six banks, one per source of the instrument.
extern waveform chanel_1;
extern waveform chanel_2;
extern waveform ref_1;
extern waveform ref_2;
extern waveform ref_3;
extern waveform ref_4;

// The banks in bank order, the order every all-bank operation visits them in.
extern waveform *const banks[bank_count];

// One bank of the six: how a file and the menus name it, and the record.  What the
// instrument calls the source it holds is the instrument table's (instrument/).
struct bank_entry {
    const char *file_name;  // "CH1" ... "REF4": its name in a waveform file and a log
    unsigned char funkey;   // 0x3B (F1) ... 0x40 (F6): its key in the source and erase menus
    waveform *bank;         // the record
};

// The six banks in bank order: bank_table[i].bank is banks[i].
extern const bank_entry bank_table[bank_count];

// The entry whose key is funkey (the second byte of a function key), or null.
const bank_entry *bank_entry_of_key(unsigned char funkey);

// The index of the bank destin is (0 CH1 ... 5 REF4), or -1 for a record that is no bank.
int bank_index(const waveform *destin);

// The bank the next one-bank operation works on; null at start.  Set just before, and read
// only by, decode_scope (the fetch), draw_curve (the time view's redraw) and do_cursor (the
// readout).
extern waveform *wavebank;

// Carries the query out and the reply in, as NUL-terminated text.
extern char buffer[buffer_size];

// Empties every bank (every field), buffer and the comment, and points wavebank at none.
void start_store(void);

// Value 0..255 of the two characters at hex, high digit first; any character gives some digit.
short hex_to_int(const char *hex);

// Sets destin's sample_value 0 .. sample_count - 1 from the digits in its wave_data, as
// hex_to_int reads them.  The decoder calls it; so must anything else that writes
// wave_data or sample_count.
void set_sample_values(waveform *destin);

// ---------------------------------------------------------------- the samples of a curve
//
// A bank is its samples: every reader of a curve (the trace, the readout, the measurements,
// a saved file) takes them from here, as numbers, and scales them with the bank's scale
// (volts_number and seconds_number, or their exact decimals, instrument/'s
// exact_volts_per_division and exact_seconds_per_division).  The reply stays in the bank
// as the curve's origin, which the settings line and a saved file show; a curve that no
// reply carried (a mean of curves) is read the same way, its codes fractional.

// Samples of destin that its trace draws and the measurements read: the first
// trace_samples, or as many as a short block carried.
int curve_samples(const waveform *destin);

// The code of sample k of destin (0 <= k < wave_data_size / 2): 0 to 255, zero_line the
// zero line, as a number.  For a fetched or loaded curve, and k < sample_count, its two
// digits' value as the decoder read them into sample_value (a whole number); past them
// what an earlier curve left.
double sample_code(const waveform *destin, int k);

// The codes of samples first .. first + count - 1 of destin, as sample_code gives them
// (0 <= first, first + count <= wave_data_size / 2).
void sample_codes(const waveform *destin, int first, int count, double *codes);

// For an average, sample_code of k < trace_samples is the mean of the curves averaged,
// average_sum[k] / average_count, a fractional code.

// Curves destin's samples are the mean of: average_count for an average, 1 for a plain curve.
int curves_averaged(const waveform *destin);

// Whether any curve averaged into destin had code 0 or 255 at each sample, from sample
// first on (first < trace_samples); null for a plain curve, whose own codes say it.
const bool *clipped_in_average(const waveform *destin, int first);

// Adds destin's curve, just decoded (its sample_value), to the average of curves_before
// curves whose sums destin still holds (0: the curve starts a new average, and whatever
// sums destin held are dropped): each sample's sum and rail flag, and average_count
// curves_before + 1 (curves_before < average_curves_max).
void fold_into_average(waveform *destin, int curves_before);

// ---------------------------------------------------------------- sample scale

// Sample value of 0 V, sample counts a volts division spans, samples a time division spans.
constexpr short zero_line = 128;
constexpr float counts_per_division = 30;
constexpr float samples_per_division = 50;

// Volts of a sample of code (0..255) of destin, in single precision: volts_number x (code -
// 128) / 30, multiplied first: the cursor readout's voltage.
float sample_volts(const waveform *destin, double code);

// ---------------------------------------------------------------- the time axis
//
// How the time view lays a curve over the graph viewport, in view coordinates (screen
// column = view column + 70, row = view row): sample k stands in column k + 1, a code's row
// is 1.25 rows a count from row 129, a cursor at position p draws its line in column p + 6
// and reads sample p + 3. The trace, the cursor lines, the readout, a click in the cursor
// menu and the measurements' gate all go through this one record, so a reading and what it
// is read from cannot part; a zoom, a spectrum's frequency or an XY figure is another axis.
//
//   view column   1   2  ...  6     7  ...  257  ...  507  ...  512
//   sample        0   1       5     6       256       506       511
//   cursor line               p=0   p=1     p=251     p=501
struct time_axis {
    short first_column;            // view column of sample 0
    short line_column;             // view column of the line of a cursor at position 0
    short read_sample;             // the sample a cursor at position 0 reads
    short last_position;           // the cursors stand at positions 0 to this
    float positions_per_division;  // cursor positions (columns, samples) a time division spans
    short centre_row;              // view row of a sample at zero_line
    double rows_per_count;         // rows a count is drawn: 1.25, so 24 counts fill a 30-row
                                   // division where the readout reads 30 (its 0.8)
};

// The time view's axis.
// KEPT: The cursor readout reads 0.8 of the graticule, two samples left of the line
inline constexpr time_axis time_view = {
    1,     // first_column
    6,     // line_column
    3,     // read_sample
    500,   // last_position
    50,    // positions_per_division
    129,   // centre_row
    1.25,  // rows_per_count
};

// The view column of sample k, and the sample shown in a view column.
inline int column_of(const time_axis *axis, int k) {
    return axis->first_column + k;
}
inline int sample_of(const time_axis *axis, int column) {
    return column - axis->first_column;
}

// The view column of the line of a cursor at position, and the position whose line stands in
// a view column.
inline int line_column_of(const time_axis *axis, int position) {
    return axis->line_column + position;
}
inline int position_of(const time_axis *axis, int column) {
    return column - axis->line_column;
}

// The sample a cursor at position reads (the readout and the gate between the cursors).
inline int sample_read_at(const time_axis *axis, int position) {
    return axis->read_sample + position;
}

// The view row a sample of code stands in: the centre row less the code's counts from
// zero_line times rows_per_count, cut toward zero (codes 127 and 129 both one row off it).
// A whole code's counts times 1.25 is exact in a double, so the cut (the conversion to
// int) is the one an integer (5 x counts) / 4 makes.
inline int row_of(const time_axis *axis, double code) {
    return axis->centre_row - int(axis->rows_per_count * (code - zero_line));
}

// The time of a cursor at position from the left end of the trace for seconds_per_division,
// in single precision, divided first: the readout's time.
inline float position_seconds(const time_axis *axis, int position, float seconds_per_division) {
    return float(position) / axis->positions_per_division * seconds_per_division;
}

// ---------------------------------------------------------------- comment

// Characters the comment holds at most; it fills row 40 after "Comment: " and the cursor.
constexpr int comment_length_max = 70;

// The note on the whole screen (F5): printable characters only, NUL-closed, "" when none.
// It stands on row 40, goes onto paper with the screen and into a saved file, and comes
// back with a loaded one. One note belongs to the screen, not to a bank: the banks'
// comment_long and comment_title stay empty.
// DESIGN: One comment for the whole screen, on row 40
extern char comment[comment_length_max + 1];
