// One buffer of render_audio (512 stereo frames, 23.2 ms of sound): music alone, and with
// all five effects running (every event raised again for each buffer, so that the noise
// bursts, the hit, the chime and the kill's blips are all sounding). Budget: at most
// 0.25 ms a buffer, about 1 % of its playing time.
#include <benchmark/benchmark.h>

#include "audio/sound_events.h"
#include "audio/synth.h"

namespace {

// The synthesiser the benchmarks drive, as an audio backend owns its own.
Synth synth;

void render_buffers(benchmark::State& state, uint32_t events) {
    volume_levels.store(0);
    reset_synth(synth);
    int16_t samples[kSamplesPerBuffer];
    for (auto _ : state) {
        render_audio(synth, samples, events);
        benchmark::DoNotOptimize(samples);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerBuffer);
}

void BM_RenderAudioIdle(benchmark::State& state) { render_buffers(state, 0); }
void BM_RenderAudioAllEffects(benchmark::State& state) {
    render_buffers(state, (1u << kSoundEventCount) - 1);
}

BENCHMARK(BM_RenderAudioIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderAudioAllEffects)->Unit(benchmark::kMicrosecond);

}  // namespace
