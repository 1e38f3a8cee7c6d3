// Probe commands over the creatures and the sword:
//   pose X Y Z YAW WALK_PHASE ATTACK_TIMER LEVEL   the 21 limbs of that creature
//   fight SECONDS [--swing] [--duel]               a new game run by the real game update,
//                                                  one line per event, then the final state;
//                                                  --duel starts it as the duel save does
//   duel save [COINS] | info                       the end-to-end tests' save file: a fresh
//                                                  game with one skeleton just in front of the
//                                                  player (holding COINS, default 0); and what
//                                                  a save holds of the fight
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/scalar_math.h"
#include "creatures/creature_table.h"
#include "creatures/pose.h"
#include "game/game_update.h"
#include "game/run_setup.h"
#include "platform/input_focus.h"
#include "probe_commands.h"
#include "save/save_file.h"
#include "world/world_queries.h"

namespace {

Game& game = probe_game();

// A whole-string finite float: no trailing characters, no NaN or infinity.
bool parse_float(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0' && value - value == 0.0f;
}

bool parse_count(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

double d(float v) { return static_cast<double>(v); }

// --- pose ----------------------------------------------------------------------------

int run_pose_command(int argc, char** argv) {
    float values[6];
    long level = 0;
    bool ok = argc == 7 && parse_count(argv[6], 0, 255, level);
    for (int i = 0; ok && i < 6; ++i) ok = parse_float(argv[i], values[i]);
    if (!ok) {
        std::fputs("usage: glimmerholt-probe pose X Y Z YAW WALK_PHASE ATTACK_TIMER LEVEL\n", stderr);
        return 2;
    }
    Creature creature{};
    creature.pos = {values[0], values[1], values[2]};
    creature.yaw = values[3];
    creature.walk_phase = values[4];
    creature.attack_timer = values[5];
    creature.level = static_cast<uint8_t>(level);
    Pose pose;
    compute_pose(creature, pose);
    for (int i = 0; i < kLimbCount; ++i) {
        const Limb& l = pose.limbs[i];
        std::printf("limb %d %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", i, l.kind, d(l.radius), d(l.p0.x), d(l.p0.y),
                    d(l.p0.z), d(l.p1.x), d(l.p1.y), d(l.p1.z));
    }
    return 0;
}

// --- fight ---------------------------------------------------------------------------

// The game's window, always focused, with no input of its own: the probe clicks through
// the click words.
int probe_window;
bool no_records(uint32_t* count) {
    *count = 0;
    return true;
}
bool read_none(InputRecord*, uint32_t, uint32_t* count) {
    *count = 0;
    return true;
}
WindowHandle the_window() { return &probe_window; }
bool no_key(uint32_t) { return false; }
bool engage(WindowHandle) { return true; }
void release() {}
bool no_look(int32_t*, int32_t*) { return false; }
WindowHandle no_capture() { return nullptr; }
constexpr InputSystem kProbeInput = {
    .count_input_records = no_records,
    .read_input_records = read_none,
    .foreground_window = the_window,
    .find_game_window = the_window,
    .key_down = no_key,
    .engage_capture = engage,
    .release_capture = release,
    .track_capture = no_look,
    .captured_window = no_capture,
};

constexpr float kPi = 3.14159265f;

// An arctangent of the probe's own (a few 1e-5 rad), so that both builds aim alike.
float atan_unit(float t) {
    float q = t * t;
    return t * (0.9998660f + q * (-0.3302995f + q * (0.1801410f + q * (-0.0851330f + q * 0.0208351f))));
}
float atan2_probe(float y, float x) {
    float ax = x < 0.0f ? -x : x;
    float ay = y < 0.0f ? -y : y;
    if (ax == 0.0f && ay == 0.0f) return 0.0f;
    float a = ax >= ay ? atan_unit(ay / ax) : kPi / 2.0f - atan_unit(ax / ay);
    if (x < 0.0f) a = kPi - a;
    return y < 0.0f ? -a : a;
}

// Turns the player to the target point of the nearest active creature.
void face_nearest_creature(const RunState& run, Player& player) {
    int nearest = -1;
    float best = 0.0f;
    for (int slot = 0; slot < kCreatureSlots; ++slot) {
        const Creature& c = run.creatures[slot];
        if (!c.active) continue;
        float d2 = distance_sq(c.pos.x, c.pos.z, player.pos.x, player.pos.z);
        if (nearest < 0 || d2 < best) {
            nearest = slot;
            best = d2;
        }
    }
    if (nearest < 0) return;
    const Creature& c = run.creatures[nearest];
    float dx = c.pos.x - player.pos.x;
    float dz = c.pos.z - player.pos.z;
    float dy = c.pos.y + 1.25f - player.pos.y;
    player.yaw = atan2_probe(dx, dz);
    float pitch = atan2_probe(dy, fast_sqrt(dx * dx + dz * dz));
    player.pitch = pitch > 1.2f ? 1.2f : (pitch < -1.2f ? -1.2f : pitch);
}

constexpr float kDuelDistance = 0.8f;  // close enough that its coin lands within reach of a pickup

// After a new game: one level-1 skeleton just in front of the player, facing it, and
// nobody else, now or later (the spawn timer is far off).
void set_up_duel() {
    for (Creature& c : game.run.creatures) c.active = 0;
    game.run.spawn_timer = 1000.0f;
    game.player.pitch = 0.0f;
    const Player& p = game.player;
    place_creature(game.run, 0, p.pos.x, p.pos.z + kDuelDistance, game.run.floor_level, kPi, 1);
}

// The run's values the events are read from, before a step.
struct Snapshot {
    Creature creatures[kCreatureSlots];
    uint8_t present[kPickupSlots];
    uint32_t coins;
    uint32_t kills;
    uint8_t health;
};
// The run as it was before the current sub-step; the fight command's own, main thread.
Snapshot before;

void take_snapshot(Snapshot& s) {
    std::memcpy(s.creatures, game.run.creatures, sizeof s.creatures);
    for (int i = 0; i < kPickupSlots; ++i) s.present[i] = game.run.pickups[i].present;
    s.coins = game.run.coins;
    s.kills = game.run.kills;
    s.health = game.run.health;
}

int popcount(uint32_t v) {
    int n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

void print_swing(const char* clock) {
    static const char* const kResults[] = {"miss", "hit", "critical"};
    uint8_t result = game.run.last_attack_result;
    uint32_t damage = result != 0 ? (game.run.last_hit & ~0x80000000u) : 0;
    std::printf("%s swing %s damage %u\n", clock, kResults[result < 3 ? result : 0], static_cast<unsigned>(damage));
}

void print_creature_events(const char* clock) {
    for (int slot = 0; slot < kCreatureSlots; ++slot) {
        const Creature& was = before.creatures[slot];
        const Creature& now = game.run.creatures[slot];
        int lost = popcount(was.limb_mask & ~now.limb_mask);
        if (was.active && lost > 0) std::printf("%s limbs slot %d lost %d\n", clock, slot, lost);
        if (was.active && !now.active) {
            const char* what = now.hp == 0 ? "kill" : "despawn";
            std::printf("%s %s slot %d level %u\n", clock, what, slot, now.level);
        }
        if (!was.active && now.active) {
            std::printf("%s spawn slot %d level %u at %.9g %.9g\n", clock, slot, now.level, d(now.pos.x), d(now.pos.z));
        }
    }
}

void print_run_events(const char* clock) {
    if (game.run.health < before.health) {
        std::printf("%s blow damage %u health %u\n", clock, before.health - game.run.health, game.run.health);
    }
    int dropped = 0;
    for (int i = 0; i < kPickupSlots; ++i) dropped += !before.present[i] && game.run.pickups[i].present;
    if (dropped > 0) std::printf("%s coins dropped %d\n", clock, dropped);
    if (game.run.coins > before.coins) {
        std::printf("%s coins collected %u total %u\n", clock, static_cast<unsigned>(game.run.coins - before.coins),
                    static_cast<unsigned>(game.run.coins));
    }
    if (before.health > 0 && game.run.health == 0) std::printf("%s death\n", clock);
}

void start_probe_game() {
    input_system = &kProbeInput;
    set_focus_windows(&probe_window, &probe_window);
    game.flow = {};
    game.settings = kDefaultSettings;
    new_game(game.run, game.player);
}

int run_fight_command(int argc, char** argv) {
    long seconds = 0;
    bool swing = false;
    bool duel = false;
    bool ok = argc >= 1 && parse_count(argv[0], 0, 100000, seconds);
    for (int i = 1; ok && i < argc; ++i) {
        bool* flag = std::strcmp(argv[i], "--swing") == 0 ? &swing : std::strcmp(argv[i], "--duel") == 0 ? &duel : nullptr;
        ok = flag != nullptr && !*flag;
        if (ok) *flag = true;
    }
    if (!ok) {
        std::fputs("usage: glimmerholt-probe fight SECONDS [--swing] [--duel]\n", stderr);
        return 2;
    }
    start_probe_game();
    if (duel) set_up_duel();
    std::memset(&before, 0, sizeof before);  // the level's first creatures are reported too
    print_creature_events("t 0.00");
    const long steps = seconds * 25;  // sub-steps of 0.04 s
    for (long step = 0; step < steps; ++step) {
        char clock[32];
        long ms = (step + 1) * 40;
        std::snprintf(clock, sizeof clock, "t %ld.%02ld", ms / 1000, (ms % 1000) / 10);
        take_snapshot(before);
        bool swinging = swing && game.run.health > 0 && game.run.attack_cooldown <= 0.0f;
        if (swinging) {
            face_nearest_creature(game.run, game.player);
            click_words.click_count.store(1);
        }
        game_update(game, 0.04f);
        if (swinging) print_swing(clock);
        print_creature_events(clock);
        print_run_events(clock);
    }
    int active = 0;
    int debris = 0;
    for (const Creature& c : game.run.creatures) active += c.active;
    for (const Debris& piece : game.run.debris) debris += piece.active;
    std::printf("state health %u kills %u coins %u active %d debris %d\n", game.run.health,
                static_cast<unsigned>(game.run.kills), static_cast<unsigned>(game.run.coins), active, debris);
    return 0;
}

// --- duel: the end-to-end fixture ------------------------------------------------------

// coins: what the player holds before the fight (the journal fixture buys an upgrade).
int write_duel_save(uint32_t coins) {
    game.settings = kDefaultSettings;
    game.settings.fullscreen = 0;  // the tests read the console at its own size
    game.flow = {};
    new_game(game.run, game.player);
    set_up_duel();
    game.run.coins = coins;
    game.flow.has_save = true;
    write_save(game);
    if (game.flow.save_failed) {
        std::fputs("save failed\n", stderr);
        return 1;
    }
    std::printf("duel saved: slot 0 level 1 hp %u at %.9g %.9g\n", game.run.creatures[0].hp,
                d(game.run.creatures[0].pos.x), d(game.run.creatures[0].pos.z));
    return 0;
}

int print_duel_info() {
    game.settings = kDefaultSettings;
    if (load_saved_run(game) != 2) {
        std::fputs("no saved game\n", stderr);
        return 1;
    }
    const Creature& c = game.run.creatures[0];
    std::printf("kills %u coins %u health %u slot0 active %u hp %u\n", static_cast<unsigned>(game.run.kills),
                static_cast<unsigned>(game.run.coins), game.run.health, c.active, c.hp);
    return 0;
}

int run_duel_command(int argc, char** argv) {
    if (argc == 1 && std::strcmp(argv[0], "save") == 0) return write_duel_save(0);
    if (argc == 2 && std::strcmp(argv[0], "save") == 0) {
        char* end = nullptr;
        unsigned long coins = std::strtoul(argv[1], &end, 10);
        if (*end == '\0' && end != argv[1] && coins <= 1000) return write_duel_save(static_cast<uint32_t>(coins));
    }
    if (argc == 1 && std::strcmp(argv[0], "info") == 0) return print_duel_info();
    std::fputs("usage: glimmerholt-probe duel save [COINS] | info\n", stderr);
    return 2;
}

const ProbeCommand kPoseCommand{"pose", "pose X Y Z YAW WALK_PHASE ATTACK_TIMER LEVEL", run_pose_command};
const ProbeCommand kFightCommand{"fight", "fight SECONDS [--swing] [--duel]", run_fight_command};
const ProbeCommand kDuelCommand{"duel", "duel save [COINS] | info", run_duel_command};

}  // namespace
