// files_fixture.h - what the tests of the file keys share: curves fetched from the simulated
// instrument, a copy of the state a key must leave alone, a scratch folder on the disk.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "store/store.h"

// Fetches the simulated instrument's curve for each bank whose bit is set in which (bit 0
// chanel_1 ... bit 5 ref_4) through the source menu, as F6 and the source key would.
void fetch_banks(int which);
constexpr int all_six = 0x3F;

// The instrument's reply to a curve query ("CURV? CH1;"), as it comes down the line.
std::string instrument_reply(const char *query);

// Everything a refused or cancelled key must leave alone.
struct kept_state {
    waveform bank[bank_count];
    char comment[comment_length_max + 1];
    unsigned char screen[screen_height][screen_width];
};

// Keeps the banks, the comment and the framebuffer as they are now.
void keep_state(kept_state *destin);

// The first text row (1..43) between first and last where the screen differs from
// kept, or 0 when it does not.
int first_changed_row(const kept_state &kept, int first = 1, int last = text_grid_rows);

// True when every bank is byte for byte what kept holds.
bool banks_as_kept(const kept_state &kept);

// The bytes of a file of the memory folder, "" when there is none.
std::string memory_text(const char *name);

// The bytes of a file on the disk, "" when there is none.
std::string disk_text(const char *path);

// A fresh folder under TMPDIR (or /tmp) made the current one, with the host's files in the
// files table; on teardown the folder and what is in it go, and the old folder is current
// again.
struct disk_folder {
    std::string path;
    std::string previous;
    bool make(void);
    void remove(void);
    // Names in the folder, sorted, joined by spaces.
    std::string listing(void) const;
};

// A test on the disk: a fresh start-up, in a disk_folder of its own.
class on_disk : public ::testing::Test {
protected:
    disk_folder folder;
    void SetUp() override;
    void TearDown() override;
};

// Mounts a tmpfs with options (e.g. "size=64k", "ro") on dir, in a mount namespace of this
// process's own, so nothing outside sees it. False when the host does not let the test do
// so (no root and no user namespaces): the caller skips.
bool mount_private_tmpfs(const char *dir, const char *options, unsigned long flags);

// Unmounts what mount_private_tmpfs put on dir.
void unmount_private(const char *dir);

// Fills the file system of dir with a file "filler" of zeros, then frees pages of 4096
// bytes of it again, so that exactly that much room is left.
void fill_leaving_pages(const std::string &dir, int pages);

// The output of a command, or "" when it could not be run.
std::string output_of(const std::string &command);

// Switches to a German locale, whose printf writes "1,5", made with localedef into dir when
// none is installed; false when there is no way.
bool use_german_locale(const std::string &dir);
