#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/sdl_host.h"

// The viewer on the real serial port and the real printer, saving into the current folder.
void install_host(const host_settings *settings) {
    if (settings->serial_device != nullptr) {
        serial_device_path = settings->serial_device;
    }
    printer_device_path = settings->printer_device;
    printer_create_file = settings->printer_create_file;
    use_sdl_host();
    use_termios_serial();
    use_device_printer();
    use_posix_files();
}
