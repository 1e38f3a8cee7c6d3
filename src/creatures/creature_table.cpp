/*
 * Fills the run's fixed creature slots, twelve for ordinary creatures and the last for the boss.
 * An ordinary spawn tries random points around the player, filters them by body space, spacing and
 * sight, and takes its level from the position. Both kinds of spawn end in place_creature, which
 * resets the slot and advances the run's random state.
 */
#include "creatures/creature_table.h"

#include "core/scalar_math.h"
#include "creatures/pose.h"
#include "world/random.h"

namespace {

constexpr float kTwoPi = 6.283185f;
constexpr float kHalfTurn = 3.14159298f;
constexpr uint8_t kMaxOrdinaryLevel = 101;

// The first free ordinary slot, or -1.
int free_ordinary_slot(const RunState& run) {
    for (int slot = 0; slot < kOrdinaryCreatureSlots; ++slot) {
        if (run.creatures[slot].active == 0) return slot;
    }
    return -1;
}

bool crowded(const RunState& run, float x, float z) {
    for (const Creature& other : run.creatures) {
        // Exactly 3.5 units apart is still allowed.
        if (other.active != 0 && distance_sq(other.pos.x, other.pos.z, x, z) < kSpawnSpacingSq) return true;
    }
    return false;
}

}  // namespace

uint8_t creature_level_at(const RunState& run, float x, float z) {
    float e = distance_from_start(x, z);
    const Creature& boss = run.creatures[kBossSlot];
    if (e > kMaxLevelDistance) {
        e = kMaxLevelDistance;
    } else if (boss.active != 0 && distance_sq(boss.pos.x, boss.pos.z, x, z) <= kBossNeighbourhoodSq) {
        e = kMaxLevelDistance;
    }
    if (!(e >= 0.0f)) e = 0.0f;  // a NaN position counts as the start point
    // At 255 units, 25.5 truncates to 25 and gives level 26.
    int level = static_cast<int>(e * 0.1f) + 1;
    return static_cast<uint8_t>(level > kMaxOrdinaryLevel ? kMaxOrdinaryLevel : level);
}

bool spawn_point_allowed(const RunState& run, const WorldView& world, const Player& player, float x, float z,
                         float floor_level) {
    return spot_free(world, x, z, 1.0f) && !crowded(run, x, z) && hidden_from_player(world, player, x, z, floor_level);
}

uint32_t creature_max_hp(uint8_t level) {
    if (level == kBossLevel) return kBossMaxHp;
    if (level < 1 || level > kMaxOrdinaryLevel) return 10;
    uint32_t n = level;
    // Integer division keeps the bonus at 0 through level 6; level 101 gets 110 + 312 = 422.
    return n + 9 + (n - 1) * (n - 1) / 32;
}

void place_creature(RunState& run, int slot, float x, float z, float y, float yaw, uint8_t level) {
    if (slot < 0 || slot >= kCreatureSlots) return;
    Creature& creature = run.creatures[slot];
    creature.pos = {x, y, z};
    creature.yaw = yaw;
    // The order of the two draws matters: swapping them changes what a given random state
    // produces.
    creature.walk_phase = random_unit(run) * kTwoPi;
    creature.wander_timer = random_unit(run) * 2.0f + 1.0f;
    creature.hit_flash = 0.0f;
    creature.attack_timer = 0.0f;
    creature.limb_mask = kWholeLimbMask;
    creature.active = 1;
    creature.level = level;
    creature.hp = static_cast<uint16_t>(creature_max_hp(level));
}

bool try_spawn_creature(RunState& run, const WorldView& world, const Player& player, float floor_level) {
    // Looking for a slot first means a full table uses up no random numbers.
    int slot = free_ordinary_slot(run);
    if (slot < 0) return false;
    for (int attempt = 0; attempt < kSpawnAttempts; ++attempt) {
        float a = random_unit(run) * kTwoPi;
        float r = random_unit(run) * kSpawnDistanceRange + kSpawnMinDistance;
        float x = player.pos.x + fast_sin(a) * r;
        float z = player.pos.z + fast_cos(a) * r;
        if (!spawn_point_allowed(run, world, player, x, z, floor_level)) continue;
        // The offset points along angle a, so adding half a turn makes the creature face the
        // player.
        place_creature(run, slot, x, z, floor_level, a + kHalfTurn, creature_level_at(run, x, z));
        return true;
    }
    return false;
}

void try_spawn_boss(RunState& run, const WorldView& world, const Player& player, float floor_level) {
    // Tests level, not active, so an inactive boss that keeps its level is not placed again.
    if (run.creatures[kBossSlot].level != 0) return;
    float px = player.pos.x;
    float pz = player.pos.z;
    float d = distance_from_start(px, pz);
    if (!(d >= kMaxLevelDistance)) return;  // also keeps d away from 0 and NaN
    // Extends the line from the start through the player by 14 units: from (0, 1003.5), d is 1000
    // and z becomes 1017.5.
    float x = px + px * kBossPushDistance / d;
    float z = pz + (pz - kStartZ) * kBossPushDistance / d;
    // Nothing has been written yet, so a later call can try again from wherever the player then
    // stands.
    if (!spot_free(world, x, z, kBossScale)) return;
    place_creature(run, kBossSlot, x, z, floor_level, player.yaw + kHalfTurn, kBossLevel);
}

bool creature_is_sound(const Creature& c) {
    // Infinity minus itself is NaN, as is NaN minus itself, and NaN never equals 0. Compiler
    // options that assume finite math would break this test.
    auto finite = [](float v) { return v - v == 0.0f; };
    return finite(c.pos.x) && finite(c.pos.y) && finite(c.pos.z) && finite(c.yaw) && finite(c.walk_phase) &&
           finite(c.wander_timer) && finite(c.hit_flash) && finite(c.attack_timer);
}

bool should_despawn(int slot, float distance_sq_to_player) {
    return slot != kBossSlot && distance_sq_to_player > kDespawnDistanceSq;
}
