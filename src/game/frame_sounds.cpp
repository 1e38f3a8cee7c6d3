/*
 * Adds up the walked distance in game.flow across frames and compares two snapshots for gains and
 * losses, raising at most one sound event for each kind of change.
 */
#include "game/frame_sounds.h"

#include "audio/sound_events.h"
#include "core/scalar_math.h"

namespace {

void count_footsteps(Game& game, const FrameSnapshot& before, const FrameSnapshot& after) {
    if (!in_play(game)) return;
    float dx = after.x - before.x;
    float dz = after.z - before.z;
    float distance = fast_sqrt(dx * dx + dz * dz);
    float& walked = game.flow.step_distance;
    // A jump of a metre or more (the return to the start on a restart) is no walk.
    if (distance < 1.0f) walked += distance;
    // Distance beyond the spacing is dropped, so a frame gives one footstep at most.
    if (walked >= kFootstepSpacing) {
        walked = 0.0f;
        raise_sound_event(kSoundStep);
    }
}

}  // namespace

FrameSnapshot take_frame_snapshot(const Game& game) {
    return {game.player.pos.x, game.player.pos.z, game.run.coins, game.run.keys_found, game.run.health};
}

void raise_frame_sound_events(Game& game, const FrameSnapshot& before, const FrameSnapshot& after) {
    count_footsteps(game, before, after);
    // Coins and a key gained in the same frame share one chime.
    if (after.coins > before.coins || after.keys_found > before.keys_found) raise_sound_event(kSoundCoin);
    if (after.health < before.health) {
        // The check above keeps this difference positive before it is made unsigned.
        game.flow.last_damage_taken = static_cast<uint32_t>(before.health - after.health);
        raise_sound_event(kSoundHit);
    }
}
