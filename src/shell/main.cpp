// main.cpp - dsoview's entry point: the host side first, then start-up and the main menu.

#include "platform/platform.h"
#include "shell/shell.h"

int main() {
    install_host();
    start_up();
    main_command_loop();  // ends the program itself, always with status 0
    return 0;
}
