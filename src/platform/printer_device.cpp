/*
 * Starts the printer path from the DSOVIEW_PRINTER_DEVICE macro, with file creation off.
 */
#include "platform/posix.h"
#include "platform/platform.h"
const char *printer_device_path = DSOVIEW_PRINTER_DEVICE;
int printer_create_file = 0;
void use_device_printer(void) {}
