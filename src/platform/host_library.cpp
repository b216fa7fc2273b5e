// host_library.cpp - the libraries only some runs need, opened when a run first needs one.
//
// The dynamic loader maps every library a program was linked with, and every library
// those bring, before main runs.  Most runs of dsoview never print on the desktop's print
// system (libcups brings gnutls, krb5, avahi and a dozen more), never list the serial
// ports (libserialport), never save a picture (libpng and zlib), and `--version`,
// `--help` and a run with --fetch never open a window (SDL2 brings the sound and
// Wayland libraries with it).  So these are opened with dlopen by the host side that
// needs them, the first time it does, and stay open to the end.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/posix.h"

// DESIGN: The libraries a run may not need are opened when it first needs them
int open_host_library(host_library *destin, int (*find_functions)(host_library *)) {
    if (destin->tried) {
        return destin->handle != nullptr;
    }
    destin->tried = true;
    destin->failure[0] = 0;
    // RTLD_LOCAL: its names stay out of the program's own, so nothing of it can stand in
    // for a function of another library.
    destin->handle = dlopen(destin->file, RTLD_NOW | RTLD_LOCAL);
    if (destin->handle == nullptr) {
        const char *why = dlerror();
        std::snprintf(destin->failure, sizeof destin->failure, "%s",
                      why != nullptr ? why : destin->file);
        return 0;
    }
    if (!find_functions(destin)) {
        destin->handle = nullptr;  // too old a version: left as it is, none of it is called
        return 0;
    }
    return 1;
}

void *host_library_symbol(host_library *destin, const char *name) {
    void *found = dlsym(destin->handle, name);
    if (found == nullptr && destin->failure[0] == 0) {
        std::snprintf(destin->failure, sizeof destin->failure, "%s has no %s", destin->file, name);
    }
    return found;
}

void end_without_library(host_library *destin, const char *what) {
    std::fprintf(stderr, "dsoview: cannot %s: %s (install the package %s)\n", what, destin->failure,
                 destin->package);
    std::exit(1);
}
