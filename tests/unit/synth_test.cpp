#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/sound_events.h"
#include "audio/synth.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kStep = 1u << kSoundStep;
constexpr uint32_t kSwing = 1u << kSoundSwing;
constexpr uint32_t kHit = 1u << kSoundHit;
constexpr uint32_t kCoin = 1u << kSoundCoin;
constexpr uint32_t kKill = 1u << kSoundKill;
constexpr uint32_t kAllEffects = kStep | kSwing | kHit | kCoin | kKill;

// The synthesiser these tests drive, as an audio backend owns its own.
Synth synth;

using BufferEvents = std::vector<std::pair<uint32_t, uint32_t>>;  // buffer number, event bits

struct Stream {
    std::vector<int16_t> left;
    std::vector<int16_t> right;
};

// Renders `buffers` buffers from a reset with the volume word and the events given to
// the listed buffers.
Stream render(uint32_t buffers, uint32_t volume, const BufferEvents& events = {}) {
    volume_levels.store(volume);
    reset_synth(synth);
    Stream stream;
    int16_t samples[kSamplesPerBuffer];
    for (uint32_t buffer = 0; buffer < buffers; ++buffer) {
        uint32_t bits = 0;
        for (const auto& [at, event_bits] : events) {
            if (at == buffer) bits |= event_bits;
        }
        render_audio(synth, samples, bits);
        for (uint32_t frame = 0; frame < kFramesPerBuffer; ++frame) {
            stream.left.push_back(samples[2 * frame]);
            stream.right.push_back(samples[2 * frame + 1]);
        }
    }
    volume_levels.store(0);
    return stream;
}

int peak(const std::vector<int16_t>& channel, size_t from, size_t to) {
    int largest = 0;
    for (size_t i = from; i < to && i < channel.size(); ++i) largest = std::max(largest, std::abs(int{channel[i]}));
    return largest;
}

bool all_zero(const Stream& stream) {
    return peak(stream.left, 0, stream.left.size()) == 0 && peak(stream.right, 0, stream.right.size()) == 0;
}

double rms(const std::vector<int16_t>& channel, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(channel[i]) * double(channel[i]);
    return std::sqrt(sum / double(to - from));
}

TEST(SynthReset, BuildsTheSineTableSeedsTheNoiseAndStartsOnTheFirstChord) {
    synth.phase[4] = 77;
    synth.echo[1][100] = 5;
    synth.fade_in = 0.5f;
    reset_synth(synth);
    EXPECT_EQ(synth.noise_state, 104729u);
    EXPECT_EQ(synth.phase[4], 0u);
    EXPECT_EQ(synth.echo[1][100], 0);
    EXPECT_EQ(synth.fade_in, 0.0f);
    EXPECT_EQ(synth.sine_table[0], 0);
    EXPECT_NEAR(synth.sine_table[64], 32760, 2);
    EXPECT_NEAR(synth.sine_table[192], -32760, 2);
    for (uint32_t i = 0; i < 128; ++i) EXPECT_NEAR(synth.sine_table[i], -synth.sine_table[i + 128], 2) << i;
    EXPECT_NEAR(synth.sine_table[32], 23165, 3);  // sin(pi/4)
    EXPECT_EQ(synth.bass_increment[0], 14300234.0f);
    EXPECT_EQ(synth.bass_increment[1], 21450352.0f);
    EXPECT_EQ(synth.bass_increment[2], 34011880.0f);
}

TEST(Oscillator, InterpolatesTheTableAndAdvancesByTheTruncatedIncrement) {
    struct Case {
        uint32_t phase;
        float increment;
        float output;
        uint32_t next_phase;
    };
    reset_synth(synth);
    const float quarter = synth.sine_table[64] / 32768.0f;
    const float halfway = (synth.sine_table[1] / 2.0f) / 32768.0f;
    const Case cases[] = {
        {0, 0.0f, 0.0f, 0},
        {0x40000000u, 2.9f, quarter, 0x40000002u},
        {0x00800000u, 1000.0f, halfway, 0x00800000u + 1000u},
        {0xFFFFFFFFu, 2.0f, 0.0f, 1u},  // the last entry blends into the first; the phase wraps
        {0x80000000u, 305761344.0f, -0.0f, 0x80000000u + 305761344u},
    };
    for (const Case& c : cases) {
        synth.phase[6] = c.phase;
        float out = oscillator(synth, 6, c.increment);
        EXPECT_NEAR(out, c.output, 0.0002f) << std::hex << c.phase;
        EXPECT_EQ(synth.phase[6], c.next_phase) << std::hex << c.phase;
        EXPECT_LE(std::fabs(out), 0.99976f);
    }
}

TEST(ClipSample, ClampsToPlusMinusPointNineTwoAndTruncatesTowardsZero) {
    const struct {
        float value;
        int16_t sample;
    } cases[] = {{0.0f, 0},         {0.5f, 15000},     {-0.5f, -15000},     {0.92f, 27600},  {1.0f, 27600},
                 {-7.0f, -27600},   {0.00005f, 1},     {-0.00005f, -1},     {0.00003f, 0},   {1e30f, 27600},
                 {-INFINITY, -27600}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(clip_sample(c.value), c.sample) << c.value;
}

TEST(RenderAudio, MusicFadesInFromSilenceOverAboutTwoSeconds) {
    Stream music = render(215, 0);  // five seconds
    const size_t second = kSampleRate;
    EXPECT_LT(peak(music.left, 0, 512), 100);
    EXPECT_LT(rms(music.left, 0, second / 4), rms(music.left, second / 4, second / 2));
    EXPECT_LT(rms(music.left, second / 2, second), rms(music.left, second, 2 * second));
    EXPECT_GT(rms(music.left, 4 * second, 5 * second), 8 * rms(music.left, 0, second / 4));
    EXPECT_GT(peak(music.left, 4 * second, 5 * second), 1500);
}

TEST(RenderAudio, EchoReachesTheRightAfter5481FramesAndTheLeftAfter8192) {
    // Music and effects together: before the right tap's delay both channels carry the
    // same direct signal.
    Stream full = render(12, 0, {{0, kAllEffects}});
    for (size_t i = 0; i < 5481; ++i) ASSERT_EQ(full.left[i], full.right[i]) << "frame " << i;

    // A footstep alone (music silenced): its direct sound has died away before the echo
    // taps come in.
    Stream step = render(20, 10, {{0, kStep}});
    EXPECT_GT(peak(step.left, 0, 1000), 500);
    EXPECT_EQ(peak(step.right, 5300, 5481), 0);
    EXPECT_NE(step.right[5481], 0);  // the step's first echo, 5481 frames late
    EXPECT_EQ(peak(step.left, 6000, 8192), 0);
    EXPECT_NE(step.left[8192], 0);  // and 8192 frames late on the left
}

TEST(RenderAudio, VolumeNibblesSilenceTheirLaneEchoIncluded) {
    const uint32_t buffers = 40;  // beyond both echo delays
    const BufferEvents events = {{3, kAllEffects}, {20, kCoin | kSwing}};
    struct Case {
        uint32_t volume;
        bool music_heard;
        bool effects_heard;
    };
    const Case cases[] = {{0, true, true}, {10, false, true}, {160, true, false}, {170, false, false}, {0xFFFFFFFFu, false, false}};
    for (const Case& c : cases) {
        Stream with_events = render(buffers, c.volume, events);
        Stream quiet = render(buffers, c.volume);
        EXPECT_EQ(!all_zero(quiet), c.music_heard) << c.volume;
        EXPECT_EQ(with_events.left != quiet.left || with_events.right != quiet.right, c.effects_heard) << c.volume;
    }
    // Half volume is quieter than full volume for the same music.
    EXPECT_LT(peak(render(100, 5).left, 0, 51200), peak(render(100, 0).left, 0, 51200));
}

TEST(RenderAudio, MelodyRestHoldsItsOscillatorsPhase) {
    volume_levels.store(0);
    reset_synth(synth);
    int16_t samples[kSamplesPerBuffer];
    // Steps are 66150 frames: entry 3 (a rest) plays from frame 198450, entry 4 from 264600.
    struct Window {
        uint32_t first_buffer;
        bool rest;
    };
    const Window windows[] = {{10, false}, {140, false}, {400, true}, {500, true}, {530, false}};
    uint32_t rendered = 0;
    for (const Window& w : windows) {
        for (; rendered < w.first_buffer; ++rendered) render_audio(synth, samples, 0);
        uint32_t before = synth.phase[kOscMelody];
        render_audio(synth, samples, 0);
        ++rendered;
        EXPECT_EQ(synth.phase[kOscMelody] == before, w.rest) << "buffer " << w.first_buffer;
        if (w.rest) {
            EXPECT_EQ(synth.melody_level, 0.0f);
        }
    }
}

// A bass chord lasts exactly 308700 frames (14 s) and the four chords come round every
// 56 s: the buffers on either side of each change, and past the return to the first.
TEST(RenderAudio, BassChordChangesEvery308700FramesThroughFourChords) {
    volume_levels.store(0);
    reset_synth(synth);
    int16_t samples[kSamplesPerBuffer];
    const struct {
        uint32_t buffers;  // rendered so far
        int32_t counter;
        int32_t step;
    } checkpoints[] = {{602, 308224, 0}, {603, 36, 1},     {1205, 308260, 1}, {1206, 72, 2}, {1808, 308296, 2},
                       {1809, 108, 3},  {2411, 308332, 3}, {2412, 144, 0},    {2500, 45200, 0}};
    uint32_t rendered = 0;
    for (const auto& c : checkpoints) {
        for (; rendered < c.buffers; ++rendered) render_audio(synth, samples, 0);
        EXPECT_EQ(synth.bass_counter, c.counter) << "after " << c.buffers << " buffers";
        EXPECT_EQ(synth.bass_step, c.step) << "after " << c.buffers << " buffers";
    }
}

TEST(RenderAudio, SecondKillWithinTheBlipRunRestartsIt) {
    volume_levels.store(0);
    reset_synth(synth);
    int16_t samples[kSamplesPerBuffer];
    render_audio(synth, samples, kKill);
    for (int i = 0; i < 9; ++i) render_audio(synth, samples, 0);
    ASSERT_GT(synth.kill_frames_left, 0);  // the first run is still going (5120 of 14332 frames)
    render_audio(synth, samples, kKill);
    EXPECT_EQ(synth.kill_frames_left, kKillFrames - 512);
    EXPECT_EQ(synth.blip_frames_left, kFirstBlipDelay - 512);
    EXPECT_EQ(synth.blip_level, 0.0f);  // the running blip stopped at once
    render_audio(synth, samples, 0);
    EXPECT_EQ(synth.blip_level, 0.0f);  // still silent 1024 frames after the kill
    render_audio(synth, samples, 0);
    EXPECT_GT(synth.blip_level, 0.0f);  // the new run's first blip came at frame 1102
    // The run ends 14332 frames after the second kill and cuts its envelope.
    for (int i = 0; i < 26; ++i) render_audio(synth, samples, 0);
    EXPECT_EQ(synth.kill_frames_left, 0);
    EXPECT_EQ(synth.envelope[kSoundKill], 0.0f);
}

TEST(RenderAudio, NoSampleOrEchoValueBeyond27600) {
    volume_levels.store(0);
    reset_synth(synth);
    int16_t samples[kSamplesPerBuffer];
    // Every effect restarted in every buffer, at full volume, for ten seconds.
    int loudest = 0;
    for (int buffer = 0; buffer < 430; ++buffer) {
        render_audio(synth, samples, kAllEffects);
        for (int16_t s : samples) loudest = std::max(loudest, std::abs(int{s}));
    }
    EXPECT_LE(loudest, 27600);
    EXPECT_GT(loudest, 5000);
    for (const auto& line : synth.echo) {
        for (int16_t v : line) ASSERT_LE(std::abs(int{v}), 27600);
    }
}

TEST(RenderAudio, UnknownEventCodesDoNothingAndAKillAlsoHits) {
    Stream plain = render(30, 0);
    Stream unknown = render(30, 0, {{4, ~kAllEffects}});
    EXPECT_EQ(unknown.left, plain.left);
    EXPECT_EQ(unknown.right, plain.right);
    reset_synth(synth);
    int16_t samples[kSamplesPerBuffer];
    render_audio(synth, samples, kKill);
    EXPECT_GT(synth.envelope[kSoundHit], 0.5f);
    EXPECT_EQ(synth.envelope[kSoundCoin], 0.0f);
}

TEST(RaiseSoundEvent, SetsOneBitPerCodeOnlyWhileTheAudioThreadRuns) {
    struct Case {
        bool running;
        std::vector<uint32_t> codes;
        uint32_t word;
    };
    const Case cases[] = {
        {true, {kSoundHit, kSoundHit, kSoundHit}, kHit},  // raised thrice, pending once
        {true, {kSoundStep, kSoundKill}, kStep | kKill},
        {true, {5, 6, 31, 32, 0xFFFFFFFFu}, 0},
        {false, {kSoundStep, kSoundCoin}, 0},  // "--silent": no thread, nothing changes
    };
    for (const Case& c : cases) {
        sound_events.store(0);
        audio_thread_running.store(c.running);
        for (uint32_t code : c.codes) raise_sound_event(code);
        EXPECT_EQ(sound_events.exchange(0), c.word);
        EXPECT_EQ(sound_events.load(), 0u);  // taken: the next buffer starts nothing again
    }
    audio_thread_running.store(false);
}

// The real audio thread: it starts (whether or not a device can be opened, the game
// goes on), receives events while it exists and is gone after stop_audio.
TEST(AudioThread, StartsOnceAndStopsOnRequest) {
    volume_levels.store(170);  // a test machine with a sound card stays quiet
    sound_events.store(kCoin);
    start_audio();
    EXPECT_TRUE(audio_thread_running.load());
    EXPECT_EQ(sound_events.load() & kCoin, 0u);  // start clears what was raised before
    start_audio();  // a second start does nothing
    raise_sound_event(kSoundCoin);
    stop_audio();
    EXPECT_FALSE(audio_thread_running.load());
    sound_events.store(0);
    raise_sound_event(kSoundStep);
    EXPECT_EQ(sound_events.load(), 0u);
    stop_audio();  // stopping again does nothing
    volume_levels.store(0);
}

}  // namespace
