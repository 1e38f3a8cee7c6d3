#pragma once
#include <cstdint>

#include "core/game.h"
#include "core/virtual_keys.h"

// The per-frame game update: sub-steps of at most 0.04 s out of at most 0.25 s of real
// time, each reading the input anew and dispatching it to the menu screens, the shop or
// play. Main thread only.

constexpr float kMaxUpdateTime = 0.25f;
constexpr float kMaxSubStep = 0.04f;
constexpr uint32_t kInputRecordBatch = 128;

// The six keys with a bit each in a sub-step's pressed sets.
enum BoundKeyBit : uint32_t {
    kBoundW = 1u << 0,
    kBoundS = 1u << 1,
    kBoundA = 1u << 2,
    kBoundD = 1u << 3,
    kBoundSpace = 1u << 4,
    kBoundEsc = 1u << 5,
};

struct BoundKey {
    uint32_t bit;
    uint8_t code;  // virtual-key code
};
constexpr BoundKey kBoundKeys[6] = {
    {kBoundW, kVkW}, {kBoundS, kVkS}, {kBoundA, kVkA}, {kBoundD, kVkD}, {kBoundSpace, kVkSpace}, {kBoundEsc, kVkEscape},
};

// Keys that stand in for bound keys in the menus, the settings, the confirmations and
// the shop: Up and Down for W and S, Left and Right for A and D, Enter for Space. In play
// they do nothing here (the arrows turn the view through the platform's mouse look).
constexpr BoundKey kBoundKeyAliases[5] = {
    {kBoundW, kVkUp}, {kBoundS, kVkDown}, {kBoundA, kVkLeft}, {kBoundD, kVkRight}, {kBoundSpace, kVkReturn},
};

// Advances the game by elapsed_seconds of real time (negative or NaN counts as none), and
// raises the sounds of what the frame did (frame_sounds.h).
void game_update(Game& game, float elapsed_seconds);
