// shell.h - start-up and the main command loop.
#pragma once

// Empties the banks and the comment, places the cursors, sets up the screen and the serial
// line, draws the graticule.
void start_up(void);

// Prints the main menu bar, reads a key, runs its command; ends the program on "q", "Q" or F10.
void main_command_loop(void);
