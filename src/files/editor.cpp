// editor.cpp - the one-line editor on row 40, and the comment it edits (F5).
//
//   row 40:  prompt  text  cursor  blank to column 80
//            "Comment: " and 70 characters, or "Load: " and 73, leave the cursor column 80
//
//   key             what it does
//   0x20 to 0x7E,   a character of the screen's set: goes at the end, while there is room
//   0x80 to 0xFF    (0xE0, alpha, is never typed: it starts the code of a cursor key)
//   Backspace 0x08  takes the last character away
//   Enter 0x0D      keeps the text
//   Esc 0x1B        leaves the text as it was
//   0xE0, 0xFF      a typed character the screen cannot take: row 41 names it
//   0 or 0xE0, n    a function, cursor or editing key: passed over, both bytes
//   anything else   passed over (the control range)

#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "platform/platform.h"
#include "store/store.h"

static constexpr unsigned char key_backspace = 0x08;
static constexpr unsigned char key_enter = 0x0D;
static constexpr unsigned char key_escape = 0x1B;

static constexpr char text_cursor = char(0xDB);  // the font's full block
static constexpr short prompt_colour = default_text_colour;

// Says on row 41 which typed character the editor cannot take: as itself when the screen
// can show it (alpha), otherwise by its code point.
// DESIGN: One comment for the whole screen, on row 40
static void refuse_character(unsigned code_point) {
    static const char prefix[] = "Not in the screen's character set: ";
    char notice[notice_width + 1];
    int shown = screen_character_of(code_point);
    if (shown >= 0) {
        std::snprintf(notice, sizeof notice, "%s%c", prefix, char(shown));
    } else {
        std::snprintf(notice, sizeof notice, "%sU+%04X", prefix, code_point);
    }
    show_notice(notice);
}

// Draws the whole row, so that each state covers the one before it.
static void draw_line(const char *prompt, const char *text, int length) {
    set_text_position(comment_row, 1);
    set_text_colour(prompt_colour);
    print_text("%s", prompt);
    set_text_colour(comment_colour);
    print_text("%s%c", text, text_cursor);
    int used = int(std::strlen(prompt)) + length + 1;
    if (used < text_grid_columns) {
        print_text("%*s", text_grid_columns - used, "");
    }
    set_text_colour(default_text_colour);
}

// DESIGN: One comment for the whole screen, on row 40
signed char edit_line(const char *prompt, char *text, int limit) {
    // The prompt, the text and the cursor must fit the row: the limit gives way.
    int room = text_grid_columns - 1 - int(std::strlen(prompt));
    if (limit > room) {
        limit = room;
    }
    char edit[text_grid_columns + 1];
    int length = 0;
    while (length < limit && text[length] != 0) {
        edit[length] = text[length];
        length++;
    }
    edit[length] = 0;

    fun_key_menu(menu_editor);
    for (;;) {
        draw_line(prompt, edit, length);
        // Keys typed ahead come out of the queue in order; closing the window ends the
        // program inside this wait, as in every menu.
        unsigned char key = read_key_byte();
        if (key == key_enter) {
            std::memcpy(text, edit, size_t(length) + 1);
            return 1;
        }
        if (key == key_escape) {
            return 0;
        }
        if (key == key_backspace) {
            if (length > 0) {
                edit[--length] = 0;
            }
        } else if (key == 0 || key == 0xE0) {
            // No function or cursor key edits: both bytes go unused.
            if (read_key_byte() == refused_character_key && key == 0xE0) {
                refuse_character(refused_character);
            }
        } else if (((key >= 0x20 && key <= 0x7E) || key >= 0x80) && length < limit) {
            edit[length++] = char(key);
            edit[length] = 0;
        }
    }
}

// DESIGN: One comment for the whole screen, on row 40
void edit_comment(void) {
    edit_line("Comment: ", comment, comment_length_max);
    show_comment();
}
