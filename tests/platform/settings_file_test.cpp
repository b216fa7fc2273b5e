// The settings file: what each line gives, every bad line named with its number, and a
// save that keeps everything it does not change.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/settings.h"
#include "test_support.h"

// Checks reading, saving and locating the settings file against real files in a scratch folder
// that is made and removed around each fixture test. A test puts text into the file with write,
// then either calls read, which leaves the parsed values in got and the printed complaints in err,
// or saves and looks at the raw text through contents. The same got is used for every read in a
// test, so read_settings_file has to clear what an earlier read left. The file does not exist
// until a test makes it. The last test needs no files: it sets the environment and compares the
// paths that come out.
class settings_test : public ::testing::Test {
protected:
    void SetUp() override {
        folder = make_scratch_folder("settings");
        ASSERT_FALSE(folder.empty());
        path = folder + "/dsoview.conf";
    }
    void TearDown() override {
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void write(const std::string &text) {
        // The stream truncates the old file and is closed at the end of the statement, so the text
        // is on disk when the next call reads it.
        std::ofstream(path) << text;
    }
    // A missing file gives an empty string, the same as an empty one.
    std::string contents() {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads the file; what went to stderr into err.
    void read() {
        std::FILE *sink = std::tmpfile();
        read_settings_file(path.c_str(), &got, sink);
        std::rewind(sink);
        char text[4096] = {};
        // One byte is held back, so at most 4095 bytes of complaints are kept.
        size_t n = std::fread(text, 1, sizeof text - 1, sink);
        std::fclose(sink);
        err.assign(text, n);
    }
    std::string folder, path, err;
    settings_file got;
};

TEST_F(settings_test, each_line_gives_its_key_and_every_bad_line_is_named_with_its_number) {
    struct file_case {
        std::string text;
        const char *serial, *printer, *folder;
        const char *err;  // the lines named on stderr, "PATH" standing for the file
    };
    const file_case cases[] = {
        {"serial = /dev/ttyUSB0\nprinter = cups:office\nfolder = ~/bench\n", "/dev/ttyUSB0",
         "cups:office", "~/bench", ""},
        {"# a comment\n\n   \n#serial = /dev/ttyS9\nserial=/dev/ttyS1\n", "/dev/ttyS1", "", "", ""},
        // The last line of a key holds; a value keeps its spaces inside and its ";".
        {"serial = a\nserial = b\nprinter =  /tmp/my prints;1.prn  \n", "b", "/tmp/my prints;1.prn",
         "", ""},
        // Bad lines are named, each with its own number; the good ones still apply.
        {"colour = red\nserial = /dev/ttyS2\nnoequals\nprinter =\n  indented = 1\n[bench]\n"
         "folder = /tmp\n",
         "/dev/ttyS2", "", "/tmp",
         "dsoview: PATH:1: unknown key 'colour'\n"
         "dsoview: PATH:3: no \"=\" after 'noequals'\n"
         "dsoview: PATH:4: no value for 'printer'\n"
         "dsoview: PATH:5: unknown key 'indented'\n"
         "dsoview: PATH:6: no [sections] in this file\n"},
        // A line too long for any path, and the lines after it counted on.
        {"serial = /dev/" + std::string(5000, 'x') + "\n\nnope\nfolder = /f", "", "", "/f",
         "dsoview: PATH:1: line too long\ndsoview: PATH:3: no \"=\" after 'nope'\n"},
        {"\r\nserial = /dev/ttyS3\r\n", "/dev/ttyS3", "", "", ""},
    };
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        read();
        EXPECT_STREQ(got.values.serial, c.serial);
        EXPECT_STREQ(got.values.printer, c.printer);
        EXPECT_STREQ(got.values.folder, c.folder);
        std::string expected = c.err;
        for (size_t at = 0; (at = expected.find("PATH", at)) != std::string::npos;) {
            expected.replace(at, 4, path);
        }
        EXPECT_EQ(err, expected);
        // The count and the printed text must agree: no bad lines exactly when nothing was
        // written.
        EXPECT_EQ(got.bad_lines == 0, expected.empty());
    }
}

TEST_F(settings_test, the_first_bad_line_is_worded_for_the_notice_row) {
    write("serial = /dev/ttyS0\n\nfolder\ncolour = red\n");
    read();
    EXPECT_EQ(got.bad_lines, 2);
    EXPECT_EQ(std::string(got.first_bad.text), path + " line 3: no \"=\" after folder");
    // path_start and path_length mark where the path lies within the text, here from its first
    // character on.
    EXPECT_EQ(got.first_bad.path_start[0], 0);
    EXPECT_EQ(got.first_bad.path_length[0], int(path.size()));
}

TEST_F(settings_test, a_missing_file_gives_nothing_and_an_unreadable_one_is_named) {
    read();  // not there
    EXPECT_EQ(got.bad_lines, 0);
    EXPECT_EQ(err, "");
    EXPECT_STREQ(got.values.serial, "");

    // On Linux a folder can be opened for reading and fails only when it is read, so this also
    // covers an error that comes after a successful open.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);  // a folder where the file should be
    read();
    EXPECT_EQ(got.bad_lines, 1);
    EXPECT_EQ(err, "dsoview: cannot read the settings file " + path + ": Is a directory\n");
    EXPECT_EQ(std::string(got.first_bad.text), "Cannot read " + path + ": Is a directory");
    // The folder has to go, since write is about to create a file under the same name.
    ASSERT_EQ(rmdir(path.c_str()), 0);

    // A file this user may not read: the check runs as a plain user (root reads anything).
    write("serial = /dev/ttyS1\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // Others may enter the folder, so that the refusal comes from the file's own mode 0600.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to turn into the user nobody";
    }
    pid_t child = fork();
    if (child == 0) {
        // The group changes first, while the process still has the right to do it. Supplementary
        // groups can stay, because 0600 gives a group nothing.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        std::FILE *sink = std::tmpfile();
        settings_file as_nobody;
        read_settings_file(path.c_str(), &as_nobody, sink ? sink : stderr);
        // The child reports through its exit status: 0 when the file was named as unreadable and
        // gave no value, 1 when not, 3 when it could not change user. _exit keeps it from running
        // the rest of the tests or the parent's exit handlers.
        _exit(as_nobody.bad_lines == 1 && as_nobody.values.serial[0] == 0 &&
                      std::string(as_nobody.first_bad.text).find("Permission denied") !=
                          std::string::npos
                  ? 0
                  : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(settings_test, a_save_keeps_every_other_line_and_comment_and_replaces_in_place) {
    // The text sets several traps: a key given twice, an unknown key, a comment after a value, and
    // a last line with no newline.
    write(
        "# my bench\nprinter = /dev/lp0   # the old one\n\ncolour = red\nserial = /dev/ttyS0\n"
        "serial = /dev/ttyS1\n# end");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // printer stays empty, which tells the save to leave that line alone and not to blank it.
    settings_values values = {};
    std::snprintf(values.serial, sizeof values.serial, "/dev/serial/by-id/usb-x-port0");
    std::snprintf(values.folder, sizeof values.folder, "~/bench");
    ASSERT_EQ(save_settings_file(path.c_str(), &values, stderr), 0);
    // The two serial lines become one, in the place of the first. folder had no line, so it is
    // added at the end, after "# end" has been given its missing newline.
    EXPECT_EQ(contents(),
              "# my bench\nprinter = /dev/lp0   # the old one\n\ncolour = red\n"
              "serial = /dev/serial/by-id/usb-x-port0\n# end\nfolder = ~/bench\n");
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mode set above must survive the save, so a file its owner had restricted is not opened
    // up by it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);  // nothing left beside it

    read();  // and it reads back as saved
    EXPECT_STREQ(got.values.serial, "/dev/serial/by-id/usb-x-port0");
    EXPECT_STREQ(got.values.printer, "/dev/lp0");  // a comment after " #" is no part of it
    EXPECT_EQ(got.bad_lines, 1);                   // colour, kept as it was
}

TEST_F(settings_test, a_save_makes_the_file_and_its_folders_or_says_why_not) {
    // Neither config nor dsoview exists below the scratch folder, so the save has to make two
    // levels.
    std::string deep = folder + "/config/dsoview/dsoview.conf";
    settings_values values = {};
    std::snprintf(values.printer, sizeof values.printer, "cups:office");
    ASSERT_EQ(save_settings_file(deep.c_str(), &values, stderr), 0);
    std::ifstream in(deep);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "printer = cups:office\n");

    write("x");  // a file where a folder must be made
    std::string blocked = path + "/dsoview/dsoview.conf";
    std::FILE *sink = std::tmpfile();
    // The result is the errno value itself. The message goes to sink, which keeps it out of the
    // test's output.
    EXPECT_EQ(save_settings_file(blocked.c_str(), &values, sink), ENOTDIR);
    std::fclose(sink);
    EXPECT_EQ(contents(), "x");
}

TEST(settings_path, follows_xdg_config_home_and_else_the_home_folder) {
    char path[host_path_size];
    setenv("HOME", "/home/bench", 1);
    setenv("XDG_CONFIG_HOME", "/etc/xdg-bench", 1);
    settings_file_path(path);
    EXPECT_STREQ(path, "/etc/xdg-bench/dsoview/dsoview.conf");
    // Set but empty counts as unset: both fall back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "", 1);
    settings_file_path(path);
    EXPECT_STREQ(path, "/home/bench/.config/dsoview/dsoview.conf");
    unsetenv("XDG_CONFIG_HOME");
    settings_file_path(path);
    EXPECT_STREQ(path, "/home/bench/.config/dsoview/dsoview.conf");

    char shown[host_path_size];
    shown_path("/home/bench/.config/dsoview/dsoview.conf", shown);
    EXPECT_STREQ(shown, "~/.config/dsoview/dsoview.conf");
    // "/home/bench" is a prefix of this path too, but the match does not end at a slash, so it is
    // another user's folder and must not become "~mark/x".
    shown_path("/home/benchmark/x", shown);
    EXPECT_STREQ(shown, "/home/benchmark/x");
}
