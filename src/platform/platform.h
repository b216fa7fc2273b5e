// platform.h - the only door to the host: screen, keyboard, serial port, printer, files.
//
// The core draws into an in-memory 640 x 350 framebuffer of colour indices and
// reads keys from an in-memory queue.  What shows the framebuffer, where the
// keys come from, which serial device and which printer stream are used is the
// host side's business: it fills in the four operation tables below before
// start-up.  Until it does, they hold a host with nothing behind it: nothing is
// shown, no key ever comes, the serial line is silent, the printer takes
// nothing and no file can be made or read.  The tests put the memory side of
// platform/memory/memory.h in their place.
#pragma once

#include <cstddef>

// ---------------------------------------------------------------- screen

constexpr int screen_width = 640;      // pixels across
constexpr int screen_height = 350;     // pixels down
constexpr int text_grid_rows = 43;     // 8 x 8 text cells down, counted from 1
constexpr int text_grid_columns = 80;  // 8 x 8 text cells across, counted from 1
constexpr int cell_size = 8;           // a text cell is 8 x 8 pixels

constexpr short mode_default = -1;   // the mode in force before start-up
constexpr short mode_text = 3;       // 80 x 25 colour text
constexpr short mode_graphics = 16;  // 640 x 350 in 16 colours

constexpr short put_replace = 3;         // put_image action: saved pixel replaces screen pixel
constexpr int image_buffer_size = 2024;  // room a caller gives get_image for a 1 x 256 column

constexpr short default_text_colour = 7;  // the console's text colour (light grey)

// The screen: one colour index 0..15 per pixel, row by row.
extern unsigned char framebuffer[screen_height][screen_width];

// The default 16-colour palette as red, green, blue.
extern const unsigned char palette_rgb[16][3];

// The mode last set with set_mode.
extern short screen_mode;

// The 8 x 8 glyphs of the PC character set (code page 437), one byte a row, bit 7 left.
extern const unsigned char font_8x8[256][8];

// Switches the screen mode; entering mode 16 clears the screen and makes it the viewport.
void set_mode(short mode);

// Sets the number of text rows of the text grid (43 here).
void set_text_rows(short rows);

// Sets the viewport, an inclusive screen rectangle whose top-left corner is the view origin.
void set_viewport(short left, short top, short right, short bottom);

// Fills the current viewport with colour 0; nothing outside it changes.
void clear_viewport(void);

// Sets the drawing colour used by line_to and set_pixel.
void set_colour(short colour);

// Moves the current position (view coordinates, rounded to the nearest pixel); draws nothing.
void move_to(double x, double y);

// Draws from the current position to (x, y), both ends included, clipped pixel by pixel
// to the viewport; (x, y) becomes the current position even when it lies outside.
void line_to(double x, double y);

// Sets one pixel (view coordinates) to the drawing colour, if it lies inside the viewport.
void set_pixel(double x, double y);

// Draws the trace through the points (first_x + k, rows[k]) for k = 0 .. count - 1 (view
// coordinates) in the drawing colour: each point joined to the next with exactly the pixels
// line_to gives, a lone point its one pixel.  Each step moves one column right, so the
// trace is drawn as one vertical run a column, clipped to the viewport a column at a time;
// the last point becomes the current position.  A count of 0 draws nothing.
void draw_trace(short first_x, const short *rows, int count);

// Colour index of the pixel at view position (x, y), or -1 outside the viewport.
short get_pixel(short x, short y);

// Copies the view rectangle (x1, y1)-(x2, y2) into buffer (at most image_buffer_size bytes);
// pixels outside the viewport are saved as 0.
void get_image(short x1, short y1, short x2, short y2, unsigned char *buffer);

// Puts an image saved by get_image with its top-left corner at view position (x, y);
// with put_replace each saved pixel overwrites the screen pixel. An all-zero buffer puts nothing.
void put_image(short x, short y, const unsigned char *buffer, short action);

// Pixels of the current viewport, the room save_viewport needs.
int viewport_pixels(void);

// Copies the whole viewport into pixels, one colour index a pixel, row by row; returns the
// bytes copied, or 0 (nothing copied) when size is less than viewport_pixels().
int save_viewport(unsigned char *pixels, int size);

// Puts pixels that save_viewport saved from a viewport of this one's width and height over
// the whole viewport, as they are; returns 1, or 0 (nothing changed) when size is not
// viewport_pixels().
int restore_viewport(const unsigned char *pixels, int size);

// Sets where the next text goes: row 1..43, column 1..80 (column 0 counts as 1).
void set_text_position(short row, short column);

// Sets the colour of printed text (the console's text colour unless changed).
void set_text_colour(short colour);

// The colour printed text takes now.
short text_colour_now(void);

// Prints formatted text at the text position: each character replaces its whole 8 x 8 cell
// (glyph in the text colour on colour 0); a newline moves to column 1 of the next row.
void print_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Current text position, row and column counted from 1.
extern short text_row;
extern short text_column;

// ---------------------------------------------------------------- the screen's character set

// The screen character (a byte of the PC character set) for a Unicode code point: 0x20 to
// 0x7E or 0x80 to 0xFF, or -1 when the set lacks it or has it only in its control range
// (0x00 to 0x1F, 0x7F). The micro sign and the Greek mu are both 0xE6; the Greek omega and
// the ohm sign both 0xEA.
int screen_character_of(unsigned code_point);

// The Unicode code point screen character c shows; 0 for the control range.
unsigned code_point_of(unsigned char c);

// The UTF-8 character at the start of the length bytes at text: its code point into
// *code_point, and the bytes it takes (1 to 4). A byte that starts no well-formed character
// (a stray or missing continuation, an overlong form, a surrogate) takes 1 and reads U+FFFD.
// 0 when length is 0.
int read_utf8(const char *text, int length, unsigned *code_point);

// Writes code_point (at most U+10FFFF) as UTF-8 into out; returns the bytes written, 1 to 4.
int write_utf8(unsigned code_point, char out[4]);

// ---------------------------------------------------------------- what changed

// A screen rectangle in pixels, both corners included.
struct screen_rect {
    short left, top, right, bottom;
};

// Rectangles kept apart at most; once more are written the whole screen counts as written.
constexpr int dirty_rect_max = 8;

// Notes that the surface wrote the screen rectangle (clipped to the screen); rectangles
// that overlap or touch are merged.  Every operation that writes framebuffer calls it, and
// what the text cells it touches show is no longer known (text_cell_shows).
void mark_dirty(int left, int top, int right, int bottom);

// Notes the rectangle as mark_dirty does, without the text grid forgetting its cells: for
// the text grid's own writes, whose cells it knows.
void note_written(int left, int top, int right, int bottom);

// Whether the text cell at row, column (from 0) is known to show content (a character
// and its colour << 8): the text grid put it there and nothing wrote over it since.
bool text_cell_shows(int row, int column, unsigned short content);

// Notes that the text grid drew content into the text cell at row, column (from 0).
void text_cell_put(int row, int column, unsigned short content);

// Copies the rectangles written since the last call into out and returns how many there
// are (0 to dirty_rect_max), then starts afresh; the host presents only what they cover.
int take_dirty_rects(screen_rect out[dirty_rect_max]);

// ---------------------------------------------------------------- the picture in a window

// The size the screen is shown at when the window opens, and the one a saved picture
// has: 640 pixels each shown 2 wide, 350 rows stretched to the monitor's 4:3.
constexpr int window_start_width = 1280;
constexpr int window_start_height = 960;

// The screen pixel (0 .. screen_size - 1) that pixel p of a picture shown_size pixels
// long shows along one axis: nearest neighbour, sampled at the centre of pixel p.
int shown_screen_pixel(int p, int shown_size, int screen_size);

// ---------------------------------------------------------------- keyboard

// Waits as long as it takes for the next key byte and returns it; shows nothing.
// The screen is presented before every wait.
unsigned char read_key_byte(void);

// Appends the bytes of one key (or of several keys together) to the queue of keys typed
// ahead; the host side calls it only when key_queue_room() holds them all, and bytes that
// do not fit whole are not queued at all. characters, when given, runs beside bytes: a
// code point other than 0 marks that byte as the refused_character_key of a typed
// character that cannot be typed, and read_key_byte sets refused_character from it.
void queue_key(const unsigned char *bytes, int count, const unsigned *characters = nullptr);

// A typed character the screen's character set lacks, or has only as 0xE0 (alpha), which
// starts the code of a cursor key: it comes as 0xE0 and then this byte, a code no key has,
// so that an editor can say what it cannot take and every menu passes it over.
constexpr unsigned char refused_character_key = 0xFF;

// The code point of the refused character whose key read_key_byte returned last.
extern unsigned refused_character;

// 1 when a key typed ahead waits in the queue, 0 when it is empty; the host's own events are
// not looked at.
int key_waiting(void);

// The byte read_key_byte would return next, left in the queue; -1 when none waits.
int next_key_byte(void);

// Esc's one byte: the key that stops a single fetch and cancels a print waiting on the
// print system, taken out of the keys typed ahead (take_key_byte) wherever it stands.
constexpr unsigned char escape_key = 0x1B;

// Takes the first key whose one byte is code (Escape's 0x1B) out of the queue of keys typed
// ahead, wherever it stands; the keys before and after it stay in their order. A byte of
// a two-byte key is no such key. 1 when there was one.
int take_key_byte(unsigned char code);

// Number of key bytes the queue can take now (0 to 256); a key that does not fit waits in
// the host's own event queue until the key loops have read enough.
int key_queue_room(void);

// ---------------------------------------------------------------- mouse clicks
//
// A left click reaches the key loops as a key of its own, in its place among the keys:
// the bytes click_prefix and click_code (no key of the keyboard gives that scan code), and
// the screen pixel it was made on in a queue of clicks beside the keys. Menus that do not
// know it pass it over as they pass over any two-byte key they have no command for.

constexpr unsigned char click_prefix = 0xE0;
constexpr unsigned char click_code = 0xFE;

// A screen pixel: x 0..639 from the left, y 0..349 from the top.
struct screen_point {
    short x;
    short y;
};

// Whether the host turns left clicks into clicks for the key loops: only the cursor menu
// takes them, so elsewhere a click does nothing. Turning them off forgets the places of
// clicks whose bytes were not read.
void take_clicks(bool on);
bool clicks_taken(void);

// Queues a click at screen pixel at: its two bytes into the queue of keys, when they fit
// (the host calls it only when key_queue_room() holds them), and at into the queue of clicks.
void queue_click(screen_point at);

// The place of the oldest click not taken yet, into at; false when there is none.
bool take_click(screen_point *at);

// ---------------------------------------------------------------- notices the host words

// Room for a path the host names: the longest path the host takes, and its NUL.
constexpr int host_path_size = 4096;

// Paths a long notice may hold.
constexpr int long_notice_paths = 2;

// A notice the host words, longer than the notice row may be: the whole sentence (standard
// error gets all of it) and where the paths in it stand.  A row too short for it cuts the
// paths in their middle, never the words that say what to do.
struct long_notice {
    char text[2 * host_path_size + 256];
    int path_start[long_notice_paths];   // offset in text of each path
    int path_length[long_notice_paths];  // its length; 0 when there is no such path
};

// Empties destin: no text, no paths.
void clear_long_notice(long_notice *destin);

// Appends text to destin (cut where destin is full); as_path 1 marks it as a path, which
// a short row may cut in its middle (at most long_notice_paths of them).
void add_to_long_notice(long_notice *destin, const char *text, int as_path);

// Appends the text of more to destin, its paths marked in destin as they were in more.
void append_long_notice(long_notice *destin, const long_notice *more);

// ---------------------------------------------------------------- names as people type them

// The home folder: $HOME, or the password database's when it is unset.
const char *home_folder(void);

// path with a leading "~/" (or a lone "~") made the home folder, into out (room bytes);
// any other path as it is.
void expand_home(const char *path, char *out, int room);

// Makes the one-line text in place safe for a terminal: each control character (C0, DEL,
// C1) and each byte that is no UTF-8 becomes "?", so that a name from a command line or a
// file says nothing to the terminal it is echoed on.
void make_printable(char *text);

// ---------------------------------------------------------------- host operations

// What the host does for the screen and the keyboard.
struct platform_host {
    // Shows the framebuffer as it is now.
    void (*present)(void);
    // Handles host events for up to timeout_ms (-1: until one comes), queueing key bytes
    // while they fit; a closed window ends the program here, even when the queue is full.
    // With timeout_ms 0 it only looks, and costs next to nothing when nothing came.
    void (*wait_events)(int timeout_ms);
    // Leaves the program with status; does not return.
    void (*end_program)(int status);
    // Handles the host events waiting now, without waiting for more (keys queued while they
    // fit, the window shown again), and tells whether the window was asked to close: 1
    // then, and the caller, in the middle of work that must not be cut off (a save), ends
    // the program itself once it has finished or undone that work.
    int (*close_requested)(void);
    // A descriptor that turns readable when events come for wait_events (the window's
    // connection to its display), for a wait elsewhere to watch beside its own; -1 when
    // there is none, and such a wait calls wait_events(0) once a slice.
    int (*event_descriptor)(void);
    // Says text to the person at the window where the notice row cannot: on standard error,
    // a line of its own after the program's name, its control characters as "?" (nothing
    // where there is no window: a run without one says its own lines).
    void (*say)(const char *text);
};

// What a receive gives when its time ran out on a line that is gone (hung up, a device
// error, end of file) or at once when no port is open: nothing can come before it is
// opened again.
constexpr int serial_line_gone = -2;

// How a serial line is set: what the instrument on it talks (the core hands its own).
struct serial_line_settings {
    int baud;       // bits a second: 9600
    int data_bits;  // 5 to 8
    char parity;    // 'N' none, 'E' even, 'O' odd
    int stop_bits;  // 1 or 2
};

// Bits one byte takes on such a line: the start bit, the data bits, a parity bit when there
// is parity, the stop bits (10 at 8N1).
constexpr int line_bits_per_byte(const serial_line_settings &line) {
    return 1 + line.data_bits + (line.parity != 'N' ? 1 : 0) + line.stop_bits;
}

// The serial port that stands for the PC's first serial port.
struct platform_serial {
    // Opens the port, or opens it again, and programs it as line says, raw, no flow control.
    // 0 when it is open; otherwise the errno that stopped it (EINVAL for settings the port
    // cannot take), the reason told on stderr, and the line counts as gone.
    int (*open)(const serial_line_settings *line);
    // Hands one byte to the line and returns once it has left the line, waiting at most
    // timeout_ms for room and for that, host events handled meanwhile as a receive handles
    // them (at least every 50 ms): 1 when the byte was taken (gone out, or still leaving
    // when the time was up), 0 when no room came in time (the byte not taken: hand it again),
    // serial_line_gone when the line is gone (the byte lost).
    int (*send_byte)(unsigned char b, int timeout_ms);
    // Next byte 0..255; -1 when timeout_ms pass without one, serial_line_gone when the line
    // is gone.  Host events are handled meanwhile: as soon as the host's event descriptor
    // has something, and at least every 50 ms of the wait.
    int (*receive_byte)(int timeout_ms);
    // Drops every byte waiting in the port.
    void (*discard_input)(void);
    // The device the port opens, as it was named: the notice that it cannot be opened shows it.
    const char *(*device)(void);
    // Milliseconds on a steady clock, the time base of a reply's deadline.
    long long (*clock_ms)(void);
    // Why the last open failed, in words a person can act on ("Cannot open /dev/ttyS0:
    // permission denied (join group dialout)"); its text is "" after an open that worked.
    const long_notice *(*failure)(void);
    // Tells the port how many bytes the reply about to be received holds when whole (0: not
    // known).  A port that lets a streaming reply's bytes gather before it reads them
    // gathers no longer than the line time of the bytes still to come, so the reply's end
    // is seen as it arrives, not up to a gathering later.
    void (*expect_reply)(int bytes);
    // 1 when the instrument on the line is the simulated one (dsoview-demo's): every file
    // saved says so, so that nobody takes its curves for a measurement. 0 for a real port.
    int simulated;
    // 1 when the next byte is in hand: it came with the bytes of the port's last read, and
    // receive_byte hands it at once, without a wait or a look at the clock.  Null for a port
    // that never holds bytes back.
    int (*byte_in_hand)(void);
    // receive_byte for a fetch under a watch: the same, but the wait also ends, with -1 (or
    // serial_line_gone), as soon as the host's events came (they are handled first) or a
    // signal did, since either may be the stop the watch looks for.  Without them it waits
    // its whole time, servicing nothing on its own: its caller handles the host's events
    // before each call.  Null for a port without it: a watched receive then waits in slices.
    int (*receive_byte_watched)(int timeout_ms);
};

// Room for a local time "YYYY-MM-DDThh:mm:ss" and its NUL.
constexpr int local_time_size = 20;

// A local time to the millisecond, and its offset from UTC (east of it positive: +60 for
// +01:00).
struct local_clock {
    int year;
    int month;   // 1..12
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..60
    int millisecond;
    int utc_offset_minutes;
};

// What write_stream gives for a print that Esc cancelled while the printer was waited on.
constexpr int print_cancelled = 2;

// The printer stream.
struct platform_printer {
    // Hands count bytes to the printer unchanged; 1 when all were taken, 0 when the printer
    // is missing, refuses them or takes none for 10 s, print_cancelled when Esc cancelled
    // the print while the printer was waited on.
    int (*write_stream)(const unsigned char *bytes, int count);
    // What the notice row says of the last write_stream: where a print that was taken went
    // when that is no device ("Printed to dsoview-print.prn", "Printed on office"), why a
    // refused one was refused ("/dev/lp0 does not exist"), or that it was cancelled ("Print
    // cancelled"); "" for nothing.
    const long_notice *(*outcome)(void);
};

// What read_start gives for a path that names a FIFO, a terminal, another device or a
// folder (and open_append for a FIFO or a device): only a regular file is read, so that a
// load never waits for a writer, or appended to, so that a failed row can be cut back off.
constexpr int file_not_regular = -1;

// Files in the folder the measurements are saved in. Every operation that can fail
// returns 0 on success or the host's error number (errno), whose text the core shows.
struct platform_files {
    // The folder saves, logs and the print file the program names itself go into, made
    // when it is first needed: path is what to put before a file's name ("" for the
    // current folder, else the folder and a closing "/"), shown the same as a notice
    // names it ("", or "~/Documents/dsoview/").  0, or the errno why it cannot be made
    // or written (shown then names it without the closing "/").
    int (*folder)(char path[host_path_size], char shown[host_path_size]);
    // Creates path for writing at its end (and reading back); it must not exist yet (EEXIST
    // when it does: never overwrites).
    int (*create_new)(const char *path, int *file);
    // Writes count bytes at the end of file, wherever another writer of it has put that end.
    int (*write)(int file, const char *bytes, int count);
    // Writes screen as the picture the window shows at its start size, window_start_width
    // x window_start_height, each pixel the screen pixel shown_screen_pixel gives, in the
    // palette's 16 colours (an indexed PNG on the host), with source as the picture's own
    // note of where it came from (a PNG "Source" text; null: none).
    int (*write_picture)(int file, const unsigned char (*screen)[screen_width], const char *source);
    // Makes what was written to file durable and closes it; a late error (a full disk found
    // only now) is reported here.  The handle is gone either way.  A file removed while it
    // was open is closed without the wait: nothing of it is to last.
    int (*close)(int file);
    // Puts the file from in the place of to, replacing to, in one step.
    int (*rename)(const char *from, const char *to);
    // Removes path, if it is there.
    void (*remove)(const char *path);
    // Reads at most room bytes from the start of path into bytes, and their count; never
    // waits: file_not_regular for anything but a regular file.
    int (*read_start)(const char *path, char *bytes, int room, int *count);
    // The local time now as "YYYY-MM-DDThh:mm:ss" (ISO 8601).
    void (*local_time)(char out[local_time_size]);
    // Makes what was written to file durable now and keeps it open: a log's row, before
    // the next one is fetched.
    int (*sync)(int file);
    // Cuts file back to its first size bytes, which stay: what a failed write left of a
    // row goes again.
    int (*cut)(int file, long size);
    // The local time now, to the millisecond.
    void (*local_clock_now)(local_clock *out);
    // Opens path, which must exist, for writing at its end (and reading back), and gives its
    // size: a log appended to across runs (ENOENT when it is missing; nothing is created;
    // file_not_regular for a FIFO or a device). A file found empty is given a moment (up to
    // 100 ms) to get its first bytes, in case another run made it just now and is writing
    // its header.
    int (*open_append)(const char *path, int *file, long *size);
    // Takes (on 1) or gives back (on 0) the advisory lock on file that every run writing a
    // log holds for a row's write and cut (flock), so that runs sharing a log never cut
    // each other's rows; taking it waits while another run holds it.
    int (*lock)(int file, int on);
    // The size of file now, as every writer of it has left it.
    int (*size_now)(int file, long *size);
    // Reads count bytes of file from offset on into bytes (EIO when fewer are there).
    int (*read_at)(int file, long offset, char *bytes, int count);
};

// Appends length bytes, a row ending in its line end, to file in one write and syncs them,
// under the file's lock, so that a row is whole and durable or not there, beside any other
// run appending to the same file: a last row without its line end (a run cut off in the
// middle of one, an edit) gets it first; a failed write or sync cuts the file back to the
// end of the last whole row in it as it now is, never shorter. 0, or the errno.
int append_whole(int file, const char *bytes, int length);

// Appends length bytes to file as append_whole does, but only when the file is empty then
// (a log's header): 0 when written, EEXIST when another run had written the file meanwhile
// (and nothing was written), or the errno.
int append_first(int file, const char *bytes, int length);

extern platform_host host;        // screen and keyboard side in use
extern platform_serial serial;    // serial port in use
extern platform_printer printer;  // printer stream in use
extern platform_files files;      // the folder in use

// What the host side is told to use, built by main from the command line, the settings file
// and the program's defaults (shell/command_line.cpp holds them): the host side keeps none
// of its own.
struct host_settings {
    const char *serial_device;   // the serial device; null: the host's own line (dsoview-demo's
                                 // simulated instrument)
    const char *printer_device;  // the printer device, or a file the prints are appended to,
                                 // or "cups" / "cups:NAME", the desktop's printers
    int printer_create_file;     // 1: that file may be created when it is missing
    int printer_own_file;        // 1: printer_device is the name of the print file the program
                                 // names itself (no --printer, no settings file named one): it
                                 // lies in the files' folder and is opened without following
                                 // a symbolic link
    const char *folder;          // where the files go ("~/" allowed); "": the folder rule's
    int window;                  // 1: the window and its keys; 0: none, nothing of the
                                 // window's libraries started (a run with --fetch)
};

// Fills in host, serial, printer and files for the executable, with the devices settings
// names; each executable links its own.
void install_host(const host_settings *settings);

// ---------------------------------------------------------------- test seams
// Called only by the memory side, the tests and the fuzz targets; the programs never do.

// Number of key bytes waiting in the queue: the memory side ends the program when a wait
// for a key finds none, and the tests check which keys a menu left unread.
int queued_key_bytes(void);

// Empties the queue of keys typed ahead: use_memory_platform and the fuzz targets start
// each run with no key left over from the one before.
void clear_key_queue(void);
