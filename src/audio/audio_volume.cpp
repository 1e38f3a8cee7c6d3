#include "audio/audio_volume.h"

#include "audio/sound_events.h"
#include "core/settings.h"

namespace {

constexpr uint32_t kLoudest = 10;

// The effective volume of one channel: 0 while it is switched off, never above 10.
uint32_t effective_volume(const Settings& settings, uint8_t volume, uint8_t on_flag) {
    if ((settings.audio_flags & on_flag) == 0) return 0;
    return volume < kLoudest ? volume : kLoudest;
}

}  // namespace

void apply_audio_volume(const Settings& settings) {
    const uint32_t sound = effective_volume(settings, settings.sound_volume, kAudioSoundOn);
    const uint32_t music = effective_volume(settings, settings.music_volume, kAudioMusicOn);
    volume_levels.exchange((kLoudest - sound) * 16 + (kLoudest - music));
}
