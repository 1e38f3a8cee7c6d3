/*
 * Holds the atomics shared with the audio thread; repeated requests merge into one bit.
 */
#include "audio/sound_events.h"

std::atomic<uint32_t> sound_events{0};
std::atomic<uint32_t> volume_levels{0};
std::atomic<bool> audio_thread_running{false};

void raise_sound_event(uint32_t code) {
    if (!audio_thread_running.load() || code >= kSoundEventCount) return;
    sound_events.fetch_or(1u << code);
}
