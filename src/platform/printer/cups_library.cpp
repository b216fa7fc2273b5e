// cups_library.cpp - libcups, opened when a print first goes to the desktop's print system.
//
// libcups brings gnutls, krb5, avahi, p11-kit, nettle and a dozen more with it, about a
// quarter of the libraries a started window maps, and most runs never print on the
// desktop's printers.  So the program is not linked with it: the functions of it that
// printer_cups.cpp calls are defined here under their own names, each handing its call to
// the library, which open_cups_library opens.  A machine without it prints on a device
// as ever, and a print to the print system says that it is not installed.

#include <cups/cups.h>

#include "platform/posix.h"

// DESIGN: The libraries a run may not need are opened when it first needs them
host_library cups_library = {"libcups.so.2", "libcups2", nullptr, false, ""};

static struct {
    decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2;
    decltype(&::cupsServer) cupsServer;
    decltype(&::ippPort) ippPort;
    decltype(&::cupsEncryption) cupsEncryption;
    decltype(&::cupsUser) cupsUser;
    decltype(&::httpConnect2) httpConnect2;
    decltype(&::httpSetTimeout) httpSetTimeout;
    decltype(&::httpClose) httpClose;
    decltype(&::httpAssembleURI) httpAssembleURI;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest;
    decltype(&::cupsFreeDests) cupsFreeDests;
    decltype(&::cupsAddOption) cupsAddOption;
    decltype(&::cupsEncodeOptions2) cupsEncodeOptions2;
    decltype(&::cupsFreeOptions) cupsFreeOptions;
    decltype(&::ippNewRequest) ippNewRequest;
    decltype(&::ippAddString) ippAddString;
    decltype(&::ippDelete) ippDelete;
    decltype(&::cupsSendRequest) cupsSendRequest;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData;
    decltype(&::cupsGetResponse) cupsGetResponse;
    decltype(&::cupsLastError) cupsLastError;
    decltype(&::cupsLastErrorString) cupsLastErrorString;
    decltype(&::ippErrorString) ippErrorString;
} cups;

#define FIND(name) host_function(library, #name, &cups.name)

static int find_cups_functions(host_library *library) {
    return FIND(cupsSetPasswordCB2) && FIND(cupsServer) && FIND(ippPort) && FIND(cupsEncryption) &&
           FIND(cupsUser) && FIND(httpConnect2) && FIND(httpSetTimeout) && FIND(httpClose) &&
           FIND(httpAssembleURI) && FIND(cupsGetNamedDest) && FIND(cupsFreeDests) &&
           FIND(cupsAddOption) && FIND(cupsEncodeOptions2) && FIND(cupsFreeOptions) &&
           FIND(ippNewRequest) && FIND(ippAddString) && FIND(ippDelete) && FIND(cupsSendRequest) &&
           FIND(cupsWriteRequestData) && FIND(cupsGetResponse) && FIND(cupsLastError) &&
           FIND(cupsLastErrorString) && FIND(ippErrorString);
}

#undef FIND

const char *open_cups_library(void) {
    return open_host_library(&cups_library, find_cups_functions) ? nullptr : cups_library.failure;
}

// ---------------------------------------------------------------- the library's functions
// Called only once open_cups_library found them.

void cupsSetPasswordCB2(cups_password_cb2_t cb, void *user_data) {
    cups.cupsSetPasswordCB2(cb, user_data);
}

const char *cupsServer(void) {
    return cups.cupsServer();
}

int ippPort(void) {
    return cups.ippPort();
}

http_encryption_t cupsEncryption(void) {
    return cups.cupsEncryption();
}

const char *cupsUser(void) {
    return cups.cupsUser();
}

http_t *httpConnect2(const char *host, int port, http_addrlist_t *addrlist, int family,
                     http_encryption_t encryption, int blocking, int msec, int *cancel) {
    return cups.httpConnect2(host, port, addrlist, family, encryption, blocking, msec, cancel);
}

void httpSetTimeout(http_t *http, double timeout, http_timeout_cb_t cb, void *user_data) {
    cups.httpSetTimeout(http, timeout, cb, user_data);
}

void httpClose(http_t *http) {
    cups.httpClose(http);
}

http_uri_status_t httpAssembleURI(http_uri_coding_t encoding, char *uri, int urilen,
                                  const char *scheme, const char *username, const char *host,
                                  int port, const char *resource) {
    return cups.httpAssembleURI(encoding, uri, urilen, scheme, username, host, port, resource);
}

cups_dest_t *cupsGetNamedDest(http_t *http, const char *name, const char *instance) {
    return cups.cupsGetNamedDest(http, name, instance);
}

void cupsFreeDests(int num_dests, cups_dest_t *dests) {
    cups.cupsFreeDests(num_dests, dests);
}

int cupsAddOption(const char *name, const char *value, int num_options, cups_option_t **options) {
    return cups.cupsAddOption(name, value, num_options, options);
}

void cupsEncodeOptions2(ipp_t *ipp, int num_options, cups_option_t *options, ipp_tag_t group_tag) {
    cups.cupsEncodeOptions2(ipp, num_options, options, group_tag);
}

void cupsFreeOptions(int num_options, cups_option_t *options) {
    cups.cupsFreeOptions(num_options, options);
}

ipp_t *ippNewRequest(ipp_op_t op) {
    return cups.ippNewRequest(op);
}

ipp_attribute_t *ippAddString(ipp_t *ipp, ipp_tag_t group, ipp_tag_t value_tag, const char *name,
                              const char *language, const char *value) {
    return cups.ippAddString(ipp, group, value_tag, name, language, value);
}

void ippDelete(ipp_t *ipp) {
    cups.ippDelete(ipp);
}

http_status_t cupsSendRequest(http_t *http, ipp_t *request, const char *resource, size_t length) {
    return cups.cupsSendRequest(http, request, resource, length);
}

http_status_t cupsWriteRequestData(http_t *http, const char *buffer, size_t length) {
    return cups.cupsWriteRequestData(http, buffer, length);
}

ipp_t *cupsGetResponse(http_t *http, const char *resource) {
    return cups.cupsGetResponse(http, resource);
}

ipp_status_t cupsLastError(void) {
    return cups.cupsLastError();
}

const char *cupsLastErrorString(void) {
    return cups.cupsLastErrorString();
}

const char *ippErrorString(ipp_status_t error) {
    return cups.ippErrorString(error);
}
