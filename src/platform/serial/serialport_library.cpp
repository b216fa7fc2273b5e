// serialport_library.cpp - libserialport, opened when the serial ports are first listed.
//
// The port list is wanted by `--list-ports` and by the reasons a port would not open (the
// one other port this user may open); every other run leaves it alone.  So the program is
// not linked with the library: the functions of it that serial_ports.cpp calls are defined
// here under their own names, each handing its call to the library, which
// open_serial_port_library opens.

#include <libserialport.h>

#include "platform/posix.h"
#include "platform/settings.h"

// DESIGN: The libraries a run may not need are opened when it first needs them
static host_library port_library = {"libserialport.so.0", "libserialport0", nullptr, false, ""};

static struct {
    decltype(&::sp_list_ports) sp_list_ports;
    decltype(&::sp_free_port_list) sp_free_port_list;
    decltype(&::sp_get_port_name) sp_get_port_name;
    decltype(&::sp_get_port_description) sp_get_port_description;
    decltype(&::sp_get_port_transport) sp_get_port_transport;
    decltype(&::sp_get_port_usb_manufacturer) sp_get_port_usb_manufacturer;
    decltype(&::sp_get_port_usb_product) sp_get_port_usb_product;
} sp;

#define FIND(name) host_function(library, #name, &sp.name)

static int find_port_functions(host_library *library) {
    return FIND(sp_list_ports) && FIND(sp_free_port_list) && FIND(sp_get_port_name) &&
           FIND(sp_get_port_description) && FIND(sp_get_port_transport) &&
           FIND(sp_get_port_usb_manufacturer) && FIND(sp_get_port_usb_product);
}

#undef FIND

const char *open_serial_port_library(void) {
    return open_host_library(&port_library, find_port_functions) ? nullptr : port_library.failure;
}

// ---------------------------------------------------------------- the library's functions
// Called only once open_serial_port_library found them.

enum sp_return sp_list_ports(struct sp_port ***list_ptr) {
    return sp.sp_list_ports(list_ptr);
}

void sp_free_port_list(struct sp_port **ports) {
    sp.sp_free_port_list(ports);
}

char *sp_get_port_name(const struct sp_port *port) {
    return sp.sp_get_port_name(port);
}

char *sp_get_port_description(const struct sp_port *port) {
    return sp.sp_get_port_description(port);
}

enum sp_transport sp_get_port_transport(const struct sp_port *port) {
    return sp.sp_get_port_transport(port);
}

char *sp_get_port_usb_manufacturer(const struct sp_port *port) {
    return sp.sp_get_port_usb_manufacturer(port);
}

char *sp_get_port_usb_product(const struct sp_port *port) {
    return sp.sp_get_port_usb_product(port);
}
