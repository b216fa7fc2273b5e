/*
 * Helpers that put the program into a known state, copy that state and look for changes, and that
 * give tests a real disk to work on. Curves come from the simulator and enter the banks through
 * the same key and link path a user's fetch takes. A disk test makes its scratch folder in SetUp
 * and gives it back in TearDown. The mount helpers share one namespace per process, entered at the
 * first mount and kept until the process ends.
 */
#include "files_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "link/link.h"
#include "platform/memory/memory.h"
#include "platform/posix.h"
#include "sim/sim.h"
#include "test_support.h"

// Indexed by bank number, so the order must match banks and the bits of fetch_banks' argument.
static const char *const queries[bank_count] = {"CURV? CH1;",  "CURV? CH2;",  "CURV? REF1;",
                                                "CURV? REF2;", "CURV? REF3;", "CURV? REF4;"};

std::string instrument_reply(const char *query) {
    unsigned char out[sim_reply_max];
    int n = sim_reply(query, out, sizeof out);
    return std::string((const char *)out, size_t(n));
}

// The reply and the menu key are queued before talk_scope runs. With which = 5, bits 0 and 2 are
// set, so CH1 is fetched with key 0x3B and REF1 with 0x3D.
void fetch_banks(int which) {
    for (int i = 0; i < bank_count; i++) {
        if (which & (1 << i)) {
            std::string reply = instrument_reply(queries[i]);
            memory_serial_reply((const unsigned char *)reply.data(), int(reply.size()));
            type_keys({0, (unsigned char)(0x3B + i)});
            talk_scope();
        }
    }
}

void keep_state(kept_state *destin) {
    for (int i = 0; i < bank_count; i++) {
        destin->bank[i] = *banks[i];
    }
    std::memcpy(destin->comment, comment, sizeof comment);
    std::memcpy(destin->screen, framebuffer, sizeof framebuffer);
}

int first_changed_row(const kept_state &kept, int first, int last) {
    for (int row = first; row <= last; row++) {
        for (int y = (row - 1) * cell_size; y < row * cell_size; y++) {
            if (std::memcmp(kept.screen[y], framebuffer[y], sizeof framebuffer[y]) != 0) {
                return row;
            }
        }
    }
    return 0;
}

bool banks_as_kept(const kept_state &kept) {
    for (int i = 0; i < bank_count; i++) {
        if (std::memcmp(&kept.bank[i], banks[i], sizeof(waveform)) != 0) {
            return false;
        }
    }
    return true;
}

std::string memory_text(const char *name) {
    const memory_file *f = memory_file_named(name);
    return f ? std::string((const char *)f->bytes, size_t(f->size)) : std::string();
}

std::string disk_text(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // For a file that did not open, nothing is inserted and the result stays empty.
    s << in.rdbuf();
    return s.str();
}

bool disk_folder::make(void) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dsoview-files-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) == nullptr) {
        return false;
    }
    path = name.data();
    char here[4096];
    previous = getcwd(here, sizeof here) ? here : "/";
    use_posix_files();
    return chdir(path.c_str()) == 0;
}

// Safe to call after a failed make: an empty path means no folder was created, and a failed chdir
// leaves path set, so the folder still goes. Clearing path at the end makes a second call do
// nothing.
void disk_folder::remove(void) {
    if (path.empty()) {
        return;
    }
    // Step out first, so the process is not left standing in a deleted folder.
    if (chdir(previous.c_str()) != 0) {
        std::perror("chdir");
    }
    // The folder holds files only.
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                unlink((path + "/" + e->d_name).c_str());
            }
        }
        closedir(d);
    }
    rmdir(path.c_str());
    path.clear();
}

std::string disk_folder::listing(void) const {
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    // readdir promises no order; sorting lets tests compare against a fixed string.
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string &n : names) {
        all += (all.empty() ? "" : " ") + n;
    }
    return all;
}

// The text goes out in a single write, because the kernel accepts a uid or gid map only once and
// whole. Without O_CREAT, a missing path fails.
static bool write_text(const char *path, const std::string &text) {
    int fd = open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// A mount namespace of this process's own: as root a new one; otherwise a user namespace
// in which this user is root, and a mount namespace in it.
static bool private_mounts(void) {
    static int state = 0;  // 0 not tried, 1 in place, -1 not to be had
    if (state == 0) {
        // Set before trying, so a failure on any path is remembered and not tried again.
        state = -1;
        // Read before unshare: inside a new user namespace with no map yet, both ids would read as
        // the overflow id.
        uid_t uid = geteuid();
        gid_t gid = getegid();
        bool ok = uid == 0 && unshare(CLONE_NEWNS) == 0;
        if (!ok && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // An unprivileged process may write gid_map only after setgroups is denied. For uid
            // 1000 the map is "0 1000 1": id 0 inside is 1000 outside, for one id.
            ok = write_text("/proc/self/setgroups", "deny") &&
                 write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                 write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        // Mounts made here must not reach the namespace the test was started in.
        if (ok && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            state = 1;
        }
    }
    return state == 1;
}

bool mount_private_tmpfs(const char *dir, const char *options, unsigned long flags) {
    return private_mounts() && mount("tmpfs", dir, "tmpfs", flags, options) == 0;
}

void unmount_private(const char *dir) {
    // MNT_DETACH takes the mount out of the tree even while something still uses it.
    umount2(dir, MNT_DETACH);
}

void on_disk::SetUp() {
    reset_for_test();
    ASSERT_TRUE(folder.make());
}

void on_disk::TearDown() {
    folder.remove();
}

// Only standard output is collected, and the exit status is dropped.
std::string output_of(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) {
            out.append(chunk, n);
        }
        pclose(p);
    }
    return out;
}

bool use_german_locale(const std::string &dir) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        std::string made = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' 2>/dev/null";
        if (std::system(made.c_str()) != 0) {
            return false;
        }
        // Must be set before the second setlocale, which then searches dir; it stays set for the
        // rest of the process.
        setenv("LOCPATH", dir.c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            return false;
        }
    }
    // Checks the effect, not just the name: the locale counts only if printf really writes a
    // comma.
    char text[8];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return std::strcmp(text, "1,5") == 0;
}

void fill_leaving_pages(const std::string &dir, int pages) {
    std::string filler = dir + "/filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    static const char block[4096] = {};
    off_t filled = 0;
    // Writes until the file system refuses more; a short last write is counted too. If 65536 bytes
    // fit and pages is 2, the file is cut to 57344.
    for (ssize_t n; (n = write(fd, block, sizeof block)) > 0;) {
        filled += n;
    }
    ASSERT_EQ(ftruncate(fd, filled - off_t(pages) * 4096), 0);
    close(fd);
}
