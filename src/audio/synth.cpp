/*
 * Synthesises stereo buffers of looping music and five sound effects from oscillators and noise.
 * render_audio turns event bits into envelopes, then runs render_frame for each frame: clocks,
 * bass glide, noise and oscillators, and last the two echo lanes, one for music and one for
 * effects. What carries over between buffers lives in the caller's Synth, which needs reset_synth
 * first, because that fills the sine table. Pitches are phase steps per frame, with 2^32 as one
 * full cycle.
 */
#include "audio/synth.h"

#include <cstring>

#include "audio/sound_events.h"
#include "core/scalar_math.h"

namespace {

constexpr uint32_t kNoiseSeed = 104729;
constexpr float kSineStep = 0.0245436933f;  // 2 pi / 256
constexpr float kSineScale = 32760.0f;

constexpr int32_t kChordFrames = 308700;   // 14 s per bass chord
constexpr int32_t kMelodyFrames = 66150;   // 3 s per melody step
constexpr int32_t kBassChords = 4;
constexpr uint32_t kMelodyLength = 8;
constexpr float kBassRoots[kBassChords] = {73.4162f, 65.4064f, 58.2705f, 69.2957f};
constexpr float kBassIntervals[3] = {1.0f, 1.5f, 2.3784142f};
// The first chord's increments, so that the music starts on pitch.
constexpr float kFirstChordIncrements[3] = {14300234.0f, 21450352.0f, 34011880.0f};
constexpr float kMelodyNotes[kMelodyLength] = {293.6648f, 220.0f, 174.6141f, 0.0f,
                                               311.127f,  146.8324f, 261.6256f, 0.0f};
constexpr float kMelodyStartLevel = 0.055f;
constexpr float kMelodyDecay = 0.99994f;
constexpr float kBassGlide = 0.000015f;
constexpr float kNoiseLowpass = 0.045f;
constexpr float kFadeInRate = 0.000025f;
constexpr float kEffectDecay[kEffectCount] = {0.9985f, 0.9991f, 0.99925f, 0.9995f, 0.9998f};
constexpr float kEnvelopeFloor = 0.00001f;
constexpr float kMelodyFloor = 0.000001f;

constexpr float kModulatorIncrement = 14219.166f;   // 0.073 Hz
constexpr float kHitIncrement = 29412248.0f;        // 151 Hz
constexpr float kChimeLowIncrement = 203840896.0f;  // 1046.5 Hz
constexpr float kChimeHighIncrement = 305761344.0f; // 1569.75 Hz

constexpr uint32_t kBlipSpacingRange = 1378;  // a new blip every 551 to 1928 frames
constexpr int32_t kBlipSpacingMin = 551;
constexpr uint32_t kBlipPitchMask = 1023;     // 700 to 1723 Hz
constexpr uint32_t kBlipPitchMin = 700;
constexpr float kBlipDecay = 0.985f;

// The right channel hears each echo line 5481 frames late, the left 8192 frames late.
constexpr int32_t kRightTapOffset = 2711;
constexpr float kEchoScale = 30000.0f;
constexpr float kEchoLeft = 0.34f;
constexpr float kEchoRight = 0.00001f;  // 0.3 / 30000
constexpr float kEchoFeedback = 0.48f;
constexpr float kEffectEchoSend = 0.45f;

constexpr uint32_t kMaxAttenuation = 10;
constexpr float kClipLimit = 0.92f;
constexpr float kSampleScale = 30000.0f;

// A lane's gain from its attenuation in steps of 0.1; values beyond 10 are silence, not
// an inverted or amplified signal.
float lane_gain(uint32_t attenuation) {
    if (attenuation > kMaxAttenuation) attenuation = kMaxAttenuation;
    return 1.0f - static_cast<float>(attenuation) * 0.1f;
}

// Sets the envelope of each raised event back to 1, so an event raised again while it still sounds
// starts over rather than adding up. A kill also triggers the hit sound and arms a new run of
// blips, which stay silent at level 0 until kFirstBlipDelay frames have passed.
void start_events(Synth& synth, uint32_t events) {
    for (uint32_t code = 0; code < kEffectCount; ++code) {
        if (events & (1u << code)) synth.envelope[code] = 1.0f;
    }
    if (events & (1u << kSoundKill)) {
        synth.envelope[kSoundHit] = 1.0f;
        synth.kill_frames_left = kKillFrames;
        synth.blip_frames_left = kFirstBlipDelay;
        synth.blip_level = 0.0f;
    }
}

// The melody counter starts a note at 0 and runs to 66149, so each step lasts 66150 frames.
// melody_step is raised as the note starts and so points one past the note that sounds. A 0 Hz
// entry is a rest and gets level 0.
void advance_clocks(Synth& synth) {
    if (synth.bass_counter == kChordFrames - 1) {
        synth.bass_counter = 0;
        synth.bass_step = (synth.bass_step + 1) % kBassChords;
    } else {
        synth.bass_counter += 1;
    }
    if (synth.melody_counter == 0) {
        synth.melody_level = kMelodyNotes[synth.melody_step % kMelodyLength] != 0.0f ? kMelodyStartLevel : 0.0f;
        synth.melody_step += 1;
    }
    synth.melody_counter = synth.melody_counter == kMelodyFrames - 1 ? 0 : synth.melody_counter + 1;
}

// Each frame closes 0.000015 of the gap to the current chord, so a chord change slides: about 63 %
// of the way after 66,700 frames, or 3 s.
void glide_bass(Synth& synth) {
    for (int v = 0; v < 3; ++v) {
        float target = kBassRoots[synth.bass_step] * kPhasePerHz * kBassIntervals[v];
        synth.bass_increment[v] += (target - synth.bass_increment[v]) * kBassGlide;
    }
}

// One step of the generator: white noise in [-1, 1), and the low-passed noise updated.
float next_noise(Synth& synth) {
    synth.noise_state = synth.noise_state * 1664525u + 1013904223u;
    float white = static_cast<float>(static_cast<int32_t>(synth.noise_state >> 16) - 32768) * (1.0f / 32768.0f);
    synth.noise_lowpass += (white - synth.noise_lowpass) * kNoiseLowpass;
    return white;
}

// The kill sound's run of blips for this frame (0 outside a run).
float kill_blips(Synth& synth, float white) {
    if (synth.kill_frames_left == 0) return 0.0f;
    if (synth.blip_frames_left == 0) {
        // Each blip restarts its wave from phase 0. The one before has faded by then: 0.985 to the
        // power 551, the shortest spacing, is about 0.0002.
        synth.phase[kOscBlip] = 0;
        synth.blip_level = 1.0f;
        synth.blip_frames_left = static_cast<int32_t>((synth.noise_state >> 16) % kBlipSpacingRange) + kBlipSpacingMin;
        synth.blip_increment = static_cast<float>((synth.noise_state & kBlipPitchMask) + kBlipPitchMin) * kPhasePerHz;
    }
    float voice = (oscillator(synth, kOscBlip, synth.blip_increment) * 0.24f + white * 0.1f) * synth.blip_level *
                  synth.envelope[kSoundKill];
    synth.blip_level *= kBlipDecay;
    synth.blip_frames_left -= 1;
    synth.kill_frames_left -= 1;
    if (synth.kill_frames_left == 0) synth.envelope[kSoundKill] = 0.0f;
    return voice;
}

// Runs after the frame's effects are computed, so a new event is heard at full level first.
// Cutting small values to 0 keeps the repeated multiplying out of subnormal floats, which are slow
// on many processors. melody_level is decayed in render_frame and only cut off here.
void decay_envelopes(Synth& synth) {
    for (uint32_t code = 0; code < kEffectCount; ++code) {
        synth.envelope[code] *= kEffectDecay[code];
        if (synth.envelope[code] < kEnvelopeFloor) synth.envelope[code] = 0.0f;
    }
    if (synth.melody_level < kMelodyFloor) synth.melody_level = 0.0f;
}

struct StereoSum {
    float left;
    float right;
};

// Adds one lane (direct signal plus its feedback echo line) to the frame and feeds the line.
void mix_lane(Synth& synth, StereoSum& sum, int16_t* line, float direct, float echo_input, float gain) {
    // This slot holds the line's oldest sample, so it must be read before the write below replaces
    // it.
    float late_left = static_cast<float>(line[synth.echo_pos]);
    float late_right = static_cast<float>(line[(synth.echo_pos + kRightTapOffset) % kEchoFrames]);
    sum.left += gain * (direct + late_left / kEchoScale * kEchoLeft);
    sum.right += gain * (direct + late_right * kEchoRight);
    // The line is fed without the gain, so a volume change also acts at once on echoes already in
    // it. A sound of 0.5 comes round as 0.24, then 0.115.
    line[synth.echo_pos] = clip_sample(echo_input + late_left / kEchoScale * kEchoFeedback);
}

void render_frame(Synth& synth, int16_t* out, float music_gain, float effects_gain) {
    advance_clocks(synth);
    glide_bass(synth);
    float white = next_noise(synth);

    // These oscillators step in every frame, even while their envelope is 0, so a hit or chime
    // begins wherever its phase happens to be.
    float m = oscillator(synth, kOscModulator, kModulatorIncrement);
    float b0 = oscillator(synth, kOscBass0, synth.bass_increment[0]);
    float b1 = oscillator(synth, kOscBass0 + 1, synth.bass_increment[1]);
    float b2 = oscillator(synth, kOscBass0 + 2, synth.bass_increment[2]);
    // advance_clocks has already raised melody_step, hence the - 1.
    float w = oscillator(synth, kOscMelody, kMelodyNotes[(synth.melody_step - 1) % kMelodyLength] * kPhasePerHz);
    float h = oscillator(synth, kOscHit, kHitIncrement);
    float c1 = oscillator(synth, kOscChimeHigh, kChimeHighIncrement);
    float c0 = oscillator(synth, kOscChimeLow, kChimeLowIncrement);

    float melody = synth.melody_level * w;
    synth.melody_level *= kMelodyDecay;

    const float* env = synth.envelope;
    float noise_bursts = (env[kSoundStep] * 0.56f + env[kSoundSwing] * 0.7f) * synth.noise_lowpass;
    float hit = (h * 0.12f + white * 0.22f) * env[kSoundHit];
    float chime = (c1 * 0.08f + c0 * 0.19f) * env[kSoundCoin];
    float blips = kill_blips(synth, white);

    decay_envelopes(synth);
    synth.fade_in += (1.0f - synth.fade_in) * kFadeInRate;

    float music = (b0 * 0.058f + b1 * 0.037f + b2 * (m * 0.009f + 0.026f) + melody + synth.noise_lowpass * 0.018f) *
                  synth.fade_in;
    float effects = noise_bursts + hit + chime;

    StereoSum sum{0.0f, 0.0f};
    mix_lane(synth, sum, synth.echo[0], music, music, music_gain);
    // The blips go only into the direct signal, so they leave no echo.
    mix_lane(synth, sum, synth.echo[1], effects + blips, effects * kEffectEchoSend, effects_gain);
    // Both lines share this position, so it moves only after both lanes are mixed.
    synth.echo_pos = (synth.echo_pos + 1) % kEchoFrames;
    out[0] = clip_sample(sum.left);
    out[1] = clip_sample(sum.right);
}

}  // namespace

void reset_synth(Synth& synth) {
    std::memset(&synth, 0, sizeof(synth));
    synth.noise_state = kNoiseSeed;
    for (uint32_t i = 0; i < kSineTableSize; ++i) {
        synth.sine_table[i] = static_cast<int16_t>(fast_sin(static_cast<float>(i) * kSineStep) * kSineScale);
    }
    for (int v = 0; v < 3; ++v) synth.bass_increment[v] = kFirstChordIncrements[v];
}

// Reads the sine table at the current phase, then steps the phase. The top 8 bits pick one of 256
// entries and the low 24 bits blend it with the next: phase 0x40800000 gives the midpoint of
// entries 64 and 65. Entry 255 blends into entry 0, where the 32-bit phase wraps too.
float oscillator(Synth& synth, uint32_t number, float increment) {
    uint32_t p = synth.phase[number];
    uint32_t i = p >> 24;
    float a = static_cast<float>(synth.sine_table[i]);
    float b = static_cast<float>(synth.sine_table[(i + 1) % kSineTableSize]);
    float f = static_cast<float>(p & 0xFFFFFFu);
    float out = (a + (b - a) * f * (1.0f / 16777216.0f)) * (1.0f / 32768.0f);
    // Increments are below 2^31 by construction; anything else (negative, NaN) holds still.
    uint32_t step = increment >= 0.0f && increment < 4294967296.0f ? static_cast<uint32_t>(increment) : 0u;
    synth.phase[number] = p + step;
    return out;
}

int16_t clip_sample(float value) {
    // Tested first, because NaN would pass both limits below and converting it to an integer is
    // undefined.
    if (!(value == value)) return 0;  // NaN
    if (value > kClipLimit) value = kClipLimit;
    if (value < -kClipLimit) value = -kClipLimit;
    // The limits make the peak 0.92 x 30000 = 27600, within int16_t.
    return static_cast<int16_t>(value * kSampleScale);
}

// Reads the volume word once, so both gains hold for the whole buffer: 0x30 gives music 1.0 and
// effects 0.7. All events start on the first frame. The buffer must hold kFramesPerBuffer x
// kChannels samples.
void render_audio(Synth& synth, int16_t* buffer, uint32_t events) {
    uint32_t levels = volume_levels.load();
    float music_gain = lane_gain(levels & 0xFu);
    float effects_gain = lane_gain(levels >> 4);
    start_events(synth, events);
    for (uint32_t frame = 0; frame < kFramesPerBuffer; ++frame) {
        render_frame(synth, buffer + frame * kChannels, music_gain, effects_gain);
    }
}
