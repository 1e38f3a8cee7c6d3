// The audio device thread on Windows: the default wave-out device with three buffers
// queued, refilled in playing order whenever the device signals that one is done.
// Limits: a driver can hang in a call (waveOutReset above all); the stop waits for the
// thread only until a deadline and then leaves it behind, and the process ends without it.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>

#include "audio/sound_events.h"
#include "audio/synth.h"
#include "platform/platform.h"
#include "platform/win32/wave_out_calls.h"

namespace {

// The calls the audio thread makes. Process lifetime.
WaveOutCalls wave_out_calls = {waveOutOpen,  waveOutPrepareHeader, waveOutWrite, waveOutUnprepareHeader,
                               waveOutReset, waveOutClose};

constexpr DWORD kBufferWaitMs = 1000;  // a time-out only re-checks the headers

// The audio thread's handles and device storage. Process lifetime. The main thread writes
// the handles at start_audio and stop_audio; the device, headers, buffers and the
// synthesiser belong to the audio thread; audio_stop is written by the main thread and read by the audio thread.
struct WaveOutput {
    HANDLE buffer_done_event;
    HANDLE thread;
    // A thread that missed the stop deadline, with its event: both stay open, and no
    // audio starts again, until it has ended.
    HANDLE left_behind_thread;
    HANDLE left_behind_event;
    std::atomic<uint32_t> audio_stop;
    HWAVEOUT device;
    WAVEHDR headers[kBuffersInFlight];
    int16_t buffers[kBuffersInFlight][kSamplesPerBuffer];
    Synth synth;
};
WaveOutput wave_output;

bool stop_requested() {
    uint32_t expected = 0;
    wave_output.audio_stop.compare_exchange_strong(expected, 0);
    return expected != 0;
}

WAVEFORMATEX device_format() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.nSamplesPerSec = kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kChannels * 2;
    format.nAvgBytesPerSec = kSampleRate * kChannels * 2;
    return format;
}

// Synthesises buffer `index` with the events and hands it to the device.
bool queue_buffer(uint32_t index, uint32_t events) {
    render_audio(wave_output.synth, wave_output.buffers[index], events);
    return wave_out_calls.write(wave_output.device, &wave_output.headers[index], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool prepare_and_queue_first_buffers() {
    for (uint32_t i = 0; i < kBuffersInFlight; ++i) {
        WAVEHDR& header = wave_output.headers[i];
        header.lpData = reinterpret_cast<LPSTR>(wave_output.buffers[i]);
        header.dwBufferLength = kBufferBytes;
        if (wave_out_calls.prepare_header(wave_output.device, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
        if (!queue_buffer(i, 0)) return false;
    }
    return true;
}

// Refills played buffers in playing order until a stop request or a device failure.
void refill_until_stopped(HANDLE buffer_done_event) {
    uint32_t next = 0;
    while (!stop_requested()) {
        if (WaitForSingleObject(buffer_done_event, kBufferWaitMs) == WAIT_FAILED) return;
        while (!stop_requested() && (wave_output.headers[next].dwFlags & WHDR_DONE) != 0) {
            if (!queue_buffer(next, sound_events.exchange(0))) return;
            next = (next + 1) % kBuffersInFlight;
        }
    }
}

void close_device() {
    wave_out_calls.reset(wave_output.device);
    for (WAVEHDR& header : wave_output.headers) {
        if (header.dwFlags & WHDR_PREPARED) wave_out_calls.unprepare_header(wave_output.device, &header, sizeof(WAVEHDR));
    }
    wave_out_calls.close(wave_output.device);
    wave_output.device = nullptr;
}

// The event comes as the parameter: the thread may outlive stop_audio's hold on it.
DWORD WINAPI audio_thread(LPVOID buffer_done_event) {
    reset_synth(wave_output.synth);
    for (WAVEHDR& header : wave_output.headers) header = WAVEHDR{};
    WAVEFORMATEX format = device_format();
    if (wave_out_calls.open(&wave_output.device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(buffer_done_event), 0,
                            CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        wave_output.device = nullptr;
        return 0;
    }
    if (prepare_and_queue_first_buffers()) refill_until_stopped(static_cast<HANDLE>(buffer_done_event));
    close_device();
    return 0;
}

// False while a thread left behind by stop_audio still runs; its handles are closed once
// it has ended.
bool left_behind_thread_ended() {
    if (wave_output.left_behind_thread == nullptr) return true;
    if (WaitForSingleObject(wave_output.left_behind_thread, 0) != WAIT_OBJECT_0) return false;
    CloseHandle(wave_output.left_behind_thread);
    CloseHandle(wave_output.left_behind_event);
    wave_output.left_behind_thread = nullptr;
    wave_output.left_behind_event = nullptr;
    return true;
}

}  // namespace

WaveOutCalls use_wave_out_calls(const WaveOutCalls& calls) {
    const WaveOutCalls before = wave_out_calls;
    wave_out_calls = calls;
    return before;
}

void start_audio() {
    if (wave_output.thread != nullptr || !left_behind_thread_ended()) return;
    wave_output.buffer_done_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wave_output.buffer_done_event == nullptr) return;
    wave_output.audio_stop.exchange(0);
    sound_events.exchange(0);
    wave_output.thread = CreateThread(nullptr, 0, audio_thread, wave_output.buffer_done_event, 0, nullptr);
    if (wave_output.thread == nullptr) {
        CloseHandle(wave_output.buffer_done_event);
        wave_output.buffer_done_event = nullptr;
        return;
    }
    audio_thread_running.store(true);
}

void stop_audio() {
    if (wave_output.thread == nullptr) return;
    audio_thread_running.store(false);
    wave_output.audio_stop.exchange(1);
    SetEvent(wave_output.buffer_done_event);
    if (WaitForSingleObject(wave_output.thread, kAudioStopDeadlineMs) == WAIT_OBJECT_0) {
        CloseHandle(wave_output.thread);
        CloseHandle(wave_output.buffer_done_event);
    } else {
        // Held up in the device: the exit goes on without it.
        wave_output.left_behind_thread = wave_output.thread;
        wave_output.left_behind_event = wave_output.buffer_done_event;
    }
    wave_output.thread = nullptr;
    wave_output.buffer_done_event = nullptr;
}
