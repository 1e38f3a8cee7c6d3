// Feeds arbitrary bytes to the save loader as if they were the file just read, once as
// they are and once with a correct checksum, so that the checks behind the checksum
// (sizes, settings, older versions with their level reset) see every shape of content.
// What a file loads into is then drawn by the HUD on every screen, and played for one
// sub-step (streaming, walking, progression) and rendered, so a file whose checksum is
// right but whose records are not what the game writes cannot crash or hang the game.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/cell_frame.h"
#include "core/game.h"
#include "core/records.h"
#include "core/settings.h"
#include "game/movement.h"
#include "game/progression.h"
#include "game/run_setup.h"
#include "render/frame_render.h"
#include "render/hud.h"
#include "save/save_file.h"

namespace {

Game game;  // the one game of this program (too large for a stack)

uint8_t* image_bytes() { return reinterpret_cast<uint8_t*>(&save_state.save_image); }

uint32_t copy_into_image(const uint8_t* data, size_t size) {
    const uint32_t count = size < kSaveImageCapacity ? static_cast<uint32_t>(size) : kSaveImageCapacity;
    if (count > 0) std::memcpy(image_bytes(), data, count);
    return count;
}

void seal_image(uint32_t count) {
    if (count < kChecksumStart) return;
    const uint32_t checksum = fnv1a(image_bytes() + kChecksumStart, count - kChecksumStart);
    for (int i = 0; i < 4; ++i) image_bytes()[4 + i] = static_cast<uint8_t>(checksum >> (8 * i));
}

void draw_every_screen() {
    cell_grid.frame_width = 80;
    cell_grid.frame_height = 25;
    for (int screen = kMenuNone; screen <= kMenuEraseConfirm; ++screen) {
        game.flow.menu_screen = screen;
        game.flow.shop_open = screen == kMenuNone;
        draw_hud_and_overlays(game, 80, 25);
    }
}

void play_one_sub_step() {
    uint8_t keys[256] = {};
    keys[static_cast<uint8_t>('W')] = 1;
    keys[static_cast<uint8_t>('D')] = 1;
    refresh_world(game.run, game.player);
    move_player(game.run, game.player, keys, 0.04f);
    refresh_world(game.run, game.player);
    progression_step(game.run, game.player, 0.04f);
    render_frame(game, 24, 8);
}

void load_once(const uint8_t* data, size_t size, bool sealed) {
    const uint32_t count = copy_into_image(data, size);
    if (sealed) seal_image(count);
    const Settings before = game.settings;
    const int result = accept_saved_run(count, game);
    if (result == 0 && std::memcmp(&before, &game.settings, sizeof(Settings)) != 0) __builtin_trap();
    if (result != 0 && !settings_in_range(game.settings)) __builtin_trap();
    if (result == 2) {
        draw_every_screen();
        play_one_sub_step();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    game.settings = kDefaultSettings;
    load_once(data, size, false);
    load_once(data, size, true);
    return 0;
}
