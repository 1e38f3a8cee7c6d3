/*
 * Advances the run by one time step: the player's timers first, then the boss's appearance, the
 * creatures in slot order, the debris, the pickups and last the spawning. The state sits in
 * RunState, which the helpers change in place, while the world, the player and the floor level are
 * only read. For a creature, its squared distance and the line of sight feed the turning and the
 * attack state machine, whose speed then drives the walk. A killing blow or the collected prize
 * ends the step at once, so whatever comes later in that order does not run.
 */
#include "creatures/creature_update.h"

#include "core/scalar_math.h"
#include "creatures/creature_table.h"
#include "creatures/pose.h"
#include "creatures/upgrades.h"
#include "world/random.h"

namespace {

// Squared ranges, compared with squared distances so that no root is needed: sight 7 units, 25 for
// the boss; reach 1.7, 3 for the boss.
constexpr float kSightSq = 49.0f;
constexpr float kBossSightSq = 625.0f;
constexpr float kReachSq = 2.89f;
constexpr float kBossReachSq = 9.0f;
constexpr float kPlayerTargetDrop = 0.55f;  // the creature aims below the player's eye
constexpr float kTurnRate = 3.0f;
constexpr float kChaseSpeed = 0.55f;
constexpr float kWanderSpeed = 0.32f;
constexpr float kBossSpeedFactor = 2.0f;
constexpr float kWalkPhaseRate = 8.0f;
constexpr float kBlockedWanderTimer = 0.4f;
constexpr float kBlockedTurn = 1.7f;
constexpr float kFarSq = 729.0f;  // debris and coins farther than 27 units are dropped
constexpr float kCollectSq = 0.7225f;
constexpr float kCollectEyeLimit = 2.4f;
constexpr float kPickupSightHeight = 0.65f;
constexpr float kGravity = 9.0f;
constexpr float kFloorGap = 0.02f;

// Infinity minus infinity and NaN minus NaN are both NaN, which equals nothing, so only finite
// values pass. This rests on IEEE arithmetic; a fast-math build may fold the test to true.
bool finite(float v) { return v - v == 0.0f; }

// Stops at exactly 0 instead of going below it. A NaN timer also becomes 0, because the comparison
// fails.
float count_down(float timer, float dt) {
    float t = timer - dt;
    return t > 0.0f ? t : 0.0f;
}

bool finite_point(Vec3 p) { return finite(p.x) && finite(p.y) && finite(p.z); }

// The same for a flying piece: it is dropped rather than drawn or moved with NaN.
bool debris_sound(const Debris& d) {
    return finite_point(d.limb.p0) && finite_point(d.limb.p1) && finite(d.limb.radius) && finite_point(d.velocity) &&
           finite(d.age) && finite(d.spin);
}

void clear_sword(RunState& run) {
    run.attack_cooldown = 0.0f;
    run.last_attack_result = 0;
}

void run_player_timers(RunState& run, float dt) {
    // The upgrade is a percentage: 100 gives rate 1, while 150 runs the cooldown 1.5 times as
    // fast, so 0.34 s takes about 0.23 s. The other two timers run in plain time.
    float rate = static_cast<float>(upgrade_value(run, 1)) * 0.01f;
    run.attack_cooldown = count_down(run.attack_cooldown, rate * dt);
    run.hit_number_timer = count_down(run.hit_number_timer, dt);
    run.hurt_timer = count_down(run.hurt_timer, dt);
}

struct Sight {
    bool sees;
    bool in_reach;
};

// d2 is the horizontal squared distance; height counts only for the reach. With d2 = 2.5 and a
// height difference of 0.7 the sum is 2.99, just beyond the ordinary 2.89. in_reach is set only
// together with sees, so whatever blocks the sight blocks the blow too.
Sight look_for_player(const Creature& c, bool boss, const WorldView& world, const Player& player, float floor_level,
                      float d2) {
    Vec3 eye{c.pos.x, c.pos.y + kCreatureEyeHeight, c.pos.z};
    Vec3 target{player.pos.x, player.pos.y - kPlayerTargetDrop, player.pos.z};
    Sight sight{false, false};
    sight.sees = d2 < (boss ? kBossSightSq : kSightSq) && line_of_sight(world, eye, target, floor_level);
    if (sight.sees) {
        float dy = target.y - eye.y;
        sight.in_reach = dy * dy + d2 <= (boss ? kBossReachSq : kReachSq);
    }
    return sight;
}

// Turns at most kTurnRate rad/s towards the player; a player behind turns it at full rate.
void turn_towards(Creature& c, float dx, float dz, float d2, float dt) {
    // With the player straight above or below there is no direction to turn to, and the division
    // would be by almost zero.
    if (!(d2 > 0.0001f)) return;
    float s = fast_sin(c.yaw);
    float k = fast_cos(c.yaw);
    // The cross product of facing and direction, divided by the distance, is the sine of the angle
    // between them. The turn therefore eases off as the creature lines up: 30 degrees off gives
    // 0.5, or 1.5 rad/s.
    float t = (k * dx - s * dz) / fast_sqrt(d2);
    // A negative dot product means the player is behind, where the sine shrinks again towards 0
    // and would stall the turn.
    if (s * dx + k * dz < 0.0f) t = t < 0.0f ? -1.0f : 1.0f;
    c.yaw = c.yaw + t * dt * kTurnRate;
}

// The blow lands on the player in reach; true when it killed the player.
bool land_blow(RunState& run, const Creature& c) {
    uint32_t damage = creature_blow_damage(c.level);
    run.hurt_timer = kHurtTime;
    // Compared before subtracting, because the result goes back into 8 bits: 30 health minus 40
    // damage would wrap to 246 instead of stopping at 0.
    run.health = damage >= run.health ? 0 : static_cast<uint8_t>(run.health - damage);
    return run.health == 0;
}

// A random value of 0.5 keeps the heading; 0 and 1 would turn it 1.3 rad to either side. The next
// change then comes after 0.9 s plus a random share of 2.2 s.
void wander(RunState& run, Creature& c, float dt) {
    c.wander_timer -= dt;
    if (c.wander_timer <= 0.0f) {
        c.yaw = c.yaw + (random_unit(run) - 0.5f) * 2.6f;
        c.wander_timer = random_unit(run) * 2.2f + 0.9f;
    }
}

// speed leaves out the boss's factor, which update_creature applies, and goes unused once
// player_died is set.
struct Step {
    float speed;
    bool player_died;
};

// The attack state machine on attack_timer; gives the walking speed of this step.
Step run_attack_state(RunState& run, Creature& c, bool boss, Sight sight, float dt) {
    // The sign of the timer is the state: below 0 it counts up through the recovery, above 0 it
    // counts down through the strike, and at 0 the creature may act. Both counts stop at 0, so
    // neither runs over into the other state.
    float b = c.attack_timer;
    if (b < 0.0f) {
        float t = b + dt;
        c.attack_timer = t < 0.0f ? t : 0.0f;
        return {0.0f, false};
    }
    if (b > 0.0f) {
        c.attack_timer = count_down(b, dt);
        // True only in the step that crosses the blow time, so a strike lands at most one blow
        // whatever dt is: 0.82 to 0.77 fires, the next step from 0.77 does not. Reach is judged at
        // this moment, so the player can still step back during the wind-up.
        if (b > kStrikeBlowTime && c.attack_timer <= kStrikeBlowTime) {
            // Set before the reach is tested, so the boss recovers after a miss as well. Other
            // creatures count on from here to 0.
            if (boss) c.attack_timer = kBossRecovery;
            if (sight.in_reach && land_blow(run, c)) return {0.0f, true};
        }
        return {0.0f, false};
    }
    if (sight.in_reach) {
        c.attack_timer = kAttackDuration;
        return {0.0f, false};
    }
    // A creature just hit stands still while it flashes, but it still turns, starts strikes and
    // runs its wander timer.
    bool flashing = c.hit_flash > 0.0f;
    if (sight.sees) return {flashing ? 0.0f : kChaseSpeed, false};
    wander(run, c, dt);
    return {flashing ? 0.0f : kWanderSpeed, false};
}

// Moves the whole step or not at all; there is no sliding along walls. The walk phase grows with
// the distance covered, 8 rad per unit, so the legs stop when the creature does.
void walk(Creature& c, bool boss, const WorldView& world, float v, float dt) {
    float nx = c.pos.x + fast_sin(c.yaw) * v * dt;
    float nz = c.pos.z + fast_cos(c.yaw) * v * dt;
    if (spot_free(world, nx, nz, boss ? kBossScale : 1.0f)) {
        c.pos.x = nx;
        c.pos.z = nz;
        c.walk_phase += v * dt * kWalkPhaseRate;
    } else {
        // Keeps the new heading for 0.4 s before wander picks another.
        c.wander_timer = kBlockedWanderTimer;
        c.yaw += kBlockedTurn;  // turn away from the obstacle
    }
}

// One creature's step; true when its blow killed the player (the step ends there).
bool update_creature(RunState& run, int slot, const WorldView& world, const Player& player, float floor_level,
                     float dt) {
    Creature& c = run.creatures[slot];
    bool boss = slot == kBossSlot;
    float dx = player.pos.x - c.pos.x;
    float dz = player.pos.z - c.pos.z;
    float d2 = dx * dx + dz * dz;
    if (!creature_is_sound(c)) {  // removed rather than kept forever
        c.active = 0;
        return false;
    }
    // Out here the creature is frozen: no timer, turn or step runs, and should_despawn decides
    // whether its slot is freed.
    if (d2 > kDespawnDistanceSq) {
        if (should_despawn(slot, d2)) c.active = 0;
        return false;
    }
    c.hit_flash = count_down(c.hit_flash, dt);
    Sight sight = look_for_player(c, boss, world, player, floor_level, d2);
    if (sight.sees) turn_towards(c, dx, dz, d2, dt);
    Step step = run_attack_state(run, c, boss, sight, dt);
    if (step.player_died) return true;
    walk(c, boss, world, boss ? step.speed * kBossSpeedFactor : step.speed, dt);
    return false;
}

void update_all_debris(RunState& run, const WorldView& world, const Player& player, float floor_level, float dt) {
    for (Debris& debris : run.debris) {
        if (debris.active == 0) continue;
        // One end of the limb stands for the whole piece. The negated comparison below also treats
        // a NaN distance as far away.
        float d2 = distance_sq(debris.limb.p0.x, debris.limb.p0.z, player.pos.x, player.pos.z);
        if (!(d2 <= kFarSq) || !debris_sound(debris)) {  // far away, or unsound saved bytes
            debris.active = 0;
            continue;
        }
        step_debris(debris, world, floor_level, dt);
        if (!debris_sound(debris)) debris.active = 0;  // huge saved speeds overflowed
    }
}

// Stops at the maximum instead of wrapping. Subtracting worth from the limit keeps the test itself
// from overflowing.
uint32_t add_coins(uint32_t coins, uint32_t worth) { return coins > UINT32_MAX - worth ? UINT32_MAX : coins + worth; }

bool can_collect(const Pickup& pickup, float d2, const WorldView& world, const Player& player, float floor_level) {
    if (!(pickup.age >= kPickupDelay) || !(d2 < kCollectSq)) return false;
    if (!(player.pos.y < floor_level + kCollectEyeLimit)) return false;
    // Both ends of the sight line are put at the same height above the floor, so neither the
    // player's eye height nor pickup.y affects it.
    float y = floor_level + kPickupSightHeight;
    return line_of_sight(world, {player.pos.x, y, player.pos.z}, {pickup.x, y, pickup.z}, floor_level);
}

// Ages, drops and collects the coins and the prize; true when the prize was collected.
bool update_pickups(RunState& run, const WorldView& world, const Player& player, float floor_level, float dt) {
    for (int slot = 0; slot < kPickupSlots; ++slot) {
        Pickup& pickup = run.pickups[slot];
        if (pickup.present == 0) continue;
        pickup.age += dt;
        bool prize = slot == kPrizeSlot;
        float d2 = distance_sq(pickup.x, pickup.z, player.pos.x, player.pos.z);
        if (d2 > kFarSq) {
            // Only coins are lost with distance; the prize stays so that the player can come back
            // for it.
            if (!prize) pickup.present = 0;
            continue;
        }
        if (!can_collect(pickup, d2, world, player, floor_level)) continue;
        pickup.present = 0;
        // The prize is paid from the constant, since its value byte is set to 0 when it drops.
        run.coins = add_coins(run.coins, prize ? kPrizeWorth : pickup.value);
        if (prize) {
            run.escaped = 1;
            clear_sword(run);
            return true;
        }
    }
    return false;
}

void run_spawning(RunState& run, const WorldView& world, const Player& player, float floor_level, float dt) {
    run.spawn_timer -= dt;
    if (run.spawn_timer > 0.0f) return;  // a NaN timer from a save file spawns and restarts
    try_spawn_creature(run, world, player, floor_level);
    // Restarts from the full interval whatever the spawn attempt did, and time run past zero is
    // not carried over.
    run.spawn_timer = kSpawnInterval;
}

}  // namespace

// One more point for every four levels: levels 0 to 4 give 4, level 5 gives 5, level 9 gives 6.
// Level 0 has its own case because the unsigned subtraction would wrap.
uint32_t creature_blow_damage(uint8_t level) {
    if (level == kBossLevel) return kBossBlowDamage;
    if (level == 0) return 4;
    return (static_cast<uint32_t>(level) - 1) / 4 + 4;
}

void update_creatures(RunState& run, const WorldView& world, const Player& player, float floor_level, float dt) {
    if (!(dt > 0.0f) || run.escaped != 0) return;
    if (run.health == 0) {
        clear_sword(run);
        return;
    }
    // Runs before the creatures, so a hurt_timer set by a blow in this step keeps its full time.
    run_player_timers(run, dt);
    try_spawn_boss(run, world, player, floor_level);
    for (int slot = 0; slot < kCreatureSlots; ++slot) {
        if (run.creatures[slot].active == 0) continue;
        if (update_creature(run, slot, world, player, floor_level, dt)) {
            clear_sword(run);
            return;
        }
    }
    update_all_debris(run, world, player, floor_level, dt);
    if (update_pickups(run, world, player, floor_level, dt)) return;
    // Comes last, so a creature spawned here takes its first step in the next call.
    run_spawning(run, world, player, floor_level, dt);
}

void step_debris(Debris& debris, const WorldView& world, float floor_level, float dt) {
    debris.age += dt;
    if (!(debris.age < kDebrisLifetime)) {
        debris.active = 0;
        return;
    }
    Limb& limb = debris.limb;
    Vec3& v = debris.velocity;
    // The limb is split into its centre, which flies, and half its length as a vector, which
    // tumbles; the end points are rebuilt from both at the end.
    float cx = (limb.p0.x + limb.p1.x) * 0.5f;
    float cy = (limb.p0.y + limb.p1.y) * 0.5f;
    float cz = (limb.p0.z + limb.p1.z) * 0.5f;
    float hx = (limb.p1.x - limb.p0.x) * 0.5f;
    float hy = (limb.p1.y - limb.p0.y) * 0.5f;
    float hz = (limb.p1.z - limb.p0.z) * 0.5f;

    float nx = cx + v.x * dt;
    float nz = cz + v.z * dt;
    // On a hit the centre keeps its old x and z, so the piece does not enter the wall.
    if (clearance(world, nx, nz) <= limb.radius) {  // hits a wall: bounces back weakly
        v.x *= -0.25f;
        v.z *= -0.25f;
        nx = cx;
        nz = cz;
    }
    // Exact for constant gravity only with the speed from before this step, so v.y must be updated
    // afterwards.
    float ny = cy + v.y * dt - 4.5f * (dt * dt);  // half of kGravity
    v.y -= kGravity * dt;

    // The tumble turns x and y about the z axis; hz stays as it is, and the limb keeps its length.
    float angle = debris.spin * dt;
    float sa = fast_sin(angle);
    float ca = fast_cos(angle);
    float tumbled_hy = hy * ca + hx * sa;
    float tumbled_hx = hx * ca - hy * sa;
    float half_height = tumbled_hy < 0.0f ? -tumbled_hy : tumbled_hy;

    float bottom = ny - half_height - limb.radius;
    float floor_y = floor_level + kFloorGap;
    // Lifts the piece by exactly the overlap. Each contact keeps a fifth of the falling speed and
    // 0.7 of the sideways speed and spin, so a fall at 3 rebounds at 0.6 and the piece soon
    // settles.
    if (bottom < floor_y) {
        ny += floor_y - bottom;
        if (v.y < 0.0f) v.y *= -0.2f;
        v.x *= 0.7f;
        v.z *= 0.7f;
        debris.spin *= 0.7f;
    }
    // Checked after the floor, so where the gap is too low for the piece the ceiling has the last
    // word.
    float top = ny + half_height + limb.radius;
    float limit = headroom(*world.cache, nx, nz) + floor_level - kFloorGap;
    if (top > limit) {
        ny -= top - limit;
        if (v.y > 0.0f) v.y *= -0.25f;
    }
    limb.p0 = {nx - tumbled_hx, ny - tumbled_hy, nz - hz};
    limb.p1 = {nx + tumbled_hx, ny + tumbled_hy, nz + hz};
}
