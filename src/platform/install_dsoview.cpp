#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/sdl_host.h"

// The viewer on the real serial port and the real printer, saving into the current folder.
void install_host(void) {
    use_sdl_host();
    use_termios_serial();
    use_device_printer();
    use_posix_files();
}
