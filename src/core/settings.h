#pragma once
#include <cstdint>

// The four saved settings bytes (Game::settings); replaced by the save file at start-up,
// edited by the settings screen.
struct Settings {
    uint8_t music_volume;  // 0..10
    uint8_t sound_volume;  // 0..10
    uint8_t audio_flags;   // bit 0 music on, bit 1 sound on
    uint8_t fullscreen;    // 0..1
};
static_assert(sizeof(Settings) == 4);

constexpr Settings kDefaultSettings = {10, 10, 3, 1};
constexpr uint8_t kAudioMusicOn = 1;
constexpr uint8_t kAudioSoundOn = 2;
