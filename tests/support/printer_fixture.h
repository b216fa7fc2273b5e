// printer_fixture.h - the printer device on a fresh start-up, with a scratch folder to print
// into; every printer setting a test changes is put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/posix.h"
#include "test_support.h"

class printer_on_device : public ::testing::Test {
protected:
    std::string folder;
    const char *device_before = printer_device_path;
    int (*queued_before)(int) = printer_queued_bytes;

    void SetUp() override {
        reset_for_test();
        use_device_printer();
        printer_stall_ms = 200;  // a stalled printer is given up in 0.2 s, not 10
        printer_create_file = 0;
        printer_own_file = 0;
        char name[] = "/tmp/dsoview-printer-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        printer_queued_bytes = queued_before;
        printer_stall_ms = printer_stall_default_ms;
        printer_create_file = 0;
        printer_own_file = 0;
        printer_device_path = device_before;
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // A path in the scratch folder.
    std::string path(const char *name) const {
        return folder + "/" + name;
    }
};
