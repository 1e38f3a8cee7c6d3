#pragma once
#include "core/game.h"
#include "core/records.h"
#include "save/save_file.h"

// Starting games and levels. Every function works on the records it is given (the live
// ones, or records just read from an older save file).

constexpr uint32_t kNewGameWorldRng = 104729;
constexpr uint32_t kCreatureRngSalt = 0x4e87a2f1;
constexpr uint32_t kCreatureRngFallback = 71413;
constexpr uint32_t kKeyRngSeed = 0xd1b54a35;
constexpr uint32_t kNewGameViewRadius = 25;
constexpr float kStartPitch = -0.18f;

// Radius of the ring wall of a stage: 150, 500, 1000, then 0 (no ring).
float ring_radius_for_stage(int stage);

// A fresh game: no upgrades, no coins, the first maze; then reset_level.
void new_game(RunState& run, Player& player);

// A fresh level that keeps coins and upgrades: a new maze seeded from world_rng, the player
// at the start point, the first ring's hunt, full health.
void reset_level(RunState& run, Player& player);

// Ring values for the queries from the stage and gate timer; streams the world around the
// player.
void refresh_world(RunState& run, const Player& player);

// Puts the player at a ground point and view (the eye height is kept) and streams the
// world around it: the probe's and the tests' way of standing somewhere in the maze.
void place_player(RunState& run, Player& player, float x, float z, float yaw, float pitch);

// Reads the save file at start-up (load_save) and restarts the level of a game that an
// older version stored. Returns as load_save.
LoadResult load_saved_run(Game& game);

// The same for an image already read into save_image_storage() (accept_save_image).
LoadResult accept_saved_run(uint32_t bytes_read, Game& game);
