#include "platform/posix/key_state_table.h"

void note_key_press(KeyStateTable& table, uint8_t key, int64_t now_ms, bool exact) {
    HeldKey& held = table.keys[key];
    if (held.down && !exact) {
        // Without release events a second press of a held key is its auto-repeat.
        note_key_repeat(table, key, now_ms, exact);
        return;
    }
    held.down = 1;
    held.exact = exact ? 1 : 0;
    held.repeat_seen = 0;
    held.last_seen_ms = now_ms;
}

void note_key_repeat(KeyStateTable& table, uint8_t key, int64_t now_ms, bool exact) {
    HeldKey& held = table.keys[key];
    held.down = 1;
    held.exact = exact ? 1 : 0;
    held.repeat_seen = 1;
    held.last_seen_ms = now_ms;
}

void note_key_release(KeyStateTable& table, uint8_t key) { table.keys[key] = {}; }

void release_all_keys(KeyStateTable& table) { table = {}; }

bool key_held(KeyStateTable& table, uint8_t key, int64_t now_ms) {
    HeldKey& held = table.keys[key];
    if (!held.down) return false;
    if (held.exact) return true;
    int64_t allowed_gap = held.repeat_seen ? kRepeatGapMs : kFirstRepeatWaitMs;
    if (now_ms - held.last_seen_ms > allowed_gap) {
        held = {};
        return false;
    }
    return true;
}
