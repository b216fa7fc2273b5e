#include "link/link.h"
signed char reply_status = reply_complete;
int receive_timeout_ms = 5000;
void init_serial(void) {}
int rec_serial(void) { return -1; }
void send_serial(char) {}
void send_serial_string(void) {}
void rec_serial_string(void) {}
