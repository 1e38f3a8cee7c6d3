#include <gtest/gtest.h>

#include "creatures/creature_table.h"

namespace {

TEST(CreatureTable, MaxHitPointsByLevel) {
    const struct {
        uint8_t level;
        uint32_t hp;
    } cases[] = {{1, 10}, {2, 11}, {33, 74}, {100, 415}, {101, 422}, {102, 2000}, {0, 10}, {103, 10}, {255, 10}};
    for (const auto& c : cases) EXPECT_EQ(creature_max_hp(c.level), c.hp) << "level " << int(c.level);
}

}  // namespace
