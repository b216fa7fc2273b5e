#include "shell/shell.h"
signed char full_grid = 1;
void start_up(void) {}
void main_command_loop(void) {}
void fun_key_menu(short) {}
void show_notice(const char *) {}
