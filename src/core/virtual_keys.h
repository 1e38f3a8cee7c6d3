#pragma once
#include <cstdint>

// The Windows virtual-key codes the game reads: the key snapshot is indexed by them on
// every platform, and the terminal backend translates its keys into them.
constexpr uint8_t kVkLButton = 1;
constexpr uint8_t kVkBack = 8;
constexpr uint8_t kVkTab = 9;
constexpr uint8_t kVkReturn = 13;
constexpr uint8_t kVkShift = 16;
constexpr uint8_t kVkControl = 17;
constexpr uint8_t kVkMenu = 18;  // Alt
constexpr uint8_t kVkEscape = 27;
constexpr uint8_t kVkSpace = 32;
constexpr uint8_t kVkLeft = 37;
constexpr uint8_t kVkUp = 38;
constexpr uint8_t kVkRight = 39;
constexpr uint8_t kVkDown = 40;
constexpr uint8_t kVkA = 'A';
constexpr uint8_t kVkD = 'D';
constexpr uint8_t kVkM = 'M';
constexpr uint8_t kVkR = 'R';
constexpr uint8_t kVkS = 'S';
constexpr uint8_t kVkW = 'W';
constexpr uint8_t kVkLWin = 91;
constexpr uint8_t kVkRWin = 92;
constexpr uint8_t kVkF11 = 122;
