// serial_ports.cpp - the serial ports of the machine, who may open them, and why the one
// named would not open.
//
// The list comes from libserialport, which knows the kernel's serial drivers: a USB
// adapter, a built-in UART, never a pseudo-terminal.  Talking to the instrument stays
// with the termios port; this file only looks.  A USB adapter's device name changes with
// the order things were plugged in, so each port is also named by its link under
// /dev/serial/by-id, which stays the same for the same adapter: that is the name to save.

#include <dirent.h>
#include <grp.h>
#include <libserialport.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/settings.h"

int (*serial_port_lister)(serial_port_entry ports[serial_port_max]) = list_serial_ports;

int may_open_device(const char *device, char group[group_name_size]) {
    group[0] = 0;
    if (access(device, R_OK | W_OK) == 0) {
        return 1;
    }
    // A serial device is read and written by its group (dialout on Debian): joining the
    // group is what lets this user in.  A device only its owner may use has no such door.
    struct stat st = {};
    if (stat(device, &st) == 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        const struct group *g = getgrgid(st.st_gid);
        if (g != nullptr) {
            std::snprintf(group, group_name_size, "%s", g->gr_name);
        }
    }
    return 0;
}

void add_permission_reason(long_notice *destin, const char *device, const char *lead) {
    char group[group_name_size] = {};
    may_open_device(device, group);
    char words[group_name_size + 64];
    if (group[0] != 0) {
        std::snprintf(words, sizeof words, "%spermission denied (join group %s)", lead, group);
    } else {
        std::snprintf(words, sizeof words, "%spermission denied (only its owner may open it)",
                      lead);
    }
    add_to_long_notice(destin, words, 0);
}

// The link under /dev/serial/by-id that leads to device, into by_id ("" when none).
static void find_by_id(const char *device, char by_id[host_path_size]) {
    by_id[0] = 0;
    char real_device[PATH_MAX];
    if (realpath(device, real_device) == nullptr) {
        return;
    }
    static const char folder[] = "/dev/serial/by-id";
    DIR *d = opendir(folder);
    if (d == nullptr) {
        return;
    }
    while (const dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        char link[host_path_size];
        std::snprintf(link, sizeof link, "%s/%s", folder, e->d_name);
        char target[PATH_MAX];
        if (realpath(link, target) != nullptr && std::strcmp(target, real_device) == 0) {
            std::snprintf(by_id, host_path_size, "%s", link);
            break;
        }
    }
    closedir(d);
}

// What the port says it is: a USB adapter's maker and product where it tells them.
static void describe(sp_port *port, char description[256]) {
    const char *maker = nullptr, *product = nullptr;
    if (sp_get_port_transport(port) == SP_TRANSPORT_USB) {
        maker = sp_get_port_usb_manufacturer(port);
        product = sp_get_port_usb_product(port);
    }
    const char *text = sp_get_port_description(port);
    if (maker != nullptr && product != nullptr) {
        std::snprintf(description, 256, "%s %s", maker, product);
    } else if (product != nullptr) {
        std::snprintf(description, 256, "%s", product);
    } else {
        std::snprintf(description, 256, "%s", text != nullptr ? text : "");
    }
    for (char *c = description; *c != 0; c++) {
        if ((unsigned char)*c < 0x20 || *c == 0x7F) {
            *c = '?';  // a name the adapter gives must not move the text on a terminal
        }
    }
}

int list_serial_ports(serial_port_entry ports[serial_port_max]) {
    sp_port **found = nullptr;
    if (open_serial_port_library() != nullptr || sp_list_ports(&found) != SP_OK) {
        return 0;
    }
    int count = 0;
    for (int i = 0; found[i] != nullptr && count < serial_port_max; i++) {
        serial_port_entry *p = &ports[count++];
        std::snprintf(p->device, sizeof p->device, "%s", sp_get_port_name(found[i]));
        find_by_id(p->device, p->by_id);
        describe(found[i], p->description);
        p->may_open = may_open_device(p->device, p->group);
    }
    sp_free_port_list(found);
    return count;
}

// The list is large; it lives here, not on the stack.
static serial_port_entry port_list[serial_port_max];

void print_serial_ports(std::FILE *out) {
    int count = serial_port_lister(port_list);
    const char *missing = count == 0 && serial_port_lister == list_serial_ports
                              ? open_serial_port_library()
                              : nullptr;
    if (missing != nullptr) {
        std::fprintf(out, "Cannot list the serial ports: %s (install the package libserialport0)\n",
                     missing);
        return;
    }
    if (count == 0) {
        std::fprintf(out, "No serial ports found.\n");
        return;
    }
    for (int i = 0; i < count; i++) {
        const serial_port_entry *p = &port_list[i];
        if (p->by_id[0] != 0) {
            std::fprintf(out, "%s  (%s)", p->by_id, p->device);
        } else {
            std::fprintf(out, "%s", p->device);
        }
        if (p->description[0] != 0) {
            std::fprintf(out, "  %s", p->description);
        }
        if (p->may_open) {
            std::fprintf(out, "  you may open it\n");
        } else if (p->group[0] != 0) {
            std::fprintf(out, "  no access: join group %s\n", p->group);
        } else {
            std::fprintf(out, "  no access\n");
        }
    }
}

// ---------------------------------------------------------------- why a port would not open

// The one serial port other than device that this user may open, by its stable name where it
// has one, into other; 0 when there is none, or more than one to choose from.
static int one_other_port(const char *device, char other[host_path_size]) {
    char real_device[PATH_MAX] = {};
    if (realpath(device, real_device) == nullptr) {
        std::snprintf(real_device, sizeof real_device, "%s", device);
    }
    int count = serial_port_lister(port_list);
    int usable = 0;
    for (int i = 0; i < count; i++) {
        const serial_port_entry *p = &port_list[i];
        char real[PATH_MAX] = {};
        if (realpath(p->device, real) == nullptr) {
            std::snprintf(real, sizeof real, "%s", p->device);
        }
        if (std::strcmp(real, real_device) == 0 || !p->may_open) {
            continue;
        }
        usable++;
        const char *name = p->by_id[0] != 0 ? p->by_id : p->device;
        std::memcpy(other, name, strnlen(name, host_path_size - 1));
        other[strnlen(name, host_path_size - 1)] = 0;
    }
    return usable == 1;
}

void word_serial_failure(const char *device, int error, long_notice *destin) {
    clear_long_notice(destin);
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            add_to_long_notice(destin, "No serial port ", 0);
            add_to_long_notice(destin, device, 1);
            add_to_long_notice(destin, " (dsoview --list-ports shows them)", 0);
            break;
        case ENOTTY:
            add_to_long_notice(destin, device, 1);
            add_to_long_notice(destin, " is not a serial port", 0);
            break;
        case EACCES:
        case EPERM:
            add_to_long_notice(destin, "Cannot open ", 0);
            add_to_long_notice(destin, device, 1);
            add_permission_reason(destin, device, ": ");
            break;
        default: {
            add_to_long_notice(destin, "Cannot open ", 0);
            add_to_long_notice(destin, device, 1);
            add_to_long_notice(destin, ": ", 0);
            // strerror's words start with a capital; inside the sentence they do not.
            char reason[128];
            std::snprintf(reason, sizeof reason, "%s", std::strerror(error));
            if (reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' && reason[1] <= 'z') {
                reason[0] = char(reason[0] - 'A' + 'a');
            }
            add_to_long_notice(destin, reason, 0);
            break;
        }
    }
    char other[host_path_size] = {};
    if (one_other_port(device, other)) {
        add_to_long_notice(destin, "; found ", 0);
        add_to_long_notice(destin, other, 1);
    }
}
