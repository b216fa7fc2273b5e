// files.h - measurements kept in files, and the note on the screen: F3 Load, F4 Save,
// F5 Comment and F8 Erase of the main menu.
#pragma once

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

// Writes dsoview-NNN.csv (the curves as numbers) and dsoview-NNN.png (the screen as the
// window shows it) into the current folder, NNN the first number free for both; never
// overwrites a file, leaves no part of a file behind when it fails, and says on row 41 what
// it did. Changes no bank, no pixel of the graph and no cursor.
void save_waveforms(void);

// ---------------------------------------------------------------- F3 Load

// Bytes from the start of a file a load reads: more than the longest header of six
// replies, whose lines are all it reads back.
constexpr int load_room = 65536;

// The Load editor on row 40 with the last name; Enter loads the file named, Esc leaves
// everything as it was.
void load_waveforms(void);

// Loads the waveform file path: each "# <bank> reply" line is decoded into a scratch bank
// first, and only when all of them decode are those banks, and the comment when the file
// has one, replaced and the screen redrawn. 1 loaded; 0 refused, row 41 saying why, and no
// bank, comment or pixel but the notice's changed.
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
