#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/settings.h"
#include "platform/window/sdl_host.h"

// The viewer on the real serial port and the real printer, saving into the folder.
void install_host(const host_settings *settings) {
    if (settings->serial_device != nullptr) {
        serial_device_path = settings->serial_device;
    }
    if (settings->window) {
        use_sdl_host("dsoview");
    } else {
        use_stop_signals_host();  // --fetch: nothing of SDL is started
    }
    use_termios_serial();
    use_settings_printer_and_folder(settings);
    use_posix_files();
}
