// shell.h - start-up, the main command loop and the function-key menu bar.
#pragma once

// Graticule form: 1 the full grid, 0 the frame with centre ticks.
extern signed char full_grid;

// Menu numbers of fun_key_menu.
constexpr short menu_main = 1;
constexpr short menu_source = 2;
constexpr short menu_cursor = 3;

// Text row of the one-line notices ("No reply from oscilloscope", "Printer not ready").
constexpr short notice_row = 41;

// Empties the banks, places the cursors, sets up the screen and the serial line, draws the
// graticule.
void start_up(void);

// Prints the main menu bar, reads a key, runs its command; ends the program on "q", "Q" or F10.
void main_command_loop(void);

// Prints the two-row menu bar of menu 1, 2 or 3 on rows 42 and 43.
void fun_key_menu(short menu);

// Shows text on the notice row from column 1, covering any older notice; "" clears it.
void show_notice(const char *text);
