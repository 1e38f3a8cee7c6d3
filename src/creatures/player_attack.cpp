/*
 * Carries out one swing: picks a target by aim, reach and sight, rolls the damage, takes it off
 * the creature's hit points and turns the loss into flying limbs and, on a kill, into pickups. The
 * limbs come from the creature's pose at that moment, so the pieces start where the body was. The
 * results are written to RunState, where the update step later moves, ages and collects them.
 */
#include "creatures/player_attack.h"

#include "core/scalar_math.h"
#include "creatures/creature_table.h"
#include "creatures/pose.h"
#include "creatures/upgrades.h"
#include "world/random.h"

namespace {

constexpr int kNoTarget = -1;
constexpr int kCoinSlots = kPickupSlots - 1;  // the last slot is kept for the prize
constexpr float kTwoPi = 6.2831855f;

// The nearest creature in the aim cone within reach and in sight, or kNoTarget.
int find_target(const RunState& run, const WorldView& world, const Player& player, float floor_level) {
    const Vec3 eye = player.pos;
    float cp = fast_cos(player.pitch);
    // A unit vector: yaw 0 looks along +z, and a positive pitch looks up.
    Vec3 view{fast_sin(player.yaw) * cp, fast_sin(player.pitch), fast_cos(player.yaw) * cp};
    // Starts as the reach, so a single test rejects both what is too far and what is no nearer
    // than the best so far. The boss's centre may be up to 3.35 units away.
    float best = kAttackReach;
    int target = kNoTarget;
    for (int slot = 0; slot < kCreatureSlots; ++slot) {
        const Creature& c = run.creatures[slot];
        if (c.active != 1 || c.hp == 0 || !creature_is_sound(c)) continue;
        Vec3 p{c.pos.x, c.pos.y + kCreatureTargetHeight, c.pos.z};
        Vec3 d{p.x - eye.x, p.y - eye.y, p.z - eye.z};
        float t = fast_sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        float u = slot == kBossSlot ? t - 1.0f : t;  // the boss is big: reach counts from its body
        if (!(u < best) || !(t >= 0.02f)) continue;
        // The dot product is t times the cosine of the angle, so multiplying the limit by t saves
        // a division. A cosine of 0.55 is about 57 degrees to either side.
        if (!(view.x * d.x + view.y * d.y + view.z * d.z >= kAimConeCos * t)) continue;
        if (!line_of_sight(world, eye, p, floor_level)) continue;
        best = u;
        target = slot;
    }
    return target;
}

// The first free debris record, or the oldest piece (the earliest of equals).
Debris& debris_record(RunState& run) {
    int oldest = 0;
    for (int i = 0; i < kDebrisSlots; ++i) {
        if (run.debris[i].active == 0) return run.debris[i];
        if (run.debris[i].age > run.debris[oldest].age) oldest = i;
    }
    return run.debris[oldest];
}

// Sets every field that step_debris reads, since the record may still hold an older piece.
void fling_limb(RunState& run, const Limb& limb) {
    Debris& debris = debris_record(run);
    debris.limb = limb;
    debris.velocity.x = (random_unit(run) - 0.5f) * 2.3f;
    debris.velocity.y = random_unit(run) * 1.7f + 1.4f;
    debris.velocity.z = (random_unit(run) - 0.5f) * 2.3f;
    debris.spin = (random_unit(run) - 0.5f) * 9.0f;
    debris.age = 0.0f;
    debris.active = 1;
}

// Two thirds of its hit points gone: three limbs; one third left: seven; dead: all.
void knock_off_limbs(RunState& run, Creature& c) {
    uint32_t m = creature_max_hp(c.level);
    uint32_t h = c.hp;
    // With 30 hit points at full health, above 20 nothing falls, 11 to 20 cost three limbs, 1 to
    // 10 seven, and 0 all of them.
    if (h > 2 * m / 3) return;
    int n = h == 0 ? kLimbCount : (h > m / 3 ? 3 : 7);
    // The mask must name the same limbs as the first n entries of kKnockOffOrder. It skips the
    // pose when they are all gone already.
    uint32_t concerned = h == 0 ? kWholeLimbMask : (n == 3 ? kFirstKnockOffMask : kSecondKnockOffMask);
    if ((c.limb_mask & concerned) == 0) return;
    Pose pose;
    compute_pose(c, pose);
    for (int i = 0; i < n; ++i) {
        int limb = kKnockOffOrder[i];
        uint32_t bit = 1u << limb;
        if ((c.limb_mask & bit) == 0) continue;
        // Clearing the bit makes sure that a limb flies off only once.
        c.limb_mask &= ~bit;
        fling_limb(run, pose.limbs[limb]);
    }
}

// A coin's slot: the first free one of 0..71, else the oldest coin (the earliest of equals).
int coin_slot(const RunState& run) {
    int oldest = 0;
    for (int slot = 0; slot < kCoinSlots; ++slot) {
        if (run.pickups[slot].present == 0) return slot;
        if (run.pickups[slot].age > run.pickups[oldest].age) oldest = slot;
    }
    return oldest;
}

// Spreads several coins evenly on a circle, starting from the creature's yaw; three lie 120
// degrees apart. A spot that is not walkable or is cut off from the centre falls back to the
// centre.
Vec3 drop_point(const Creature& c, const WorldView& world, float floor_level, int index, int count) {
    Vec3 centre{c.pos.x, floor_level + kDropHeight, c.pos.z};
    if (count <= 1) return centre;
    float angle = kTwoPi / static_cast<float>(count) * static_cast<float>(index) + c.yaw;
    Vec3 q{centre.x + fast_sin(angle) * kCoinCircleRadius, centre.y, centre.z + fast_cos(angle) * kCoinCircleRadius};
    bool reachable = walkable(world, q.x, q.z) && line_of_sight(world, centre, q, floor_level);
    return reachable ? q : centre;
}

void drop_loot(RunState& run, const Creature& c, const WorldView& world, float floor_level) {
    bool boss = c.level == kBossLevel;
    // Ten levels make a tier, and level 0 is kept from wrapping below zero. Level 25 is tier 2 and
    // drops 2 coins worth 4 each; level 10 is tier 0 and drops one worth 2.
    uint32_t tier = c.level == 0 ? 0 : (c.level - 1u) / 10u;
    int count = boss ? 1 : static_cast<int>(tier / 2 + 1);
    for (int i = 0; i < count; ++i) {
        Pickup& pickup = run.pickups[boss ? kPrizeSlot : coin_slot(run)];
        Vec3 at = drop_point(c, world, floor_level, i, count);
        pickup.x = at.x;
        pickup.y = at.y;
        pickup.z = at.z;
        pickup.present = 1;
        pickup.value = boss ? 0 : static_cast<uint8_t>(tier + 2);
        pickup.age = -1.0f;  // keeps this kill's coins from replacing each other
    }
    // The pickup delay starts now; left at -1, a coin would need 1.25 s instead of 0.25 s before
    // it can be collected.
    for (Pickup& pickup : run.pickups) {
        if (pickup.present != 0 && pickup.age < 0.0f) pickup.age = 0.0f;
    }
}

}  // namespace

uint32_t player_attack(RunState& run, const WorldView& world, const Player& player, float floor_level) {
    if (run.health == 0 || run.escaped != 0) return 0;
    if (run.attack_cooldown > 0.0f) return 0;
    // Set before the search, so a swing that hits nothing costs the cooldown too.
    run.attack_cooldown = kAttackCooldown;
    run.last_attack_result = 0;
    int target = find_target(run, world, player, floor_level);
    if (target == kNoTarget) return 0;

    uint32_t damage = upgrade_value(run, 0);
    // Drawn only once a target is found, so a miss takes no number here. A value of 5 makes 5 of
    // the 100 remainders critical.
    bool critical = next_random(run.creature_rng) % 100 < upgrade_value(run, 2);
    // A percentage, rounded down: 5 damage at 250 gives 12.
    if (critical) damage = damage * upgrade_value(run, 3) / 100;
    run.last_attack_result = critical ? 2 : 1;

    Creature& c = run.creatures[target];
    c.hit_flash = kHitFlashTime;
    // Capped at what is left, so the hit points cannot wrap and the number shown is the damage
    // really taken. It also leaves the top bit free for the critical mark.
    uint32_t dealt = damage < c.hp ? damage : c.hp;
    c.hp = static_cast<uint16_t>(c.hp - dealt);
    run.hit_number_timer = kHitNumberTime;
    run.last_hit = dealt | (critical ? kCriticalBit : 0u);
    knock_off_limbs(run, c);
    if (c.hp > 0) return static_cast<uint32_t>(target) + 1;

    // Only the flag is cleared, so drop_loot can still read the level, position and yaw.
    c.active = 0;
    run.kills += 1;
    drop_loot(run, c, world, floor_level);
    return static_cast<uint32_t>(target) + 1;
}
