#include "game/frame_sounds.h"

#include "audio/sound_events.h"
#include "game/game_flow.h"
#include "game/records.h"
#include "render/scalar_math.h"

FrameSoundState frame_sound_state;

namespace {

bool playing() {
    return !game_flow.shop_open && game_flow.menu_screen == kMenuNone && current_run.escaped == 0;
}

void count_footsteps(const FrameWatch& before) {
    float dx = current_player.pos.x - before.x;
    float dz = current_player.pos.z - before.z;
    float distance = fast_sqrt(dx * dx + dz * dz);
    if (distance < kTeleportDistance) frame_sound_state.step_distance += distance;
    if (frame_sound_state.step_distance >= kFootstepDistance) {
        frame_sound_state.step_distance = 0.0f;
        raise_sound_event(kSoundStep);
    }
}

}  // namespace

FrameWatch watch_before_update() {
    return {current_player.pos.x, current_player.pos.z, current_run.coins, current_run.keys_found, current_run.health};
}

void raise_frame_sounds(const FrameWatch& before) {
    if (playing()) count_footsteps(before);
    if (current_run.coins > before.coins || current_run.keys_found > before.keys_found) raise_sound_event(kSoundCoin);
    if (current_run.health < before.health) {
        frame_sound_state.last_damage_taken = static_cast<uint32_t>(before.health - current_run.health);
        raise_sound_event(kSoundHit);
    }
}
