#include "platform/posix.h"
#include "platform/platform.h"
const char *serial_device_path = DSOVIEW_SERIAL_DEVICE;
void use_termios_serial(void) {}
