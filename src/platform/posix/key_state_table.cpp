/*
 * Turns timed key reports into a held-or-not answer for each key. Presses and repeats stamp an
 * entry; polls read it and clear it lazily once its time-out or tap budget runs out, so no timer
 * is needed. Entries marked exact skip both limits.
 */
#include "platform/posix/key_state_table.h"

namespace {

// Keeps seen and last_seen_ms, so a byte 100 ms after a tap whose polls ran out still counts as a
// repeat.
void let_go(HeldKey& held) {
    held.down = 0;
    held.exact = 0;
    held.repeating = 0;
    held.tap_polls_left = 0;
}

}  // namespace

void note_key_press(KeyStateTable& table, uint8_t key, int64_t now_ms, bool exact) {
    HeldKey& held = table.keys[key];
    bool follows_closely = held.seen && now_ms - held.last_seen_ms < kRepeatIntervalMaxMs;
    if (!exact && follows_closely) {
        note_key_repeat(table, key, now_ms, exact);
        return;
    }
    held.down = 1;
    held.exact = exact ? 1 : 0;
    held.repeating = 0;
    held.tap_polls_left = exact ? 0 : kTapPolls;
    held.seen = 1;
    held.last_seen_ms = now_ms;
}

void note_key_repeat(KeyStateTable& table, uint8_t key, int64_t now_ms, bool exact) {
    HeldKey& held = table.keys[key];
    held.down = 1;
    held.exact = exact ? 1 : 0;
    held.repeating = 1;
    held.tap_polls_left = 0;
    held.seen = 1;
    held.last_seen_ms = now_ms;
}

void note_key_release(KeyStateTable& table, uint8_t key) { table.keys[key] = {}; }

void release_all_keys(KeyStateTable& table) { table = {}; }

bool key_held(KeyStateTable& table, uint8_t key, int64_t now_ms) {
    HeldKey& held = table.keys[key];
    if (!held.down) return false;
    if (held.exact) return true;
    int64_t longest = held.repeating ? kRepeatGapMs : kTapLongestMs;
    // A tap last seen at 1000 still reads down at 1250 and ends at 1251.
    if (now_ms - held.last_seen_ms > longest) {
        let_go(held);
        return false;
    }
    return true;
}

bool poll_key(KeyStateTable& table, uint8_t key, int64_t now_ms) {
    if (!key_held(table, key, now_ms)) return false;
    HeldKey& held = table.keys[key];
    if (held.exact || held.repeating) return true;
    if (held.tap_polls_left == 0) {
        let_go(held);
        return false;
    }
    --held.tap_polls_left;
    return true;
}
