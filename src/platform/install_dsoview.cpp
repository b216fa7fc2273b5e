#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/sdl_host.h"
#include "platform/settings.h"

// The viewer on the real serial port and the real printer, saving into the folder.
void install_host(const host_settings *settings) {
    if (settings->serial_device != nullptr) {
        serial_device_path = settings->serial_device;
    }
    use_sdl_host();
    use_termios_serial();
    use_settings_printer_and_folder(settings);
    use_posix_files();
}
