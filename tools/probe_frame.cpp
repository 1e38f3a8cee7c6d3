// Probe command: one rendered frame of a new game, as the exact bytes the game would send
// for it, or only its glyphs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cell_frame.h"
#include "creatures/pose.h"
#include "game/run_setup.h"
#include "platform/platform.h"
#include "probe_commands.h"
#include "render/frame_render.h"
#include "render/render_workers.h"

namespace {

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

Game& game = probe_game();

constexpr const char* kUsage =
    "usage: glimmerholt-probe frame W H [X Z YAW PITCH] [--text] [--menu]\n"
    "         [--creature X Z YAW LEVEL [WALK_PHASE ATTACK_TIMER HIT_FLASH LIMB_MASK]]...\n"
    "         [--pickup SLOT X Z [AGE]]... [--debris KIND X Y Z]... [--cooldown SECONDS]\n";

// A whole-string finite number: no trailing characters, no infinity, no NaN.
bool parse_float(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0' && value - value == 0.0f;
}

bool parse_size(const char* text, int limit, int& value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > limit) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool parse_integer(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 0);
    return end != text && *end == '\0' && value >= low && value <= high;
}

// Things placed in the new game before the frame is rendered, with the floor level
// known only then. Feet, pickups and debris are put relative to the floor.
struct PlacedCreature {
    float values[7];  // x, z, yaw, walk_phase, attack_timer, hit_flash, then level
    uint32_t limb_mask;
};
struct PlacedPickup {
    int slot;  // -1 the key
    float x;
    float z;
    float age;
};
struct PlacedDebris {
    int kind;
    float x;
    float y;
    float z;
};

struct FrameRequest {
    int width;
    int height;
    bool text_only;
    bool start_menu;  // the main menu over the view, as the game shows it at start
    bool has_pose;
    float pose[4];  // x, z, yaw, pitch
    int creature_count;
    PlacedCreature creatures[kCreatureSlots];
    int pickup_count;
    PlacedPickup pickups[kPickupSlots + 1];
    int debris_count;
    PlacedDebris debris[kDebrisSlots];
    bool has_cooldown;
    float cooldown;
};

// How many of the words from argv[i] on parse as numbers, up to limit.
int numbers_ahead(int argc, char** argv, int i, int limit) {
    int n = 0;
    float ignored = 0.0f;
    while (n < limit && i + n < argc && parse_float(argv[i + n], ignored)) ++n;
    return n;
}

// --creature X Z YAW LEVEL [WALK_PHASE ATTACK_TIMER HIT_FLASH LIMB_MASK]; i at the first
// number, moved past the option's words.
bool parse_creature(int argc, char** argv, int& i, FrameRequest& request) {
    if (request.creature_count >= kCreatureSlots || numbers_ahead(argc, argv, i, 4) < 4) return false;
    PlacedCreature& placed = request.creatures[request.creature_count++];
    placed = {{0, 0, 0, 0, 0, 0, 0}, kWholeLimbMask};
    long long level = 0;
    if (!parse_float(argv[i], placed.values[0]) || !parse_float(argv[i + 1], placed.values[1]) ||
        !parse_float(argv[i + 2], placed.values[2]) || !parse_integer(argv[i + 3], 1, kBossLevel, level)) {
        return false;
    }
    placed.values[6] = static_cast<float>(level);
    i += 4;
    if (numbers_ahead(argc, argv, i, 4) == 0) return true;
    long long mask = 0;
    if (numbers_ahead(argc, argv, i, 4) < 4 || !parse_integer(argv[i + 3], 0, kWholeLimbMask, mask)) return false;
    for (int k = 0; k < 3; ++k) parse_float(argv[i + k], placed.values[3 + k]);
    placed.limb_mask = static_cast<uint32_t>(mask);
    i += 4;
    return true;
}

bool parse_pickup(int argc, char** argv, int& i, FrameRequest& request) {
    long long slot = 0;
    if (request.pickup_count > kPickupSlots || numbers_ahead(argc, argv, i, 3) < 3) return false;
    PlacedPickup& placed = request.pickups[request.pickup_count++];
    placed = {};
    if (!parse_integer(argv[i], -1, kPrizeSlot, slot)) return false;
    placed.slot = static_cast<int>(slot);
    parse_float(argv[i + 1], placed.x);
    parse_float(argv[i + 2], placed.z);
    i += 3;
    if (numbers_ahead(argc, argv, i, 1) == 1) parse_float(argv[i++], placed.age);
    return true;
}

bool parse_debris(int argc, char** argv, int& i, FrameRequest& request) {
    long long kind = 0;
    if (request.debris_count >= kDebrisSlots || numbers_ahead(argc, argv, i, 4) < 4) return false;
    if (!parse_integer(argv[i], 0, kLimbFoot, kind)) return false;
    PlacedDebris& placed = request.debris[request.debris_count++];
    placed.kind = static_cast<int>(kind);
    parse_float(argv[i + 1], placed.x);
    parse_float(argv[i + 2], placed.y);
    parse_float(argv[i + 3], placed.z);
    i += 4;
    return true;
}

// An option that places something; i at the option word, moved past its last word.
bool parse_placement(int argc, char** argv, int& i, FrameRequest& request, bool& matched) {
    matched = true;
    int next = i + 1;
    bool parsed = false;
    if (std::strcmp(argv[i], "--creature") == 0) {
        parsed = parse_creature(argc, argv, next, request);
    } else if (std::strcmp(argv[i], "--pickup") == 0) {
        parsed = parse_pickup(argc, argv, next, request);
    } else if (std::strcmp(argv[i], "--debris") == 0) {
        parsed = parse_debris(argc, argv, next, request);
    } else if (std::strcmp(argv[i], "--cooldown") == 0) {
        parsed = next < argc && parse_float(argv[next], request.cooldown);
        request.has_cooldown = true;
        next += 1;
    } else {
        matched = false;
        return true;
    }
    i = next - 1;
    return parsed;
}

bool parse_request(int argc, char** argv, FrameRequest& request) {
    const char* words[6];
    int count = 0;
    request = {};
    for (int i = 0; i < argc; ++i) {
        bool placement = false;
        if (!parse_placement(argc, argv, i, request, placement)) return false;
        if (placement) continue;
        if (std::strcmp(argv[i], "--text") == 0) {
            request.text_only = true;
        } else if (std::strcmp(argv[i], "--menu") == 0) {
            request.start_menu = true;
        } else if (count < 6) {
            words[count++] = argv[i];
        } else {
            return false;
        }
    }
    if (count != 2 && count != 6) return false;
    if (!parse_size(words[0], kMaxFrameWidth, request.width)) return false;
    if (!parse_size(words[1], kMaxFrameHeight, request.height)) return false;
    request.has_pose = count == 6;
    for (int i = 0; request.has_pose && i < 4; ++i) {
        if (!parse_float(words[2 + i], request.pose[i])) return false;
    }
    return true;
}

void write_glyphs(int width, int height) {
    char line[kMaxFrameWidth + 1];
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            line[column] = static_cast<char>(grid.frame_cells[row * width + column].glyph);
        }
        line[width] = '\n';
        std::fwrite(line, 1, static_cast<size_t>(width) + 1, stdout);
    }
}

// A debris piece of the given kind: that limb of a creature's rest pose, moved so that its
// first end point is at (x, y, z).
Limb debris_limb(int kind, float x, float y, float z) {
    constexpr int kLimbOfKind[5] = {kLeftLegLimbs, kSkullLimb, kLeftRibLimbs + 1, kLeftArmLimbs + 2, kLeftLegLimbs + 2};
    Creature rest = {};
    rest.level = 1;
    Pose pose;
    compute_pose(rest, pose);
    Limb limb = pose.limbs[kLimbOfKind[kind]];
    Vec3 shift = {x - limb.p0.x, y - limb.p0.y, z - limb.p0.z};
    limb.p0 = {x, y, z};
    limb.p1 = {limb.p1.x + shift.x, limb.p1.y + shift.y, limb.p1.z + shift.z};
    return limb;
}

// Debris slots the run does not use yet are taken in order.
Debris* free_debris(RunState& run) {
    for (Debris& piece : run.debris) {
        if (!piece.active) return &piece;
    }
    return nullptr;
}

void place_requested(const FrameRequest& request, RunState& run) {
    float floor = run.floor_level;
    // Creatures asked for replace the whole table, so that the frame shows exactly them
    // and not the new game's own spawns.
    if (request.creature_count > 0) {
        for (Creature& creature : run.creatures) creature = {};
    }
    for (int i = 0; i < request.creature_count; ++i) {
        Creature* creature = &run.creatures[i];
        const PlacedCreature& placed = request.creatures[i];
        creature->pos = {placed.values[0], floor, placed.values[1]};
        creature->yaw = placed.values[2];
        creature->walk_phase = placed.values[3];
        creature->attack_timer = placed.values[4];
        creature->hit_flash = placed.values[5];
        creature->level = static_cast<uint8_t>(placed.values[6]);
        creature->limb_mask = placed.limb_mask;
        creature->hp = 1;
        creature->active = 1;
    }
    for (int i = 0; i < request.pickup_count; ++i) {
        const PlacedPickup& placed = request.pickups[i];
        Pickup& pickup = placed.slot < 0 ? run.key : run.pickups[placed.slot];
        pickup = {placed.x, floor + 0.35f, placed.z, placed.age, 1, 2, {0, 0}};
    }
    for (int i = 0; i < request.debris_count; ++i) {
        Debris* piece = free_debris(run);
        if (piece == nullptr) break;
        const PlacedDebris& placed = request.debris[i];
        *piece = {};
        piece->limb = debris_limb(placed.kind, placed.x, floor + placed.y, placed.z);
        piece->active = 1;
    }
    if (request.has_cooldown) run.attack_cooldown = request.cooldown;
}

int run_frame_command(int argc, char** argv) {
    FrameRequest request;
    if (!parse_request(argc, argv, request)) {
        std::fputs(kUsage, stderr);
        std::fputs("W is 1..512 and H is 1..160 cells; X, Z, YAW and PITCH are finite numbers.\n", stderr);
        std::fputs("LEVEL 1..102, LIMB_MASK 0..0x1FFFFF, SLOT -1 (the key) ..72, KIND 0..4; Y above the floor.\n",
                   stderr);
        return 2;
    }
    new_game(game.run, game.player);
    if (request.has_pose) {
        place_player(game.run, game.player, request.pose[0], request.pose[1], request.pose[2], request.pose[3]);
    }
    place_requested(request, game.run);
    if (request.start_menu) {
        // Start-up without a saved game: the main menu with "New Game" selected.
        game.flow.menu_screen = kMenuMain;
        game.flow.menu_cursor = 1;
    }
    // Rendered as the game renders: on as many workers as it would use.
    start_render_workers(choose_render_worker_count(processor_count(), render_threads_requested()));
    render_frame(game, grid, request.width, request.height);
    stop_render_workers();
    if (request.text_only) {
        write_glyphs(request.width, request.height);
    } else {
        static EscapeFrameText frame_text;
        encode_escape_frame(grid, frame_text, request.width, request.height, false);
        std::fwrite(frame_text.bytes, 1, frame_text.length, stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

const ProbeCommand kFrameCommand{"frame",
                                 "frame W H [X Z YAW PITCH] [--text] [--menu] [--creature ...] [--pickup ...] "
                                 "[--debris ...] [--cooldown S]",
                                 run_frame_command};

}  // namespace
