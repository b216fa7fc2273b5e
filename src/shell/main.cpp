#include "platform/platform.h"
#include "shell/shell.h"
int main() { install_host(); start_up(); main_command_loop(); return 0; }
