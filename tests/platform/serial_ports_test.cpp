// The serial ports of the machine as --list-ports shows them, who may open them, and the
// folder files go into.

#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/settings.h"
#include "test_support.h"

// Runs check as the user nobody (the tests run as root, who may open anything) and gives
// what it wrote, or skips the test where there is no root to turn into nobody.
static std::string as_nobody(std::string (*check)(const char *), const char *arg) {
    // out[0] is the end the parent reads and out[1] the end the child writes. The child's user
    // change cannot be undone, so it happens in a forked process and the test itself stays root.
    int out[2];
    if (pipe(out) != 0) {
        return "no pipe";
    }
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        // The order matters: once setuid has given root away, the process may no longer change its
        // groups. Supplementary groups go first, or a group kept from root could still open the
        // device.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        std::string said = check(arg);
        // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
        // the parent, so the child prints no second test report. A short write gives status 3 and
        // not a cut answer.
        _exit(write(out[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 3);
    }
    // The parent's copy of the write end must go before the loop below, or read would wait for
    // ever for an end of file that cannot come.
    close(out[1]);
    std::string said;
    char block[512];
    // Read to the end before waitpid: a child with more to say than the pipe holds would block in
    // write while the parent waited for it to exit.
    for (ssize_t n; (n = read(out[0], block, sizeof block)) > 0;) {
        said.append(block, size_t(n));
    }
    close(out[0]);
    int status = -1;
    waitpid(child, &status, 0);
    // A child that was killed or gave a status other than 0 yields a text that matches none of the
    // expected answers, so the caller's comparison fails.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "child failed";
}

// Packs three results into one string that fits through the pipe: the answer, the group and, after
// the bar, the notice, as in "0 dialout|Cannot open ...". EACCES is passed whatever the answer
// was, so a device that may be opened gets a notice too.
static std::string access_of(const char *device) {
    char group[group_name_size] = {};
    int may = may_open_device(device, group);
    long_notice n;
    word_serial_failure(device, EACCES, &n);
    return std::to_string(may) + " " + group + "|" + n.text;
}

// A lister for a machine without ports: it leaves the array untouched and gives the count 0.
static int no_ports(serial_port_entry[serial_port_max]) {
    return 0;
}

TEST(serial_ports, the_machines_ports_are_listed_and_a_pseudo_terminal_is_not) {
    int master = -1, slave = -1;
    char pty[256] = {};
    ASSERT_EQ(openpty(&master, &slave, pty, nullptr, nullptr), 0);
    static serial_port_entry ports[serial_port_max];
    int count = list_serial_ports(ports);
    bool ttys = false;
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(ports[i].device);
        struct stat st = {};
        ASSERT_EQ(stat(ports[i].device, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_STRNE(ports[i].device, pty);
        // rfind with position 0 can match at the very start alone, so this asks whether the name
        // begins with the prefix. It covers other pseudo-terminals open on the machine, not just
        // this test's own.
        EXPECT_EQ(std::string(ports[i].device).rfind("/dev/pts/", 0), std::string::npos);
        ttys = ttys || std::string(ports[i].device).rfind("/dev/ttyS", 0) == 0;
        // may_open has to be exactly 0 or 1, since it is compared with a bool. R_OK | W_OK asks
        // for both directions at once.
        EXPECT_EQ(ports[i].may_open, access(ports[i].device, R_OK | W_OK) == 0);
    }
    // A machine with a UART the kernel knows lists it.
    std::ifstream type("/sys/class/tty/ttyS0/type");
    int uart = 0;
    // Type 0 is the kernel's mark for a ttyS entry with no UART behind it. Where the file is
    // missing the extraction fails, and nothing is asked of the list.
    if (type >> uart && uart != 0) {
        EXPECT_TRUE(ttys);
    }

    // As --list-ports prints them: each line begins with its port's name.
    std::FILE *out = std::tmpfile();
    print_serial_ports(out);
    std::rewind(out);
    char line[8192];
    int lines = 0;
    while (std::fgets(line, sizeof line, out) != nullptr) {
        lines++;
        // With no ports the one line printed is a sentence, not a path, so these checks do not
        // apply to it.
        if (count > 0) {
            EXPECT_EQ(line[0], '/') << line;
            EXPECT_EQ(std::string(line).find(pty), std::string::npos);
        }
    }
    std::fclose(out);
    // An empty list still prints one line, hence 1 and not 0.
    EXPECT_EQ(lines, count > 0 ? count : 1);
    close(slave);
    close(master);
}

TEST(serial_ports, the_list_says_by_id_device_description_and_access) {
    // Static because the member function of the local struct below reads it, and a local class
    // cannot use its function's automatic variables.
    static serial_port_entry given[3];
    given[0] = {};
    std::snprintf(given[0].by_id, sizeof given[0].by_id, "/dev/serial/by-id/usb-FTDI_A1-port0");
    std::snprintf(given[0].device, sizeof given[0].device, "/dev/ttyUSB0");
    std::snprintf(given[0].description, sizeof given[0].description, "FTDI FT232R USB UART");
    given[0].may_open = 1;
    given[1] = {};
    std::snprintf(given[1].device, sizeof given[1].device, "/dev/ttyS0");
    std::snprintf(given[1].description, sizeof given[1].description, "ttyS0");
    std::snprintf(given[1].group, sizeof given[1].group, "dialout");
    // by_id, description and group stay empty here, and the printed line leaves those parts out:
    // "/dev/ttyS1  no access".
    given[2] = {};
    std::snprintf(given[2].device, sizeof given[2].device, "/dev/ttyS1");
    struct lister {
        static int three(serial_port_entry ports[serial_port_max]) {
            for (int i = 0; i < 3; i++) {
                ports[i] = given[i];
            }
            return 3;
        }
    };
    struct printed {
        int (*lister)(serial_port_entry[serial_port_max]);
        const char *text;
    };
    const printed cases[] = {
        {lister::three,
         "/dev/serial/by-id/usb-FTDI_A1-port0  (/dev/ttyUSB0)  FTDI FT232R USB UART  you may "
         "open it\n"
         "/dev/ttyS0  ttyS0  no access: join group dialout\n"
         "/dev/ttyS1  no access\n"},
        {no_ports, "No serial ports found.\n"},
    };
    for (const printed &c : cases) {
        serial_port_lister = c.lister;
        std::FILE *out = std::tmpfile();
        print_serial_ports(out);
        std::rewind(out);
        char text[4096] = {};
        // fread gives at most 4095, so the terminating zero lands inside the array even when the
        // output fills it.
        text[std::fread(text, 1, sizeof text - 1, out)] = 0;
        std::fclose(out);
        EXPECT_STREQ(text, c.text);
    }
    // The lister is a global that later tests in this process share, so the real one is put back.
    serial_port_lister = list_serial_ports;
}

TEST(serial_ports, a_plain_user_is_told_the_group_that_may_open_a_device) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to make a device nobody may not open and to turn into nobody";
    }
    const group *dialout = getgrnam("dialout");
    // A machine without the group dialout fails here, before gr_gid is read through a null
    // pointer.
    ASSERT_NE(dialout, nullptr);
    int master = -1, slave = -1;
    char pty[256] = {};
    ASSERT_EQ(openpty(&master, &slave, pty, nullptr, nullptr), 0);
    // With root as owner and dialout as group, the user nobody falls under the last digit of the
    // mode, which the cases below vary.
    ASSERT_EQ(chown(pty, 0, dialout->gr_gid), 0);
    serial_port_lister = no_ports;
    struct access_case {
        mode_t mode;
        const char *said;
    };
    const std::string device = pty;
    // PTY stands for the device's name, known only at run time. In 0660 the group digit 6 lets
    // members in, so the group is named; in 0600 it is 0, so the group stays empty and the owner
    // is named.
    const access_case cases[] = {
        {0660, "0 dialout|Cannot open PTY: permission denied (join group dialout)"},
        {0600, "0 |Cannot open PTY: permission denied (only its owner may open it)"},
        {0666, "1 |"},
    };
    for (const access_case &c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(chmod(pty, c.mode), 0);
        // A fresh child for each mode: the parent stays root and can chmod again for the next
        // case.
        std::string said = as_nobody(access_of, pty);
        std::string expected = c.said;
        size_t at = expected.find("PTY");
        if (at != std::string::npos) {
            expected.replace(at, 3, device);
        } else {
            // Only the 0666 case has no PTY in it. Its text grows from "1 |" to the bar followed
            // by the owner-only notice, since access_of words a refusal even here.
            expected +=
                "Cannot open " + device + ": permission denied (only its owner may open it)";
        }
        EXPECT_EQ(said, expected);
    }
    serial_port_lister = list_serial_ports;
    close(slave);
    close(master);
}

// ---------------------------------------------------------------- the folder files go into

class save_folder : public ::testing::Test {
protected:
    void SetUp() override {
        top = make_scratch_folder("folder");
        ASSERT_FALSE(top.empty());
        home = top + "/home/bench";
        ASSERT_EQ(std::system(("mkdir -p '" + home + "/plain' '" + top + "/config'").c_str()), 0);
        ASSERT_NE(getcwd(cwd_before, sizeof cwd_before), nullptr);
        // HOME and XDG_CONFIG_HOME both point into the scratch folder, so the user's real folders
        // and user-dirs.dirs have no say in the results.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (top + "/config").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        folder_setting[0] = 0;
    }
    void TearDown() override {
        // Step out of the scratch folder before it is removed, as the tests leave the process
        // inside it.
        ASSERT_EQ(chdir(cwd_before), 0);
        folder_setting[0] = 0;
        ASSERT_EQ(std::system(("chmod -R u+w '" + top + "'; rm -rf '" + top + "'").c_str()), 0);
    }
    std::string top, home;
    char cwd_before[4096] = {};
};

TEST_F(save_folder, the_current_folder_unless_it_is_the_root_or_home_then_the_documents) {
    struct folder_case {
        const char *name;
        std::string here;         // the current folder
        const char *documents;    // $XDG_DOCUMENTS_DIR, null: unset
        const char *user_dirs;    // the user-dirs.dirs file, null: none
        const char *setting;      // --folder or the settings file, "" none
        std::string path, shown;  // what the rule gives
    };
    // This folder is not created: resolving works on names and does not need it to exist.
    const std::string docs = top + "/docs";
    // An empty path and shown mean that files go into the current folder. Otherwise both end in a
    // slash, and shown has ~ in place of the home folder.
    const folder_case cases[] = {
        {"a plain folder", home + "/plain", nullptr, nullptr, "", "", ""},
        {"the root", "/", docs.c_str(), nullptr, "", docs + "/dsoview/", docs + "/dsoview/"},
        {"home, documents given", home, docs.c_str(), nullptr, "", docs + "/dsoview/",
         docs + "/dsoview/"},
        {"home, none given", home, nullptr, nullptr, "", home + "/Documents/dsoview/",
         "~/Documents/dsoview/"},
        {"home, user-dirs.dirs", home, nullptr,
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
         "", home + "/Papers/dsoview/", "~/Papers/dsoview/"},
        {"home as /home/bench/", home + "/", nullptr, nullptr, "", home + "/Documents/dsoview/",
         "~/Documents/dsoview/"},
        {"--folder under ~", "/", nullptr, nullptr, "~/bench/", home + "/bench/", "~/bench/"},
        {"--folder elsewhere", home + "/plain", nullptr, nullptr, "/tmp", "/tmp/", "/tmp/"},
        {"--folder that is the current one", home + "/plain", nullptr, nullptr, "~/plain", "", ""},
    };
    for (const folder_case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chdir(c.here.c_str()), 0);
        if (c.documents != nullptr) {
            setenv("XDG_DOCUMENTS_DIR", c.documents, 1);
        } else {
            unsetenv("XDG_DOCUMENTS_DIR");
        }
        std::string dirs = top + "/config/user-dirs.dirs";
        // Variable and file are set or removed in every round, because what one case leaves behind
        // would decide the next. The temporary stream closes at the end of its statement, so the
        // text is on disk before resolve_folder runs.
        if (c.user_dirs != nullptr) {
            std::ofstream(dirs) << c.user_dirs;
        } else {
            unlink(dirs.c_str());
        }
        char path[host_path_size], shown[host_path_size];
        resolve_folder(c.setting, path, shown);
        EXPECT_EQ(std::string(path), c.path);
        EXPECT_EQ(std::string(shown), c.shown);
    }
}

TEST_F(save_folder, is_made_when_first_needed_or_says_why_it_cannot_be) {
    ASSERT_EQ(chdir(home.c_str()), 0);
    char path[host_path_size], shown[host_path_size];
    std::string made = home + "/Documents/dsoview";
    EXPECT_NE(access(made.c_str(), F_OK), 0);  // resolving makes nothing
    resolve_folder("", path, shown);
    EXPECT_NE(access(made.c_str(), F_OK), 0);
    // Neither Documents nor dsoview exists yet, so this call has to make both levels.
    EXPECT_EQ(posix_folder(path, shown), 0);
    struct stat st = {};
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    std::ofstream(home + "/file") << "x";  // a file where a folder must be
    std::snprintf(folder_setting, sizeof folder_setting, "~/file/bench");
    EXPECT_EQ(posix_folder(path, shown), ENOTDIR);
    EXPECT_STREQ(shown, "~/file/bench");  // the notice names it

    if (getuid() != 0) {
        GTEST_SKIP() << "the unwritable folder is checked as nobody, which needs root";
    }
    std::snprintf(folder_setting, sizeof folder_setting, "%s/locked", top.c_str());
    ASSERT_EQ(mkdir((top + "/locked").c_str(), 0755), 0);
    // Others must be able to pass through top, so that the refusal comes from locked, which nobody
    // may enter but not write to.
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    // The child inherits folder_setting through the fork, so the check ignores its argument.
    // EACCES is 13 on Linux, giving "13 " and then the folder's name.
    std::string said = as_nobody(
        [](const char *) {
            char p[host_path_size], s[host_path_size];
            return std::to_string(posix_folder(p, s)) + " " + s;
        },
        "");
    EXPECT_EQ(said, std::to_string(EACCES) + " " + top + "/locked");
}
