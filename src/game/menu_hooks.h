#pragma once

// Hands the game update the save file (write_save), the volume word
// (apply_audio_volume) and the shop's prices (upgrade_price of the current run).
// Called once by start-up, before the first update.
void install_save_and_shop_hooks();
