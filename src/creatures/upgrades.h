#pragma once
#include <cstdint>

#include "core/records.h"

// The four shop upgrades, indexed as in RunState::upgrade_levels: damage, attack speed,
// crit chance, crit damage.
constexpr uint32_t kMaxUpgradeLevel = 20;
// What one level adds to each upgrade's value; the shop shows the next level with it.
constexpr uint32_t kUpgradeValueStep[kUpgradeCount] = {1, 10, 3, 50};

// The upgrade's effect at its current level (hit points or percent); 0 for index >= 4.
uint32_t upgrade_value(const RunState& run, int index);

// The price of the upgrade's next level; 0 for index >= 4 or at level 20 and above.
uint32_t upgrade_price(const RunState& run, int index);
