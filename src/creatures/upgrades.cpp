#include "creatures/upgrades.h"

namespace {

// Value at level 0; with the steps: 2 + n hit points, 100 + 10 n %, 5 + 3 n %, 200 + 50 n %.
constexpr uint32_t kBaseValue[kUpgradeCount] = {2, 100, 5, 200};
constexpr uint32_t kDamageBasePrice = 4;
constexpr uint32_t kOtherBasePrice = 6;

bool valid_index(int index) { return index >= 0 && index < kUpgradeCount; }

}  // namespace

uint32_t upgrade_value(const RunState& run, int index) {
    if (!valid_index(index)) return 0;
    return kBaseValue[index] + kUpgradeValueStep[index] * run.upgrade_levels[index];
}

uint32_t upgrade_price(const RunState& run, int index) {
    if (!valid_index(index)) return 0;
    const uint32_t level = run.upgrade_levels[index];
    if (level >= kMaxUpgradeLevel) return 0;
    uint32_t price = index == 0 ? kDamageBasePrice : kOtherBasePrice;
    for (uint32_t i = 0; i < level; ++i) price += (price + 1) / 2;  // grows by half, rounded up
    return price;
}
