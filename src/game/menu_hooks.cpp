/*
 * Fills the update's hook table with the real save, volume and price functions; the price hook
 * binds current_run, so callers pass only a row.
 */
#include "game/menu_hooks.h"

#include "creatures/upgrades.h"
#include "game/game_hooks.h"
#include "game/records.h"
#include "game/settings.h"
#include "save/save_file.h"

namespace {

uint32_t current_upgrade_price(int32_t row) { return upgrade_price(current_run, row); }

}  // namespace

void install_save_and_shop_hooks() {
    game_hooks.write_save = write_save;
    game_hooks.apply_audio_volume = apply_audio_volume;
    game_hooks.upgrade_price = current_upgrade_price;
}
