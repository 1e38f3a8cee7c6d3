#pragma once
#include <cstdint>

#include "core/creature.h"
#include "core/game.h"
#include "core/records.h"
#include "creatures/pose.h"
#include "render/model_bands.h"
#include "render/model_primitives.h"
#include "render/model_raster.h"

// The two model passes of a frame: the world's creatures, debris and pickups in the
// player's camera, then the first-person sword in a camera of its own.

// Nothing farther than this horizontally from the player is drawn.
constexpr float kModelReach = 25.0f;
// A creature at least this many rows tall on screen is drawn in triangles.
constexpr float kDetailSize = 8.0f;
// Length of a whole sword swing in seconds.
constexpr float kSwingDuration = 0.34f;

constexpr int kOrbPointCount = 18;
constexpr int kOrbFaceCount = 8;
constexpr int kOrbTriangles = kOrbFaceCount * 4;
// A whole creature in triangles: two collarbones and ten more bones as tapered prisms, six
// ribs, the skull, two hands and two feet.
constexpr int kCreatureTriangles =
    12 * kTaperedPrismTriangles + 6 * kRibTriangles + kSkullTriangles + 4 * kBoxTriangles;
extern const float kOrbPoints[kOrbPointCount][3];
extern const uint8_t kOrbFaces[kOrbFaceCount][6];

struct SwordKey {
    float time;  // fraction of the swing
    float x;
    float y;
    float z;
    float roll;
    float tilt;
};
constexpr int kSwordKeyCount = 4;
extern const SwordKey kSwordKeys[kSwordKeyCount];

// A creature's body colour by level, warm while its hit flash lasts.
void creature_colour(const Creature& creature, float colour[3]);

// Rows the creature stands tall on screen (about), from the raster's camera.
float creature_screen_size(const ModelRaster& raster, const Creature& creature);

// The detailed drawing of a creature from its pose: collarbones, then the attached limbs
// from 20 down to 0.
void emit_creature(const Creature& creature, const Pose& pose, TriangleSink sink);

// The orb of a pickup (or of the key): the prize (slot kPrizeSlot) and coins in gold, the
// key (slot -1) in its stage's colour, bobbing with its age.
void emit_pickup_orb(const Pickup& pickup, int slot, uint8_t stage, TriangleSink sink);

// The sword pose of a swing: the keyframes interpolated with smoothstep.
SwordKey sword_pose(float attack_cooldown);

// The sword's triangles in the sword camera's space at the swing's pose.
void emit_sword(float attack_cooldown, TriangleSink sink);

// What the world pass draws from: the player's view and the run's creatures, bones and
// pickups.
struct WorldScene {
    const Player* player;
    const RunState* run;
};

// The models of the world pass in drawing order: the creatures, the flying bones, the
// pickups and last the key. The items refer to `scene`, which must outlive their use.
ModelPassItems world_model_items(const WorldScene& scene);

// The model of the first-person pass: the sword at the swing of `attack_cooldown`, which
// must outlive the items' use.
ModelPassItems sword_items(const float& attack_cooldown);

// The world pass. Returns at once for a size outside 1..512 x 1..160, no run, or b <= 0.
void draw_world_models(ModelRaster& raster, int width, int height, const Player& player, const RunState* run, float b);

// The first-person pass: the sword over everything, in front of any depth.
void draw_sword(ModelRaster& raster, int width, int height, float attack_cooldown);

// Both passes of render_frame into grid's cells over the scene just rendered, whose depths
// are `scene`, under the game's conditions for each (the sword only in play, alive, not
// escaped). Draws nothing where the scene's size is not width x height.
void draw_model_passes(const Game& game, const SceneDepths& scene, CellGrid& grid, int width, int height);
