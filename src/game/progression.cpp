// The key hunt of each ring and the opening of its gate.
#include "game/progression.h"

#include "game/run_setup.h"
#include "world/random.h"
#include "world/world_queries.h"

namespace {

constexpr int kFinalStage = 3;
constexpr float kAtRingTolerance = 2.5f;
constexpr float kLookInset = 0.3f;
constexpr float kLookHeight = 1.2f;
constexpr float kGateRate = 15.0f;
constexpr float kGateOpen = 18.0f;
constexpr float kKeyHeight = 0.35f;
constexpr float kAnchorFollowSq = 49.0f;     // 7 m
constexpr float kAnchorKeepOutSq = 2.25f;    // 1.5 m
constexpr float kRingKeepOut = 8.0f;
constexpr float kSpawnRollInterval = 0.5f;
constexpr uint32_t kSpawnRollLimit = 0x55555555u;  // one chance in three
constexpr float kKeyVanishSq = 729.0f;       // 27 m
constexpr float kKeyReadyAge = 0.25f;
constexpr float kKeyReachSq = 0.5625f;       // 0.75 m
constexpr float kKeyTakenCooldown = 1.0f;

// Keys are taken one ring at a time; the gate may open once keys_found exceeds stage.
bool all_keys_found(const RunState& run) { return run.keys_found > run.stage; }

void open_gate(RunState& run, const Player& player, float h) {
    if (run.gate_timer <= 0.0f && !at_ring_gate(run, player)) return;
    run.gate_timer += h * kGateRate;
    if (run.gate_timer >= kGateOpen) {
        run.stage += 1;
        run.key.present = 0;
        run.keys_found = 0;
        run.keys_active = 0;
        run.gate_timer = 0.0f;
    }
    run.ring_radius = ring_radius_for_stage(run.stage);
    run.gate_opening = run.gate_timer;
}

// A present key ages, vanishes when left far behind, or is taken from close by.
void update_present_key(RunState& run, const Player& player, float q, float h) {
    run.key.age += h;
    if (q > kKeyVanishSq) {
        run.key.present = 0;
        run.key_cooldown = 0.0f;
    } else if (run.key.age >= kKeyReadyAge && q < kKeyReachSq && visible_from_eye(run, player, run.key.x, run.key.z)) {
        run.keys_found += 1;
        run.key.present = 0;
        run.key_cooldown = kKeyTakenCooldown;
    }
}

// Every 0.5 s, one chance in three that a key appears at the anchor if the player, 1.5 to
// 7 m away and at least 8 m inside the ring, can no longer see it.
void roll_key_spawn(RunState& run, const Player& player, float q, float h) {
    run.key_cooldown -= h;
    if (q < kAnchorKeepOutSq || run.key_cooldown > 0.0f) return;
    if (distance_from_start(player.pos.x, player.pos.z) > run.ring_radius - kRingKeepOut) return;
    run.key_cooldown = kSpawnRollInterval;
    if (next_random(run.key_rng) > kSpawnRollLimit) return;
    if (hidden_from_player(world_view(run), player, run.key.x, run.key.z, run.floor_level)) {
        run.key.age = 0.0f;
        run.key.present = 1;
    }
}

void hunt_keys(RunState& run, const Player& player, float h) {
    float q = distance_sq(run.key.x, run.key.z, player.pos.x, player.pos.z);
    if (run.key.present) update_present_key(run, player, q, h);
    if (run.key.present) return;
    if (q > kAnchorFollowSq || run.key.y == 0.0f) {
        run.key.x = player.pos.x;
        run.key.z = player.pos.z;
        run.key.y = run.floor_level + kKeyHeight;
        return;
    }
    roll_key_spawn(run, player, q, h);
}

}  // namespace

bool visible_from_eye(const RunState& run, const Player& player, float x, float z) {
    Vec3 target{x, run.floor_level + kLookHeight, z};
    return line_of_sight(world_view(run), player.pos, target, run.floor_level);
}

bool at_ring_gate(const RunState& run, const Player& player) {
    float radius = run.ring_radius;
    if (radius == 0.0f) return false;
    float d = distance_from_start(player.pos.x, player.pos.z);
    if (d < radius - kAtRingTolerance || d > radius + kAtRingTolerance) return false;
    float ux = (player.pos.x - kStartX) / d;
    float uz = (player.pos.z - kStartZ) / d;
    float bx = (radius - kLookInset) * ux;
    float bz = kStartZ + (radius - kLookInset) * uz;
    for (int i = -1; i <= 1; ++i) {
        float side = static_cast<float>(i);
        if (visible_from_eye(run, player, bx - side * uz, bz + side * ux)) return true;
    }
    return false;
}

void progression_step(RunState& run, const Player& player, float h) {
    if (run.stage >= kFinalStage || !(h > 0.0f) || run.health == 0) return;
    if (run.keys_active == 0) {
        if (!at_ring_gate(run, player)) return;
        run.key_cooldown = 0.0f;
        run.key.y = 0.0f;
        run.keys_active = 1;
    }
    if (all_keys_found(run)) {
        open_gate(run, player, h);
        return;
    }
    hunt_keys(run, player, h);
}
