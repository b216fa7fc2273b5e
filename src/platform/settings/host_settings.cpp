// host_settings.cpp - what install_host is handed, put where the host sides read it.

#include <cstdio>

#include "platform/posix.h"
#include "platform/settings.h"

void use_settings_printer_and_folder(const host_settings *settings) {
    printer_device_path = settings->printer_device;
    printer_create_file = settings->printer_create_file;
    printer_own_file = settings->printer_own_file;
    std::snprintf(folder_setting, sizeof folder_setting, "%s",
                  settings->folder != nullptr ? settings->folder : "");
    const char *p = settings->printer_device;
    if (names_print_system(p)) {
        use_cups_printer(p[4] == ':' ? p + 5 : "");  // "cups": the default printer
    } else {
        use_device_printer();
    }
}
