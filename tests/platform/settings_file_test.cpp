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
        // A value in quotes is read without them, " #" and all; a comment may follow.
        {"folder = \"/data/run #1\"  # the first\nprinter = 'my prints.prn'\n"
         "serial = \"/dev/it's\"\n",
         "/dev/it's", "my prints.prn", "/data/run #1", ""},
        {"folder = '\"quoted\" #2'\nprinter = \"a\"b\"\n", "", "a\"b", "\"quoted\" #2", ""},
        {"folder = \"/data/open\nserial = x # y\n", "x", "", "",
         "dsoview: PATH:1: no closing quote for 'folder'\n"},
        // "~/" is the home folder; the folder keeps it, for the folder rule makes it so.
        {"serial = ~/ttyV0\nprinter = \"~/prints.prn\"\nfolder = ~/bench\n", "/home/bench/ttyV0",
         "/home/bench/prints.prn", "~/bench", ""},
        // A name with control characters is shown on stderr with "?" in their place.
        {"co\x1b[31mlour = red\n", "", "", "", "dsoview: PATH:1: unknown key 'co?[31mlour'\n"},
    };
    setenv("HOME", "/home/bench", 1);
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
        EXPECT_EQ(got.bad_lines == 0, expected.empty());
    }
}

TEST_F(settings_test, average_takes_a_whole_number_of_curves_from_2_to_4096) {
    struct average_case {
        const char *text;
        const char *average;  // what it gives; "" when the line is bad
        const char *err;      // its stderr line, "PATH" standing for the file
    };
    const average_case cases[] = {
        {"average = 64\n", "64", ""},
        {"average = 2\naverage = 4096 # the most\n", "4096", ""},
        {"average = '16'\n", "16", ""},
        {"average = 1\n", "", "dsoview: PATH:1: average takes 2 to 4096 curves, not '1'\n"},
        {"average = 4097\n", "", "dsoview: PATH:1: average takes 2 to 4096 curves, not '4097'\n"},
        {"average = sixteen\n", "",
         "dsoview: PATH:1: average takes 2 to 4096 curves, not 'sixteen'\n"},
        {"average = 16.0\n", "", "dsoview: PATH:1: average takes 2 to 4096 curves, not '16.0'\n"},
    };
    for (const average_case &c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        read();
        EXPECT_STREQ(got.values.average, c.average);
        std::string expected = c.err;
        if (expected.find("PATH") != std::string::npos) {
            expected.replace(expected.find("PATH"), 4, path);
        }
        EXPECT_EQ(err, expected);
    }
    // A save writes it as it is, a number and no path.
    settings_values values = {};
    std::snprintf(values.average, sizeof values.average, "%s", "64");
    write("serial = /dev/ttyS0\n");
    std::FILE *sink = std::tmpfile();
    EXPECT_EQ(save_settings_file(path.c_str(), &values, sink), 0);
    std::fclose(sink);
    EXPECT_EQ(contents(), "serial = /dev/ttyS0\naverage = 64\n");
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

    // What is no regular file is not read (a FIFO would hold the start, /dev/zero flood
    // it), nor a file over 1 MB: one bad line, on stderr and for row 41; the defaults hold.
    struct not_read_case {
        const char *what;
        std::string make;  // a shell command making PATH
        const char *words;
    };
    const not_read_case not_read[] = {
        {"a folder", "mkdir PATH", " is not a regular file"},
        {"a FIFO", "mkfifo PATH", " is not a regular file"},
        {"a link to /dev/zero", "ln -s /dev/zero PATH", " is not a regular file"},
        {"a link to /dev/urandom", "ln -s /dev/urandom PATH", " is not a regular file"},
        {"over 1 MB", "printf 'serial = /dev/ttyS7\\n' > PATH && truncate -s 1048577 PATH",
         " is larger than 1 MB"},
    };
    for (const not_read_case &c : not_read) {
        SCOPED_TRACE(c.what);
        std::string command = c.make;
        for (size_t at = 0; (at = command.find("PATH", at)) != std::string::npos;) {
            command.replace(at, 4, "'" + path + "'");
        }
        ASSERT_EQ(std::system(command.c_str()), 0);
        read();
        EXPECT_EQ(got.bad_lines, 1);
        EXPECT_STREQ(got.values.serial, "");
        EXPECT_EQ(err, "dsoview: " + path + c.words + "\n");
        EXPECT_EQ(std::string(got.first_bad.text), path + c.words);
        EXPECT_EQ(got.first_bad.path_length[0], int(path.size()));
        ASSERT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
    }

    // A file this user may not read: the check runs as a plain user (root reads anything).
    write("serial = /dev/ttyS1\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to turn into the user nobody";
    }
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        std::FILE *sink = std::tmpfile();
        settings_file as_nobody;
        read_settings_file(path.c_str(), &as_nobody, sink ? sink : stderr);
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
    write(
        "# my bench\nprinter = /dev/lp0   # the old one\n\ncolour = red\nserial = /dev/ttyS0\n"
        "serial = /dev/ttyS1\n# end");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    settings_values values = {};
    std::snprintf(values.serial, sizeof values.serial, "/dev/serial/by-id/usb-x-port0");
    std::snprintf(values.folder, sizeof values.folder, "~/bench");
    ASSERT_EQ(save_settings_file(path.c_str(), &values, stderr), 0);
    EXPECT_EQ(contents(),
              "# my bench\nprinter = /dev/lp0   # the old one\n\ncolour = red\n"
              "serial = /dev/serial/by-id/usb-x-port0\n# end\nfolder = ~/bench\n");
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::system(("test \"$(ls -A '" + folder + "')\" = dsoview.conf").c_str()), 0)
        << "nothing left beside it";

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

// What a save writes reads back as given: quoted where it must be, a relative path made
// absolute, and what cannot be written so is refused with the file left as it was.
TEST_F(settings_test, every_saved_value_reads_back_as_given_or_is_refused) {
    struct value_case {
        const char *serial, *printer, *folder;
        const char *line;  // the folder's line as written, or null when the save is refused
    };
    const value_case cases[] = {
        {"/dev/ttyUSB0", "cups:office", "/data/run #1", "folder = \"/data/run #1\"\n"},
        {"/dev/a\"b #c", "/tmp/x\t#y", "/data/it's #2", "folder = \"/data/it's #2\"\n"},
        {"/dev/ttyS0", "cups", "/d/\"q\" #3", "folder = '/d/\"q\" #3'\n"},
        {"/dev/ttyS0", "cups", "/data/#4", "folder = /data/#4\n"},
        {"/dev/ttyS0", "cups", "/a\"b'c #d", "folder = '/a\"b'c #d'\n"},
        {"/dev/ttyS0", "cups", "/a' #b\"", nullptr},       // no quotes read back as it
        {"x\nprinter = /dev/lp9", "cups", "/f", nullptr},  // a line end would add a line
        {"/dev/ttyS0", "cups", "/f\r", nullptr},
    };
    for (const value_case &c : cases) {
        SCOPED_TRACE(c.folder);
        write("# kept\n");
        settings_values values = {};
        std::snprintf(values.serial, sizeof values.serial, "%s", c.serial);
        std::snprintf(values.printer, sizeof values.printer, "%s", c.printer);
        std::snprintf(values.folder, sizeof values.folder, "%s", c.folder);
        std::FILE *sink = std::tmpfile();
        int error = save_settings_file(path.c_str(), &values, sink);
        std::fclose(sink);
        if (c.line == nullptr) {
            EXPECT_EQ(error, EINVAL);
            EXPECT_EQ(contents(), "# kept\n");
            continue;
        }
        ASSERT_EQ(error, 0);
        EXPECT_NE(contents().find(c.line), std::string::npos) << contents();
        read();
        EXPECT_EQ(got.bad_lines, 0) << err;
        EXPECT_STREQ(got.values.serial, c.serial);
        EXPECT_STREQ(got.values.printer, c.printer);
        EXPECT_STREQ(got.values.folder, c.folder);
    }

    // A relative path is saved as an absolute one; "~/", "cups" and "cups:NAME" stay.
    char here[host_path_size];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    settings_values values = {};
    std::snprintf(values.serial, sizeof values.serial, "scope");
    std::snprintf(values.printer, sizeof values.printer, "./prints/out.prn");
    std::snprintf(values.folder, sizeof values.folder, "~/bench");
    EXPECT_EQ(save_settings_file(path.c_str(), &values, stderr), 0);
    std::snprintf(values.printer, sizeof values.printer, "cups:office");
    std::snprintf(values.folder, sizeof values.folder, ".");
    values.serial[0] = 0;
    EXPECT_EQ(save_settings_file(path.c_str(), &values, stderr), 0);
    ASSERT_EQ(chdir(here), 0);
    char real[host_path_size];
    ASSERT_NE(realpath(folder.c_str(), real), nullptr);
    EXPECT_EQ(contents(), "# kept\nserial = " + std::string(real) +
                              "/scope\nprinter = cups:office\nfolder = " + real + "\n");
}

// A save changes only its keys' lines: every other byte stays, NUL bytes among them, and
// however many lines a key has, its value is the one in force afterwards.
TEST_F(settings_test, a_save_keeps_every_byte_of_other_lines_and_any_number_of_key_lines) {
    const std::string kept = std::string("# a\0b\nco\0lour = red\n", 20);
    std::string old = kept;
    for (int i = 0; i < 300; i++) {
        old += "serial = /dev/ttyS" + std::to_string(i) + "\n";
    }
    old += "# end";
    {
        std::ofstream out(path, std::ios::binary);
        out << old;
    }
    settings_values values = {};
    std::snprintf(values.serial, sizeof values.serial, "/dev/ttyUSB0");
    ASSERT_EQ(save_settings_file(path.c_str(), &values, stderr), 0);
    EXPECT_EQ(contents(), kept + "serial = /dev/ttyUSB0\n# end\n");
    read();
    EXPECT_STREQ(got.values.serial, "/dev/ttyUSB0");

    // 300 lines read: the last one holds.
    write(old.substr(kept.size()));
    read();
    EXPECT_STREQ(got.values.serial, "/dev/ttyS299");
}

// A settings file kept elsewhere and linked into place is written through the link.
TEST_F(settings_test, a_linked_settings_file_is_written_through_to_its_target) {
    ASSERT_EQ(mkdir((folder + "/dotfiles").c_str(), 0755), 0);
    ASSERT_EQ(symlink("dotfiles/dsoview.conf", path.c_str()), 0);  // not there yet
    settings_values values = {};
    std::snprintf(values.serial, sizeof values.serial, "/dev/ttyUSB0");
    ASSERT_EQ(save_settings_file(path.c_str(), &values, stderr), 0);
    std::snprintf(values.printer, sizeof values.printer, "cups");
    ASSERT_EQ(save_settings_file(path.c_str(), &values, stderr), 0);
    struct stat st = {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(contents(), "serial = /dev/ttyUSB0\nprinter = cups\n");
}

TEST(settings_path, follows_xdg_config_home_and_else_the_home_folder) {
    char path[host_path_size];
    setenv("HOME", "/home/bench", 1);
    setenv("XDG_CONFIG_HOME", "/etc/xdg-bench", 1);
    settings_file_path(path);
    EXPECT_STREQ(path, "/etc/xdg-bench/dsoview/dsoview.conf");
    setenv("XDG_CONFIG_HOME", "", 1);
    settings_file_path(path);
    EXPECT_STREQ(path, "/home/bench/.config/dsoview/dsoview.conf");
    unsetenv("XDG_CONFIG_HOME");
    settings_file_path(path);
    EXPECT_STREQ(path, "/home/bench/.config/dsoview/dsoview.conf");

    // Neither set: no folder at all, not "/.config"; a save says why, a read finds nothing.
    unsetenv("HOME");
    settings_file_path(path);
    EXPECT_STREQ(path, "");
    settings_values values = {};
    std::snprintf(values.serial, sizeof values.serial, "/dev/ttyUSB0");
    std::FILE *sink = std::tmpfile();
    EXPECT_NE(save_settings_file(path, &values, sink), 0);
    std::rewind(sink);
    char said[256] = {};
    EXPECT_GT(std::fread(said, 1, sizeof said - 1, sink), 0u);
    std::fclose(sink);
    EXPECT_STREQ(said, "dsoview: cannot find the settings folder: HOME is not set\n");
    settings_file none;
    read_settings_file(path, &none, stderr);
    EXPECT_EQ(none.bad_lines, 0);
    setenv("HOME", "/home/bench", 1);

    char shown[host_path_size];
    shown_path("/home/bench/.config/dsoview/dsoview.conf", shown);
    EXPECT_STREQ(shown, "~/.config/dsoview/dsoview.conf");
    shown_path("/home/benchmark/x", shown);
    EXPECT_STREQ(shown, "/home/benchmark/x");
}
