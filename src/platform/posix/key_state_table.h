#pragma once
// Which keys count as held in a terminal, for the key poll. With the kitty protocol the
// terminal reports releases and the table is exact. Without it only presses arrive, one
// byte per tap and per auto-repeat, and the table guesses:
// - A byte that comes on its own is a tap: the key reads down for a few polls (a short
//   step or turn, about one auto-repeat interval's worth) and then up again.
// - Bytes that follow each other closer than a tap can are a held key's auto-repeat:
//   the key reads down until they stop for a few repeat intervals. The first repeat only
//   comes after the initial delay (about 0.5 s), so a held key takes one tap's step, a
//   short pause, and then walks or turns smoothly.
// Only the most recent key auto-repeats in such a terminal.
#include <cstdint>

constexpr int64_t kRepeatIntervalMaxMs = 120;  // bytes closer than this are auto-repeat
constexpr int64_t kRepeatGapMs = 150;          // repeats stopped for longer: let go
constexpr uint8_t kTapPolls = 3;               // polls a tap reads down: 3 sub-steps, ~0.1 s
constexpr int64_t kTapLongestMs = 250;         // a tap nobody polled still ends then

struct HeldKey {
    uint8_t down;
    uint8_t exact;           // a release will be reported, no time-out applies
    uint8_t repeating;       // its auto-repeat is arriving
    uint8_t tap_polls_left;  // a tap: polls it still reads down for
    uint8_t seen;            // last_seen_ms holds the time of a byte of this key
    uint8_t reserved[3];
    int64_t last_seen_ms;  // the latest press or repeat
};
static_assert(sizeof(HeldKey) == 16);

// The terminal's key state. Process lifetime (one per terminal backend, tests keep their
// own); written by the main thread as input is read and keys are polled.
struct KeyStateTable {
    HeldKey keys[256];
};

// A press or repeat. exact: the terminal will report the release.
void note_key_press(KeyStateTable& table, uint8_t key, int64_t now_ms, bool exact);
void note_key_repeat(KeyStateTable& table, uint8_t key, int64_t now_ms, bool exact);
void note_key_release(KeyStateTable& table, uint8_t key);
// Focus lost: a terminal reports nothing for keys held in another window.
void release_all_keys(KeyStateTable& table);
// The key poll of one update sub-step: whether the key counts as held now. Each poll of a
// tap uses up one of its polls; the poll after the last lets it go.
bool poll_key(KeyStateTable& table, uint8_t key, int64_t now_ms);
// The answer of the latest poll, kept up to date for time-outs, without using up a poll:
// for a second reader of the same key within one sub-step.
bool key_held(KeyStateTable& table, uint8_t key, int64_t now_ms);
