#pragma once
#include <atomic>
#include <cstdint>

enum SoundEvent : uint32_t {
    kSoundStep = 0,
    kSoundSwing = 1,
    kSoundHit = 2,
    kSoundCoin = 3,
    kSoundKill = 4,
};
constexpr uint32_t kSoundEventCount = 5;

// Pending sound bits, ORed in by the main thread and taken by the audio thread.
extern std::atomic<uint32_t> sound_events;
// Music attenuation in bits 0..3, sound attenuation from bit 4 (steps of 0.1).
extern std::atomic<uint32_t> volume_levels;
// Whether an audio thread is running; sounds are raised only then.
extern std::atomic<bool> audio_thread_running;

// Requests a sound effect; does nothing without an audio thread or for unknown codes.
void raise_sound_event(uint32_t code);
