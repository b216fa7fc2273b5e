// The queue of keys typed ahead: bytes come out in order, a key is kept whole, and a wait
// for a key shows the screen first.

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory/memory.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using bytes = std::vector<unsigned char>;

TEST(key_queue, keys_are_read_in_order_and_kept_whole) {
    reset_for_test();
    const unsigned char f1[] = {0x00, 0x3B}, q[] = {'q'}, up[] = {0xE0, 0x48};
    queue_key(f1, 2);
    queue_key(q, 1);
    queue_key(up, 2);
    EXPECT_EQ(queued_key_bytes(), 5);
    bytes got;
    while (queued_key_bytes() > 0) {
        got.push_back(read_key_byte());
    }
    EXPECT_EQ(got, (bytes{0x00, 0x3B, 'q', 0xE0, 0x48}));

    // Filled to one byte short of full: a two-byte key is dropped whole, a one-byte key fits.
    while (queued_key_bytes() < 255) {
        queue_key(q, 1);
    }
    EXPECT_EQ(key_queue_room(), 1);
    queue_key(f1, 2);
    EXPECT_EQ(queued_key_bytes(), 255);
    queue_key(q, 1);
    EXPECT_EQ(queued_key_bytes(), 256);
    EXPECT_EQ(key_queue_room(), 0);
    while (queued_key_bytes() > 0) {
        ASSERT_EQ(read_key_byte(), 'q');
    }
}

// Esc taken out from among the keys typed ahead (a print cancelled): the first lone 0x1B
// goes, a scan code 0x1B after a prefix is no Esc, and the rest keep their order, across
// the queue's wrap too.
TEST(key_queue, a_key_is_taken_out_from_among_the_others) {
    reset_for_test();
    const unsigned char alt_bracket[] = {0x00, 0x1B}, esc[] = {0x1B}, q[] = {'q'};
    for (int i = 0; i < 250; i++) {  // the head moves near the queue's end
        queue_key(q, 1);
        read_key_byte();
    }
    queue_key(alt_bracket, 2);
    queue_key(q, 1);
    queue_key(esc, 1);
    queue_key(q, 1);
    queue_key(esc, 1);
    EXPECT_EQ(take_key_byte(0x1B), 1);
    bytes got;
    while (queued_key_bytes() > 0) {
        got.push_back(read_key_byte());
    }
    EXPECT_EQ(got, (bytes{0x00, 0x1B, 'q', 'q', 0x1B}));
    queue_key(alt_bracket, 2);
    EXPECT_EQ(take_key_byte(0x1B), 0);
    EXPECT_EQ(queued_key_bytes(), 2);
}

TEST(key_queue, a_wait_for_a_key_presents_the_screen_first) {
    reset_for_test();
    static int presents;
    presents = 0;
    host.present = [] { presents++; };
    const unsigned char q[] = {'q'};
    queue_key(q, 1);
    EXPECT_EQ(read_key_byte(), 'q');
    EXPECT_EQ(presents, 0);  // a key was waiting: no wait, nothing to show yet
    EXPECT_EQ(run_to_end([] { read_key_byte(); }), keys_exhausted_status);
    EXPECT_EQ(presents, 1);
}

}  // namespace
