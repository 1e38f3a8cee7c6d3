#pragma once
#include <cstddef>
#include <cstdint>

// The music and sound-effect synthesiser: portable float arithmetic at a fixed rate, so
// that every build produces the same samples. The audio device threads of the platform
// backends each own a Synth and call render_audio with it for each buffer they hand to
// the device.

constexpr uint32_t kSampleRate = 22050;      // stereo frames per second
constexpr uint32_t kFramesPerBuffer = 512;   // about 23.2 ms
constexpr uint32_t kChannels = 2;            // left sample first in each frame
constexpr uint32_t kSamplesPerBuffer = kFramesPerBuffer * kChannels;
constexpr uint32_t kBufferBytes = kSamplesPerBuffer * 2;
constexpr uint32_t kBuffersInFlight = 3;

constexpr uint32_t kOscillatorCount = 9;
constexpr uint32_t kSineTableSize = 256;
constexpr uint32_t kEchoFrames = 8192;
constexpr uint32_t kEffectCount = 5;

// Oscillator numbers.
constexpr uint32_t kOscBass0 = 0;
constexpr uint32_t kOscModulator = 3;
constexpr uint32_t kOscMelody = 4;
constexpr uint32_t kOscHit = 5;
constexpr uint32_t kOscChimeLow = 6;
constexpr uint32_t kOscChimeHigh = 7;
constexpr uint32_t kOscBlip = 8;

// The phase increment per frame of a 1 Hz oscillator: 2^32 / 22050.
constexpr float kPhasePerHz = 194783.094f;

// The sound of a kill runs blips for this many frames (0.65 s); the first blip of a run
// starts this many frames after the kill.
constexpr int32_t kKillFrames = 14332;
constexpr int32_t kFirstBlipDelay = 1102;

// The whole synthesiser state. Held by its owner (an audio backend, the probe, a test) and
// written only by the thread that renders audio with it.
struct Synth {
    uint32_t phase[kOscillatorCount];  // a full turn is 2^32
    uint32_t noise_state;
    int32_t melody_counter;  // frames into the current melody step, 0..66149
    uint32_t melody_step;    // steps started so far; the current note is (melody_step - 1) mod 8
    int32_t bass_counter;    // frames into the current chord, 0..308699
    int32_t bass_step;       // current chord, 0..3
    int32_t echo_pos;        // position in both echo lines, 0..8191
    int32_t kill_frames_left;
    int32_t blip_frames_left;
    float melody_level;
    float noise_lowpass;
    float fade_in;
    float envelope[kEffectCount];  // one per sound event code
    float bass_increment[3];
    float blip_level;
    float blip_increment;
    int16_t sine_table[kSineTableSize];
    int16_t echo[2][kEchoFrames];  // line 0 music, line 1 effects
};
static_assert(offsetof(Synth, noise_state) == 36 && offsetof(Synth, melody_level) == 68);
static_assert(offsetof(Synth, envelope) == 80 && offsetof(Synth, bass_increment) == 100);
static_assert(offsetof(Synth, blip_increment) == 116 && offsetof(Synth, sine_table) == 120);
static_assert(offsetof(Synth, echo) == 632 && sizeof(Synth) == 33400);

// Clears the whole state, seeds the noise, builds the sine table and sets the bass to the
// first chord so that the music starts without a glide.
void reset_synth(Synth& synth);

// The output of oscillator `number` for its current phase (within +-0.99976), then
// advances the phase by the increment truncated to an integer.
float oscillator(Synth& synth, uint32_t number, float increment);

// Clamps to +-0.92 and scales to a 16-bit sample within +-27600.
int16_t clip_sample(float value);

// Fills one buffer of kFramesPerBuffer stereo frames (kSamplesPerBuffer samples), starting
// the sounds of the SoundEvent bits in `events` at its first frame. Reads volume_levels
// once.
void render_audio(Synth& synth, int16_t* buffer, uint32_t events);
