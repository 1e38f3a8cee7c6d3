// A loaded game, rebuilt and played: a valid new game's save image with the input laid
// over its records, sealed with a right checksum, loaded, drawn by the HUD on every
// screen and played for one sub-step (streaming, walking, progression) and rendered. A
// file whose checksum is right but whose records are not what the game writes must not
// crash or hang the game.
// An input: one byte for the version (1 to 4; a version-1 file is 64 bytes shorter and
// its level is restarted), then bytes laid over the settings, the player, the run up to
// its world and the run after its world, in that order; then patches of the world's
// chunk cache, each a 32-bit offset (little-endian, taken modulo the cache's size), a
// length byte and that many bytes. Whatever the input does not reach stays as new_game
// made it, so inputs stay a few kilobytes while the image is 581 KB.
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

// The grid the frames here are drawn into, as the game session holds its own.
CellGrid grid;

// The run's bytes before and after its chunk cache.
constexpr uint32_t kRunHead = offsetof(RunState, world);
constexpr uint32_t kRunTailStart = offsetof(RunState, world) + sizeof(ChunkCache);
constexpr uint32_t kRunTail = sizeof(RunState) - kRunTailStart;

struct Region {
    uint32_t offset;  // in the save image
    uint32_t length;
};
constexpr Region kFieldRegions[] = {
    {offsetof(SaveImage, settings), sizeof(Settings)},
    {offsetof(SaveImage, player), sizeof(Player)},
    {offsetof(SaveImage, run), kRunHead},
    {static_cast<uint32_t>(offsetof(SaveImage, run)) + kRunTailStart, kRunTail},
};
constexpr uint32_t kWorldOffset = offsetof(SaveImage, run) + offsetof(RunState, world);

SaveImage new_game_image;  // the template every input starts from
Game game;                 // the one game of this program (too large for a stack)

uint8_t* image_bytes() { return reinterpret_cast<uint8_t*>(&save_image_storage()); }

uint32_t file_length(uint8_t version) { return version == '1' ? kVersion1FullSaveSize : kFullSaveSize; }

// Lays the input over the fields; returns how much of it was used.
size_t lay_over_fields(const uint8_t* data, size_t size) {
    size_t used = 0;
    for (const Region& region : kFieldRegions) {
        const size_t count = size - used < region.length ? size - used : region.length;
        std::memcpy(image_bytes() + region.offset, data + used, count);
        used += count;
    }
    return used;
}

void patch_world(const uint8_t* data, size_t size) {
    while (size >= 5) {
        const uint32_t offset = (static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                 static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24) %
                                sizeof(ChunkCache);
        size_t length = data[4];
        data += 5;
        size -= 5;
        if (length > size) length = size;
        if (length > sizeof(ChunkCache) - offset) length = sizeof(ChunkCache) - offset;
        std::memcpy(image_bytes() + kWorldOffset + offset, data, length);
        data += length;
        size -= length;
    }
}

void seal(uint32_t length) {
    const uint32_t checksum = fnv1a(image_bytes() + kChecksumStart, length - kChecksumStart);
    for (int i = 0; i < 4; ++i) image_bytes()[4 + i] = static_cast<uint8_t>(checksum >> (8 * i));
}

void draw_every_screen() {
    grid.frame_width = 80;
    grid.frame_height = 25;
    for (int screen = kMenuNone; screen <= kMenuEraseConfirm; ++screen) {
        game.flow.menu_screen = screen;
        game.flow.shop_open = screen == kMenuNone;
        draw_hud_and_overlays(grid, game, 80, 25);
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
    render_frame(game, grid, 24, 8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    new_game(game.run, game.player);
    std::memcpy(new_game_image.magic, "MQZ", 3);
    new_game_image.settings = kDefaultSettings;
    new_game_image.player = game.player;
    new_game_image.run = game.run;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::memcpy(&save_image_storage(), &new_game_image, sizeof(SaveImage));
    const uint8_t version = static_cast<uint8_t>('1' + data[0] % 4);
    save_image_storage().magic[3] = version;
    const size_t used = lay_over_fields(data + 1, size - 1);
    patch_world(data + 1 + used, size - 1 - used);
    const uint32_t length = file_length(version);
    seal(length);

    game.settings = kDefaultSettings;
    const LoadResult result = accept_saved_run(length, game);
    // Only settings out of range may turn a sealed file of the right length away.
    if (result == kLoadedNothing && settings_in_range(save_image_storage().settings)) __builtin_trap();
    if (result == kLoadedSettings) __builtin_trap();
    if (result == kLoadedGame) {
        draw_every_screen();
        play_one_sub_step();
    }
    return 0;
}
