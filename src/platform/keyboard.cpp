// keyboard.cpp - the queue of key bytes typed ahead, and the one read-key-byte operation.
//
// The host side turns each key into the PC's byte codes and queues them here;
// the key loops take them out one byte at a time.  The host queues a key only when
// it fits whole: a key that finds no room stays in the host's own queue of events
// until the key loops have read enough, so no key is lost however many are typed.

#include "platform/platform.h"

// Room for 128 two-byte keys typed while the program is busy.
static constexpr int key_queue_size = 256;
static unsigned char key_queue[key_queue_size];
static int key_head = 0;   // next byte to read
static int key_count = 0;  // bytes waiting
// Beside each byte: the character a refused_character_key stands for, 0 for any other byte.
static unsigned key_character[key_queue_size];

unsigned refused_character = 0;

// The places of the clicks whose bytes are queued, oldest first: at most one for every
// two bytes of the key queue.
static constexpr int click_queue_size = key_queue_size / 2;
static struct {
    bool taken;  // the host turns left clicks into clicks
    screen_point places[click_queue_size];
    int head;
    int count;
} clicks;

unsigned char read_key_byte(void) {
    while (key_count == 0) {
        host.present();
        host.wait_events(-1);
    }
    unsigned char byte = key_queue[key_head];
    if (key_character[key_head] != 0) {
        refused_character = key_character[key_head];
    }
    key_head = (key_head + 1) % key_queue_size;
    key_count--;
    return byte;
}

// DESIGN: Keys typed ahead wait in SDL's queue when the key queue is full
void queue_key(const unsigned char *bytes, int count, const unsigned *characters) {
    // Half a key would put the menus out of step: a key without room is never stored in part.
    if (count <= 0 || count > key_queue_room()) {
        return;
    }
    for (int i = 0; i < count; i++) {
        int at = (key_head + key_count) % key_queue_size;
        key_queue[at] = bytes[i];
        key_character[at] = characters != nullptr ? characters[i] : 0;
        key_count++;
    }
}

int take_key_byte(unsigned char code) {
    for (int i = 0; i < key_count;) {
        unsigned char byte = key_queue[(key_head + i) % key_queue_size];
        if (byte == 0x00 || byte == 0xE0) {
            i += 2;  // a two-byte key: its second byte is a scan code, not a key of its own
            continue;
        }
        if (byte != code) {
            i++;
            continue;
        }
        // The keys behind it move up one place, in their order.
        for (int j = i; j + 1 < key_count; j++) {
            int to = (key_head + j) % key_queue_size, from = (key_head + j + 1) % key_queue_size;
            key_queue[to] = key_queue[from];
            key_character[to] = key_character[from];
        }
        key_count--;
        return 1;
    }
    return 0;
}

int queued_key_bytes(void) {
    return key_count;
}

int next_key_byte(void) {
    return key_count > 0 ? key_queue[key_head] : -1;
}

int key_waiting(void) {
    return key_count > 0 ? 1 : 0;
}

// DESIGN: Keys typed ahead wait in SDL's queue when the key queue is full
int key_queue_room(void) {
    return key_queue_size - key_count;
}

void clear_key_queue(void) {
    key_head = 0;
    key_count = 0;
    clicks = {};
}

// ---------------------------------------------------------------- clicks

void take_clicks(bool on) {
    clicks.taken = on;
    if (!on) {
        clicks.head = 0;
        clicks.count = 0;
    }
}

bool clicks_taken(void) {
    return clicks.taken;
}

void queue_click(screen_point at) {
    const unsigned char bytes[2] = {click_prefix, click_code};
    if (key_queue_room() < 2 || clicks.count == click_queue_size) {
        return;
    }
    queue_key(bytes, 2);
    clicks.places[(clicks.head + clicks.count) % click_queue_size] = at;
    clicks.count++;
}

bool take_click(screen_point *at) {
    if (clicks.count == 0) {
        return false;
    }
    *at = clicks.places[clicks.head];
    clicks.head = (clicks.head + 1) % click_queue_size;
    clicks.count--;
    return true;
}
