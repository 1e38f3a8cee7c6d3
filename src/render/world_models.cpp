// The world model pass: creatures, the bones knocked off them, coins, the prize and the key.
#include "core/scalar_math.h"
#include "render/model_bands.h"
#include "render/model_passes.h"
#include "render/model_primitives.h"

// Draws the world models by turning each one into an item number. draw_world_models sets up the
// raster and hands over a list of items; draw_world_item maps each number back to a creature, a
// flying bone or a pickup in the scene. Those three skip what is absent or out of reach, then feed
// triangles to the raster's sink, or strokes when a creature or bone would look too small. The
// item ranges, the command bounds and the capacity check all rest on the same order and have to
// change together. In this table the six corners come first, since emit_pickup_orb scales entries
// from index 6 on as edge midpoints.
const float kOrbPoints[kOrbPointCount][3] = {
    {1, 0, 0},  {-1, 0, 0}, {0, 1, 0},  {0, -1, 0},  {0, 0, 1},   {0, 0, -1},  {0, 1, 1},  {1, 0, 1},   {1, 1, 0},
    {-1, 1, 0}, {-1, 0, 1}, {0, 1, -1}, {-1, 0, -1}, {1, 0, -1}, {1, -1, 0}, {0, -1, 1}, {-1, -1, 0}, {0, -1, -1},
};
// Each row: three corners of an octahedron face, then the midpoints of its three edges.
const uint8_t kOrbFaces[kOrbFaceCount][6] = {
    {2, 4, 0, 6, 7, 8},    {2, 1, 4, 9, 10, 6},   {2, 5, 1, 11, 12, 9},  {2, 0, 5, 8, 13, 11},
    {3, 0, 4, 14, 7, 15}, {3, 4, 1, 15, 10, 16}, {3, 1, 5, 16, 12, 17}, {3, 5, 0, 17, 13, 14},
};

namespace {

constexpr int kCollarCount = 2;
constexpr int kCollarArms[kCollarCount] = {kLeftArmLimbs, kRightArmLimbs};
constexpr float kCollarRadius = 0.035f;
constexpr float kEdgeMidpointLength = 0.70710677f;  // the orb's edge midpoints sit this far out
constexpr float kDebrisColour[3] = {219.0f, 207.0f, 180.0f};

bool attached(const Creature& creature, int limb) { return (creature.limb_mask >> limb) & 1u; }

float creature_scale(const Creature& creature) { return creature.level == kBossLevel ? kBossScale : 1.0f; }

// Compares squared distances, so no root is needed. Height is ignored, and a model exactly at the
// reach is still drawn.
bool beyond_reach(const Player& player, float x, float z) {
    float dx = x - player.pos.x;
    float dz = z - player.pos.z;
    return dx * dx + dz * dz > kModelReach * kModelReach;
}

// The creature's sideways direction on the ground: yaw 0 gives {1, 0, 0}. emit_creature passes it
// to draw_limb as the hint for every limb.
Vec3 creature_right(const Creature& creature) { return {fast_cos(creature.yaw), 0.0f, -fast_sin(creature.yaw)}; }

// A collarbone from the top of the spine to the shoulder of arm `arm`.
Limb collarbone(const Creature& creature, const Pose& pose, int arm) {
    Limb limb = {};
    limb.p0 = pose.limbs[kSpineLimb].p1;
    limb.p1 = pose.limbs[arm].p0;
    limb.radius = kCollarRadius * creature_scale(creature);
    limb.kind = kLimbBone;
    return limb;
}

// A creature too small on screen for triangles: strokes, and only the middle rib of each
// side.
void sketch_creature(ModelRaster& raster, const Creature& creature, const Pose& pose) {
    // A collarbone joins the spine to an arm, so it is drawn only while both are attached.
    if (attached(creature, kSpineLimb)) {
        for (int arm : kCollarArms) {
            if (!attached(creature, arm)) continue;
            Limb bone = collarbone(creature, pose, arm);
            draw_glyph_line(raster, bone.p0, bone.p1, bone.radius, kLinePlain);
        }
    }
    for (int j = kLimbCount - 1; j >= 0; --j) {
        if (!attached(creature, j)) continue;
        const Limb& limb = pose.limbs[j];
        bool middle_rib = j == kLeftRibLimbs + 1 || j == kRightRibLimbs + 1;
        if (limb.kind == kLimbRib && !middle_rib) continue;
        draw_limb_glyphs(raster, limb);
    }
}

// The cheap rejections come before compute_pose, so a creature out of reach costs no pose. The
// colour goes into the raster first because neither the triangles nor the strokes carry it as an
// argument.
void draw_creature(ModelRaster& raster, const Player& player, const Creature& creature) {
    if (!creature.active) return;
    creature_colour(creature, raster.colour);
    if (beyond_reach(player, creature.pos.x, creature.pos.z)) return;
    Pose pose;
    compute_pose(creature, pose);
    if (creature_screen_size(raster, creature) >= kDetailSize) {
        emit_creature(creature, pose, raster_sink(raster));
    } else {
        sketch_creature(raster, creature, pose);
    }
}

void draw_debris(ModelRaster& raster, const Player& player, const Debris& piece) {
    if (!piece.active) return;
    // A flying bone darkens as it ages.
    float f = 1.0f - 0.14f * piece.age;
    // The floor is reached at an age of about 4.64 (0.65 / 0.14). Written as a negated comparison,
    // it also replaces a NaN.
    if (!(f > 0.35f)) f = 0.35f;
    for (int c = 0; c < 3; ++c) raster.colour[c] = f * kDebrisColour[c];
    const Limb& limb = piece.limb;
    if (beyond_reach(player, limb.p0.x, limb.p0.z)) return;
    Vec3 middle = {(limb.p0.x + limb.p1.x) * 0.5f, (limb.p0.y + limb.p1.y) * 0.5f, (limb.p0.z + limb.p1.z) * 0.5f};
    // The depth limit grows with the image height: at height 100, a bone whose middle is nearer
    // than 18 is drawn solid, otherwise as strokes.
    if (view_depth(raster, middle) < 0.18f * static_cast<float>(raster.height)) {
        draw_limb(limb, {1.0f, 0.0f, 0.0f}, raster_sink(raster));
    } else {
        draw_limb_glyphs(raster, limb);
    }
}

// Slots below kPickupSlots index run.pickups; the slot equal to kPickupSlots means the key, which
// emit_pickup_orb is told about as -1.
void draw_pickup(ModelRaster& raster, const Player& player, const RunState& run, int slot) {
    bool is_key = slot == kPickupSlots;
    const Pickup& pickup = is_key ? run.key : run.pickups[slot];
    if (!pickup.present) return;
    if (beyond_reach(player, pickup.x, pickup.z)) return;
    emit_pickup_orb(pickup, is_key ? -1 : slot, run.stage, raster_sink(raster));
}

// The models of the world pass in drawing order: the creatures, the flying bones, then the
// pickups and last the key.
constexpr int kFirstDebrisItem = kCreatureSlots;
constexpr int kFirstPickupItem = kFirstDebrisItem + kDebrisSlots;
constexpr int kWorldItemCount = kFirstPickupItem + kPickupSlots + 1;

// What one model can record: two commands for every triangle it emits (the near depth may
// cut a triangle into two), which is more than its strokes when it is sketched instead.
static_assert(kCreatureSlots * 2 * kCreatureTriangles + kDebrisSlots * 2 * kMostLimbTriangles +
                      (kPickupSlots + 1) * 2 * kOrbTriangles <=
                  kModelCommandCapacity,
              "the command store holds the largest world pass");

// The context must point to a WorldScene. The item is not range-checked: anything from
// kFirstPickupItem up is taken as a pickup slot, so it has to stay below kWorldItemCount.
void draw_world_item(ModelRaster& raster, int item, const void* context) {
    const WorldScene& scene = *static_cast<const WorldScene*>(context);
    if (item < kFirstDebrisItem) {
        draw_creature(raster, *scene.player, scene.run->creatures[item]);
    } else if (item < kFirstPickupItem) {
        draw_debris(raster, *scene.player, scene.run->debris[item - kFirstDebrisItem]);
    } else {
        draw_pickup(raster, *scene.player, *scene.run, item - kFirstPickupItem);
    }
}

// Uses the same range boundaries as draw_world_item. Raising a bound here calls for the same
// change in the static_assert above, which sums these values over all items.
int most_world_item_commands(int item) {
    if (item < kFirstDebrisItem) return 2 * kCreatureTriangles;
    if (item < kFirstPickupItem) return 2 * kMostLimbTriangles;
    return 2 * kOrbTriangles;
}

}  // namespace

// Only the address of the scene is kept, so the scene must outlive the returned items.
ModelPassItems world_model_items(const WorldScene& scene) {
    return {kWorldItemCount, draw_world_item, most_world_item_commands, &scene};
}

// Bone colour darkens with level in integer steps: level 1 gives 236, 236, 228 and level 100 gives
// 19, 19, 19, the yellowish tint fading out on the way. A level outside 1 to 100 is coloured as
// level 1. A hit flash sets red to 255 and averages the others towards 255 and 210, so level 1
// flashes 255, 245, 219.
void creature_colour(const Creature& creature, float colour[3]) {
    int l = creature.level >= 1 && creature.level <= 100 ? creature.level - 1 : 0;
    int u = 236 - (l * 220) / 100;
    int v = u - (800 - 8 * l) / 100;
    if (creature.hit_flash > 0.0f) {
        colour[0] = 255.0f;
        colour[1] = static_cast<float>((u + 255) / 2);
        colour[2] = static_cast<float>((v + 210) / 2);
    } else {
        colour[0] = static_cast<float>(u);
        colour[1] = static_cast<float>(u);
        colour[2] = static_cast<float>(v);
    }
}

// Estimates the height on screen from the depth of a point near the head. With scale 1, height 100
// and depth 2 the result is about 73.
float creature_screen_size(const ModelRaster& raster, const Creature& creature) {
    float s = creature_scale(creature);
    CellPoint head = project_to_cells(raster, {creature.pos.x, creature.pos.y + 0.95f * s, creature.pos.z});
    // Without this floor a creature at or behind the eye would divide by zero or come out
    // negative; with it the size is very large.
    float depth = head.depth > 0.08f ? head.depth : 0.08f;
    return s * 1.88f * static_cast<float>(raster.height) / (depth * 1.28f);
}

// Checks neither the active flag nor the reach; draw_creature does that before calling. Detached
// limbs are left out.
void emit_creature(const Creature& creature, const Pose& pose, TriangleSink sink) {
    Vec3 hint = creature_right(creature);
    if (attached(creature, kSpineLimb)) {
        for (int arm : kCollarArms) {
            if (attached(creature, arm)) draw_limb(collarbone(creature, pose, arm), hint, sink);
        }
    }
    for (int j = kLimbCount - 1; j >= 0; --j) {
        if (attached(creature, j)) draw_limb(pose.limbs[j], hint, sink);
    }
}

void emit_pickup_orb(const Pickup& pickup, int slot, uint8_t stage, TriangleSink sink) {
    float radius = 0.08f;
    int32_t mode = kModeGold;
    if (slot < 0) {
        // Past the last stage there is no key to hunt; its colour stays the last one.
        radius = 0.16f;
        // Needs the three key modes to be consecutive from kModeGreen: stage 1 gives kModeGreen +
        // 1, and stage 5 is held at kModeGreen + 2.
        mode = kModeGreen + (stage < 2 ? stage : 2);
    } else if (slot == kPrizeSlot) {
        radius = 0.28f;
    }
    // The orb bobs 0.07 up and down, one full cycle per 1.57 of age.
    Vec3 centre = {pickup.x, pickup.y + 0.07f * fast_sin(4.0f * pickup.age), pickup.z};
    Vec3 points[kOrbPointCount];
    for (int j = 0; j < kOrbPointCount; ++j) {
        // A midpoint such as {0, 1, 1} has length 1.414, so the factor brings it back to the
        // radius. All points then lie on one sphere, which makes the split octahedron look round.
        float k = j >= 6 ? radius * kEdgeMidpointLength : radius;
        points[j] = {centre.x + k * kOrbPoints[j][0], centre.y + k * kOrbPoints[j][1], centre.z + k * kOrbPoints[j][2]};
    }
    // Each octahedron face split into four at its edge midpoints.
    constexpr int kSplit[4][3] = {{0, 3, 5}, {3, 1, 4}, {5, 4, 2}, {3, 4, 5}};
    // The split indices pick from a face row: 0 to 2 are its corners, 3 to 5 its midpoints. Three
    // triangles take a corner each and the last fills the middle.
    for (const auto& face : kOrbFaces) {
        for (const auto& tri : kSplit) {
            sink.emit(sink.user, points[face[tri[0]]], points[face[tri[1]]], points[face[tri[2]]], mode);
        }
    }
}

// Bad sizes, a missing run, or a b that is zero, negative or NaN return before the raster is
// touched.
void draw_world_models(ModelRaster& raster, int width, int height, const Player& player, const RunState* run, float b) {
    if (width < 1 || width > kMaxFrameWidth || height < 1 || height > kMaxFrameHeight) return;
    if (run == nullptr || !(b > 0.0f)) return;
    set_up_model_pass(raster, width, height, {player.pos.x, player.pos.y, player.pos.z, player.yaw, player.pitch}, b,
                      0);
    // The items point at this local scene, so drawing has to be finished before the function
    // returns.
    WorldScene scene = {&player, run};
    draw_model_pass_in_bands(raster, world_model_items(scene));
}
