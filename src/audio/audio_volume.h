#pragma once
#include "core/settings.h"

// Turns the settings into the audio thread's volume word (sound attenuation steps
// from bit 4, music attenuation in bits 0..3) and hands it over atomically.
void apply_audio_volume(const Settings& settings);
