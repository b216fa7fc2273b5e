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

// Writes name (a file name, or any text from outside, in UTF-8) into out, room bytes with
// its NUL, as the screen shows it: each character as the screen's character, and a control
// character, a byte that is not UTF-8 or a character the screen lacks as "?".
void shown_name(const char *name, char *out, int room);

// Writes text (screen characters, as the Load editor holds a name) into out, room bytes
// with its NUL, in UTF-8, the form a file name takes on the host. False when it does not fit.
bool name_of_shown(const char *text, char *out, int room);

// Forgets the comment and the last file name, as start-up leaves them.
void start_files(void);

// ---------------------------------------------------------------- F4 Save

// Numbers a save tries, from 001 up; when every one is taken the save says so.
constexpr int save_number_max = 9999;

// Room for a path a save writes, its NUL included; a longer one is refused (ENAMETOOLONG).
constexpr int file_path_size = 4096;

// What save_banks gives when no bank it was to save holds a curve (no errno).
constexpr int save_no_curve = -1;

// What save_banks gives when the window was asked to close during the save: it stopped
// after the step in progress and took back all it made; the caller ends the program (the
// next wait for a key would).
constexpr int save_window_closed = -2;

// What a save did.
struct save_result {
    int error;                      // 0 saved; save_no_curve; save_window_closed; or the errno
                                    // that stopped it
    char csv[file_path_size];       // the files written, as named ("folder/dsoview-001.csv");
    char png[file_path_size];       // "" when the save failed
    char spectrum[file_path_size];  // the spectra's file with save_spectra_too, else ""
    char taken[file_path_size];     // on EEXIST, the name found taken (the CSV's, the picture's
                                    // or a temporary one's; a link to nothing takes it too)
    char text[notice_width + 1];    // what the notice says: "Saved dsoview-001.csv .png",
                                    // "No curve to save", "Cannot save: " and the errno's text
                                    // (every number taken: "... dsoview-001 to dsoview-9999
                                    // all exist")
};

// Writes base.csv (the curves as numbers) and base.png (the screen as the window shows it)
// into folder (null or "": the current folder), base being base_name, or when it is null
// dsoview-NNN with NNN the first number free for both.  which: null for every bank that
// holds a curve, or bank_count flags choosing banks (those without a curve are left out).
// Never overwrites a file (a base_name whose files exist gives EEXIST; one that is empty, or
// holds a "/", or is "." or "..", EINVAL), leaves no part of a file behind when it fails,
// and remembers the CSV's path as the name F3 offers.  Before each of its steps it looks at
// the window's events: on a close request it undoes itself and gives save_window_closed.
// Shows nothing and changes no bank, no pixel and no cursor.  Returns destin->error.
int save_banks(const char *folder, const char *base_name, const signed char *which,
               save_result *destin);

// Whether save_banks also writes base-spectrum.csv beside the two files, the flat-top
// spectra of the banks it saves over their whole records, reserved, written and renamed with
// them (one of the three taken: EEXIST, nothing saved); a run's --spectrum turns it on. Off
// at start-up (start_files).
void save_spectra_too(bool on);

// The text of base-spectrum.csv for the banks saved[i] names into destin (size bytes,
// cut there): "# dsoview spectrum 1", "# window flat-top", a frequency and a level column a
// bank, one row a bin. Returns its length.
int format_spectrum_csv(const bool *saved, char *destin, int size);

// F4: save_banks of every bank with a curve into the host's folder (files.folder, made when
// first needed) under the next free number, and its notice on row 41, which names the
// folder when it is not the current one; a close request during the save ends the program.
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
    int banks;                    // the banks it replaced (bank_bit of each); 0 when refused
    bool comment;                 // it set the comment
    char text[notice_width + 1];  // what the notice says: "Loaded " and the path as the
                                  // screen shows it (shown_name), or "Cannot load: " and why
};

// Loads the waveform file path, a regular file only: each "# <bank> reply" line is decoded
// into a scratch bank first, and only when all of them decode and the header row names
// exactly those banks are they, and the comment when the file has one, replaced, and path
// kept as the name F3 offers.  A spreadsheet's re-save of the file loads too.  Refused, it
// changes no bank or comment.  Draws nothing, shows no notice: the caller has the banks
// drawn (banks_changed(destin->banks, change_loaded)) and the comment shown.  Returns
// destin->loaded.
signed char load_file(const char *path, load_result *destin);

// load_file, then the banks it loaded drawn (banks_changed), the comment shown and the
// notice on row 41: what F3 and a file named at start-up do.
signed char load_waveform_file(const char *path);

// Loads path as F3 would, called once start-up has drawn the screen: a file named when
// dsoview was started.
void load_at_start_up(const char *path);

// ---------------------------------------------------------------- F5 Comment

// The comment editor on row 40; Enter keeps the text, Esc puts the comment back as it was.
void edit_comment(void);

// The one-line editor on row 40: prompt, then text (at most limit characters of the
// screen's set, no control character) and a block for the text cursor, the editor's menu
// bar below; a typed character it cannot take is named on row 41. 1 on Enter, text then
// holding what was typed; 0 on Esc, text as it was. Row 40 is left to the caller.
signed char edit_line(const char *prompt, char *text, int limit);

// ---------------------------------------------------------------- F8 Erase

// The Erase menu: F1 to F6 empty that bank, F7 all six; then everything that depends on the
// banks is drawn again (banks_changed, change_erased: the rows below the graph cleared, the
// graph, the settings lines, the table beside them). Any other function key returns with
// nothing erased; other keys are passed over.
void erase_banks(void);
