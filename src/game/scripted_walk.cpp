#include "game/scripted_walk.h"

#include "game/movement.h"
#include "game/run_setup.h"

namespace {
constexpr int kFramesPerTurn = 45;     // a second and a half each way
constexpr int32_t kTurnPixels = 14;    // cursor pixels a frame: about a radian a second
constexpr int kWalkKey = 'W';  // the virtual-key code of W is its capital letter
}  // namespace

void scripted_walk_step(RunState& run, Player& player, int frame) {
    uint8_t keys[256] = {};
    keys[kWalkKey] = 1;
    bool turning_right = (frame / kFramesPerTurn) % 2 == 0;
    turn_view(player, turning_right ? kTurnPixels : -kTurnPixels, 0);
    move_player(run, player, keys, kScriptedWalkStepSeconds);
    refresh_world(run, player);
}
