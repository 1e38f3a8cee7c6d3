#pragma once
// Which keys count as held in a terminal, for the key poll. With the kitty protocol the
// terminal reports releases and the table is exact. Without it a key is held from its
// press until its auto-repeat stops arriving: the first repeat comes after the initial
// delay (about 550 ms), later ones every few tens of milliseconds, so the allowed gap
// shrinks once a repeat has been seen. Only the most recent key auto-repeats.
#include <cstdint>

constexpr int64_t kFirstRepeatWaitMs = 600;  // the initial repeat delay plus slack
constexpr int64_t kRepeatGapMs = 150;        // a few repeat intervals

struct HeldKey {
    uint8_t down;
    uint8_t exact;         // a release will be reported, no time-out applies
    uint8_t repeat_seen;   // the auto-repeat has started for this press
    uint8_t reserved;
    int64_t last_seen_ms;  // the press or the latest repeat
};

// The terminal's key state. Process lifetime (one per terminal backend, tests keep their
// own); written by the main thread as input is read.
struct KeyStateTable {
    HeldKey keys[256];
};

// A press or repeat. exact: the terminal will report the release.
void note_key_press(KeyStateTable& table, uint8_t key, int64_t now_ms, bool exact);
void note_key_repeat(KeyStateTable& table, uint8_t key, int64_t now_ms, bool exact);
void note_key_release(KeyStateTable& table, uint8_t key);
// Focus lost: a terminal reports nothing for keys held in another window.
void release_all_keys(KeyStateTable& table);
// Whether the key counts as held now; a plain key whose repeats stopped is let go here.
bool key_held(KeyStateTable& table, uint8_t key, int64_t now_ms);
