// Which printer paths a print may create: plain files in a folder that exists, never a
// device or anything under /dev.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix.h"
#include "test_support.h"

class printer_path : public ::testing::Test {
protected:
    void SetUp() override {
        folder = make_scratch_folder("printer-path");
        ASSERT_FALSE(folder.empty());
        ASSERT_EQ(mkdir(in("sub").c_str(), 0755), 0);
        std::FILE *f = std::fopen(in("old.prn").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_EQ(mkfifo(in("fifo").c_str(), 0600), 0);
        ASSERT_EQ(symlink(in("old.prn").c_str(), in("to-file").c_str()), 0);
        ASSERT_EQ(symlink("/dev/dsoview-no-such-printer", in("to-nothing").c_str()), 0);
        ASSERT_EQ(symlink("/dev", in("dev-folder").c_str()), 0);
        ASSERT_EQ(getcwd(cwd_before, sizeof cwd_before), cwd_before);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(cwd_before), 0);
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string in(const char *name) {
        return folder + "/" + name;
    }
    std::string folder;
    char cwd_before[4096] = {};
};

TEST_F(printer_path, only_plain_files_in_a_folder_outside_dev_may_be_created) {
    struct path_case {
        std::string path;
        int may_create;
    };
    const path_case cases[] = {
        {in("new.prn"), 1},  // missing file, its folder there
        {in("old.prn"), 1},  // a print file already there
        {in("sub/new.prn"), 1},
        {in("sub/../new.prn"), 1},
        {in("to-file"), 1},                        // a link to a print file
        {in("no-folder/new.prn"), 0},              // the folder is missing
        {in("old.prn/new.prn"), 0},                // a file where the folder should be
        {in("sub"), 0},                            // a folder
        {in("new/"), 0},                           // names a folder
        {in("fifo"), 0},                           // a spooler's FIFO: written, never made
        {in("to-nothing"), 0},                     // a dangling link
        {in("dev-folder/dsoview-no-such-lp"), 0},  // /dev through a link
        {"/dev/null", 0},                          // a device
        {"/dev/dsoview-no-such-printer", 0},       // a printer not plugged in
        {"/dev/usb/lp9", 0},
        {"", 0},
    };
    for (const path_case &c : cases) {
        EXPECT_EQ(printer_may_create_file(c.path.c_str()), c.may_create) << c.path;
    }

    // A bare name is in the working folder: the demo's dsoview-print.prn.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    EXPECT_EQ(printer_may_create_file("dsoview-print.prn"), 1);
    ASSERT_EQ(chdir("/dev"), 0);
    EXPECT_EQ(printer_may_create_file("dsoview-print.prn"), 0);
}
