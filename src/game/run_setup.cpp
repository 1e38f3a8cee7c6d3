// New games and level resets.
#include "game/run_setup.h"

#include <cstddef>
#include <cstring>

#include "creatures/creature_table.h"
#include "save/save_file.h"
#include "world/chunk_cache.h"

namespace {

// A level reset clears everything of the level that lies before view_radius: creatures,
// debris, pickups, creature_rng, coins, kills, timers, health, upgrades and escaped.
constexpr size_t kLevelBytes = 6500;
// The level block is cleared by byte count, so a field that shifts view_radius breaks the build
// here until kLevelBytes matches the new layout.
static_assert(offsetof(RunState, view_radius) == kLevelBytes);

constexpr int kLevelStartSpawns = 6;

void zero_level_bytes(RunState& run) { std::memset(static_cast<void*>(&run), 0, kLevelBytes); }

// The progression values run from the key to the end of the record.
void zero_progression(RunState& run) {
    // A field added after key is cleared on every level reset.
    constexpr size_t start = offsetof(RunState, key);
    std::memset(reinterpret_cast<unsigned char*>(&run) + start, 0, sizeof(RunState) - start);
}

void place_player_at_start(const RunState& run, Player& player) {
    player.pos.x = kStartX;
    player.pos.z = kStartZ;
    player.yaw = 0.0f;
    player.pitch = kStartPitch;
    player.pos.y = run.floor_level + kEyeHeight;
}

Rng creature_seed_from(Rng world_rng) {
    // The exclusive or gives 0 exactly when world_rng equals the salt, so that one case takes the
    // fallback and the creature generator never starts from 0.
    return world_rng == kCreatureRngSalt ? kCreatureRngFallback : (world_rng ^ kCreatureRngSalt);
}

}  // namespace

float ring_radius_for_stage(int stage) {
    switch (stage) {
        case 0: return 150.0f;
        case 1: return 500.0f;
        case 2: return 1000.0f;
        default: return 0.0f;
    }
}

// Coins and upgrades are zeroed first because reset_level carries them over; the generator value
// set here becomes the first level's world_seed.
void new_game(RunState& run, Player& player) {
    for (uint8_t& level : run.upgrade_levels) level = 0;
    run.view_radius = kNewGameViewRadius;
    run.floor_level = 0.0f;
    run.coins = 0;
    run.world.world_rng = kNewGameWorldRng;
    reset_level(run, player);
}

void reset_level(RunState& run, Player& player) {
    // Coins and upgrades lie inside the block that zero_level_bytes clears, so they are copied out
    // here and put back at the end.
    uint32_t kept_coins = run.coins;
    uint8_t kept_upgrades[kUpgradeCount];
    std::memcpy(kept_upgrades, run.upgrade_levels, sizeof kept_upgrades);

    // A restart continues the generator, so every level after the first is a new maze.
    if (run.world.world_rng == 0) run.world.world_rng = kNewGameWorldRng;
    run.world.world_seed = run.world.world_rng;
    run.world.generated_count = 0;
    run.ring_radius = 0.0f;
    run.gate_opening = 0.0f;
    empty_stream_window(run.world);
    place_player_at_start(run, player);
    // Cleared before refresh_world, which derives the ring values from stage and gate_timer: at
    // stage 0 the radius becomes 150.
    zero_progression(run);
    run.key_rng = kKeyRngSeed;
    refresh_world(run, player);

    zero_level_bytes(run);
    // Read after refresh_world, so any numbers drawn from world_rng while streaming also shape the
    // creature seed.
    run.creature_rng = creature_seed_from(run.world.world_rng);
    run.spawn_timer = 0.8f;
    run.health = 100;
    const WorldView world = world_view(run);
    for (int attempt = 0; attempt < kLevelStartSpawns; ++attempt) try_spawn_creature(run, world, player, run.floor_level);

    run.coins = kept_coins;
    std::memcpy(run.upgrade_levels, kept_upgrades, sizeof kept_upgrades);
}

// ring_radius and gate_opening are derived here from stage and gate_timer, so a value written to
// them directly is overwritten.
void refresh_world(RunState& run, const Player& player) {
    run.ring_radius = ring_radius_for_stage(run.stage);
    run.gate_opening = run.gate_timer;
    stream_world(run.world, player.pos.x, player.pos.z, run.view_radius);
}

void place_player(RunState& run, Player& player, float x, float z, float yaw, float pitch) {
    player.pos.x = x;
    player.pos.z = z;
    player.yaw = yaw;
    player.pitch = pitch;
    refresh_world(run, player);
}

namespace {

LoadResult restart_outdated_level(LoadResult loaded, Game& game) {
    // Only a loaded game is checked, and the result passes through unchanged, so it does not tell
    // the caller that the level was restarted.
    if (loaded == kLoadedGame && stored_level_outdated()) reset_level(game.run, game.player);
    return loaded;
}

}  // namespace

LoadResult load_saved_run(Game& game) { return restart_outdated_level(load_save(game), game); }

LoadResult accept_saved_run(uint32_t bytes_read, Game& game) {
    return restart_outdated_level(accept_save_image(bytes_read, game), game);
}
