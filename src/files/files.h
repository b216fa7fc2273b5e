// files.h - measurements kept in files, and the note on the screen: F3 Load, F4 Save,
// F5 Comment and F8 Erase of the main menu.
#pragma once

#include "display/display.h"
#include "store/store.h"

// ---------------------------------------------------------------- names and start

// Characters of a file name the Load editor takes: "Load: ", the name and the text cursor
// fill the 80 columns of row 40.
constexpr int file_name_length_max = 73;

// The name F3 offers: the file saved or loaded last; "" before the first.
extern char last_file_name[file_name_length_max + 1];

// Forgets the comment and the last file name, as start-up leaves them.
void start_files(void);

// ---------------------------------------------------------------- F4 Save

// Numbers a save tries, from 001 up; when every one is taken the save says so.
constexpr int save_number_max = 9999;

// Room for a path a save writes, its NUL included; a longer one is refused (ENAMETOOLONG).
constexpr int file_path_size = 4096;

// What save_banks gives when no bank it was to save holds a curve (no errno).
constexpr int save_no_curve = -1;

// What a save did.
struct save_result {
    int error;                    // 0 saved; save_no_curve; or the errno that stopped it
    char csv[file_path_size];     // the files written, as named ("folder/dsoview-001.csv");
    char png[file_path_size];     // "" when the save failed
    char text[notice_width + 1];  // what the notice says: "Saved dsoview-001.csv .png",
                                  // "No curve to save", "Cannot save: " and the errno's text
};

// Writes base.csv (the curves as numbers) and base.png (the screen as the window shows it)
// into folder (null or "": the current folder), base being base_name, or when it is null
// dsoview-NNN with NNN the first number free for both.  which: null for every bank that
// holds a curve, or bank_count flags choosing banks (those without a curve are left out).
// Never overwrites a file (a base_name whose files exist gives EEXIST; one that is empty, or
// holds a "/", or is "." or "..", EINVAL), leaves no part of a file behind when it fails,
// and remembers the CSV's path as the name F3 offers.  Shows nothing and changes no bank,
// no pixel and no cursor.  Returns destin->error.
int save_banks(const char *folder, const char *base_name, const signed char *which,
               save_result *destin);

// F4: save_banks of every bank with a curve into the current folder under the next free
// number, and its notice on row 41.
void save_waveforms(void);

// ---------------------------------------------------------------- F3 Load

// Bytes from the start of a file a load reads: more than the longest header of six
// replies, whose lines are all it reads back.
constexpr int load_room = 65536;

// The Load editor on row 40 with the last name; Enter loads the file named, Esc leaves
// everything as it was.
void load_waveforms(void);

// What a load did.
struct load_result {
    signed char loaded;           // 1 loaded; 0 refused
    char text[notice_width + 1];  // what the notice says: "Loaded " and the path, or
                                  // "Cannot load: " and why
};

// Loads the waveform file path: each "# <bank> reply" line is decoded into a scratch bank
// first, and only when all of them decode are those banks, and the comment when the file
// has one, replaced, the graph, the settings lines and the comment redrawn, and path kept
// as the name F3 offers.  Refused, it changes no bank, comment or pixel.  Shows no notice.
// Returns destin->loaded.
signed char load_file(const char *path, load_result *destin);

// load_file, and its notice on row 41: what F3 and a file named at start-up do.
signed char load_waveform_file(const char *path);

// Loads path as F3 would, called once start-up has drawn the screen: a file named when
// dsoview was started.
void load_at_start_up(const char *path);

// ---------------------------------------------------------------- F5 Comment

// The comment editor on row 40; Enter keeps the text, Esc puts the comment back as it was.
void edit_comment(void);

// The one-line editor on row 40: prompt, then text (at most limit characters, printable
// ones only) and a block for the text cursor, the editor's menu bar below. 1 on Enter, text
// then holding what was typed; 0 on Esc, text as it was. Row 40 is left to the caller.
signed char edit_line(const char *prompt, char *text, int limit);

// ---------------------------------------------------------------- F8 Erase

// The Erase menu: F1 to F6 empty that bank, F7 all six; then the graph and the settings
// lines are redrawn and the rows below them cleared, the cursor readout with them. Any
// other function key returns with nothing erased; other keys are passed over.
void erase_banks(void);
