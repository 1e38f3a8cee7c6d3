// Probe command: the triangles a model primitive, a creature, the sword or a pickup's orb
// hands to its triangle sink, in order, one line each.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/creature.h"
#include "core/records.h"
#include "creatures/pose.h"
#include "probe_commands.h"
#include "render/model_passes.h"
#include "render/model_primitives.h"

namespace {

// Builds a limb, creature, sword cooldown or pickup from command-line words and passes it to the
// game's own emit functions, with a sink that prints each triangle as it arrives. Each run_
// function parses all its arguments before it emits anything and returns false on bad input, so a
// usage error leaves standard output empty. The model command picks the function by its first word
// and turns the result into the exit code.
constexpr const char* kUsage =
    "usage: glimmerholt-probe model limb KIND P0X P0Y P0Z P1X P1Y P1Z RADIUS HINTX HINTY HINTZ\n"
    "       glimmerholt-probe model creature X Y Z YAW WALK_PHASE ATTACK_TIMER LEVEL LIMB_MASK\n"
    "       glimmerholt-probe model sword COOLDOWN\n"
    "       glimmerholt-probe model orb X Y Z AGE SLOT STAGE\n";

bool parse_float(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    // Infinity minus itself and NaN minus itself are both NaN, which equals nothing, so only
    // finite numbers pass.
    return end != text && *end == '\0' && value - value == 0.0f;
}

// A whole-string integer within [low, high]; base 0 also takes 0x hex.
bool parse_integer(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 0);
    // Text too large for long long comes back as the type's extreme value, which the callers' much
    // narrower ranges reject. Base 0 also reads a leading 0 as octal: "010" is 8.
    return end != text && *end == '\0' && value >= low && value <= high;
}

// Stops at the first bad word and leaves the later values unset, so callers must not use the array
// after false.
bool parse_floats(char** words, int count, float* values) {
    for (int i = 0; i < count; ++i) {
        if (!parse_float(words[i], values[i])) return false;
    }
    return true;
}

void print_triangle(void*, const Vec3& a, const Vec3& b, const Vec3& c, int32_t mode) {
    // Nine significant digits are enough to tell any two floats apart, so a changed bit in a
    // coordinate shows in the text.
    std::printf("tri %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", static_cast<int>(mode),
                static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(a.z), static_cast<double>(b.x),
                static_cast<double>(b.y), static_cast<double>(b.z), static_cast<double>(c.x), static_cast<double>(c.y),
                static_cast<double>(c.z));
}

constexpr TriangleSink kPrintSink = {print_triangle, nullptr};

bool run_limb(int argc, char** argv) {
    long long kind = 0;
    float values[10];
    // The count is checked first, which keeps the parsers within argv. After KIND come ten floats:
    // both end points, the radius and the hint.
    if (argc != 11 || !parse_integer(argv[0], 0, 255, kind) || !parse_floats(argv + 1, 10, values)) return false;
    Limb limb = {};
    limb.p0 = {values[0], values[1], values[2]};
    limb.p1 = {values[3], values[4], values[5]};
    limb.radius = values[6];
    limb.kind = static_cast<uint8_t>(kind);
    draw_limb(limb, {values[7], values[8], values[9]}, kPrintSink);
    return true;
}

bool run_creature(int argc, char** argv) {
    float values[6];
    long long level = 0;
    long long mask = 0;
    if (argc != 8 || !parse_floats(argv, 6, values)) return false;
    // The upper limits make the narrowing casts below lossless.
    if (!parse_integer(argv[6], 1, kBossLevel, level) || !parse_integer(argv[7], 0, kWholeLimbMask, mask)) return false;
    Creature creature = {};
    creature.pos = {values[0], values[1], values[2]};
    creature.yaw = values[3];
    creature.walk_phase = values[4];
    creature.attack_timer = values[5];
    creature.level = static_cast<uint8_t>(level);
    creature.limb_mask = static_cast<uint32_t>(mask);
    creature.active = 1;
    Pose pose;
    // The pose is computed from the creature's fields, so they must all be set by now, and
    // emit_creature needs both.
    compute_pose(creature, pose);
    emit_creature(creature, pose, kPrintSink);
    return true;
}

bool run_sword(int argc, char** argv) {
    float cooldown = 0.0f;
    if (argc != 1 || !parse_float(argv[0], cooldown)) return false;
    emit_sword(cooldown, kPrintSink);
    return true;
}

bool run_orb(int argc, char** argv) {
    float values[4];
    long long slot = 0;
    long long stage = 0;
    if (argc != 6 || !parse_floats(argv, 4, values)) return false;
    // -1 is accepted as well as the real slots, so this value must stay signed until the call.
    if (!parse_integer(argv[4], -1, kPrizeSlot, slot) || !parse_integer(argv[5], 0, 2, stage)) return false;
    Pickup pickup = {};
    pickup.x = values[0];
    pickup.y = values[1];
    pickup.z = values[2];
    pickup.age = values[3];
    pickup.present = 1;
    emit_pickup_orb(pickup, static_cast<int>(slot), static_cast<uint8_t>(stage), kPrintSink);
    return true;
}

int run_model_command(int argc, char** argv) {
    // Stays false for a missing or unknown word as well as for bad arguments, so all of them end
    // in the same usage text.
    bool done = false;
    if (argc >= 1) {
        if (std::strcmp(argv[0], "limb") == 0) done = run_limb(argc - 1, argv + 1);
        if (std::strcmp(argv[0], "creature") == 0) done = run_creature(argc - 1, argv + 1);
        if (std::strcmp(argv[0], "sword") == 0) done = run_sword(argc - 1, argv + 1);
        if (std::strcmp(argv[0], "orb") == 0) done = run_orb(argc - 1, argv + 1);
    }
    if (!done) {
        std::fputs(kUsage, stderr);
        std::fputs("Numbers are finite; KIND 0..255, LEVEL 1..102, LIMB_MASK 0..0x1FFFFF, SLOT -1..72, STAGE 0..2.\n",
                   stderr);
        return 2;
    }
    // The triangles are printed through a buffer; a failed final flush is reported as exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

const ProbeCommand kModelCommand{"model", "model limb|creature|sword|orb ...", run_model_command};

}  // namespace
