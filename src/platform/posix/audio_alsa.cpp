// The audio device thread on Linux: ALSA's default playback device with three periods
// of 512 frames in flight, refilled in order whenever the device has room for a period.
// A missing or busy device leaves the game silent; nothing is reported.
// Limits: a device can hold a write for ever (a file sink whose reader stopped blocks in
// the kernel, where no flag reaches it), so the stop waits for the thread only until a
// deadline and then leaves it behind; the process ends without it.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "audio/sound_events.h"
#include "audio/synth.h"
#include "platform/platform.h"

namespace {

constexpr int kBufferWaitMs = 1000;  // a time-out only re-checks the device
constexpr unsigned kMaxDevicePolls = 8;
// Writes of one period, partial writes and underrun recoveries included, before the
// device counts as failed.
constexpr int kWriteAttempts = 8;
constexpr snd_pcm_uframes_t kPeriodFrames = kFramesPerBuffer;
constexpr snd_pcm_uframes_t kDeviceFrames = kFramesPerBuffer * kBuffersInFlight;

// The audio thread and its device. Process lifetime. The main thread writes the thread
// fields and the wake pipe at start_audio and stop_audio (audio_stop by exchange); the
// device, the polls and the buffer belong to the audio thread.
struct AlsaOutput {
    pthread_t thread;
    bool thread_started;
    bool thread_left_behind;  // it missed the stop deadline; its storage stays its own
    int wake_pipe[2];  // stop_audio writes a byte to wake the thread from its wait
    int done_pipe[2];  // the thread writes a byte as its last act; stop_audio waits on it
    std::atomic<uint32_t> audio_stop;
    snd_pcm_t* device;
    pollfd polls[kMaxDevicePolls + 1];
    unsigned device_poll_count;
    int16_t buffer[kSamplesPerBuffer];
};
AlsaOutput alsa_output;

// ALSA reports problems on standard error, which is the game's screen: keep it quiet.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

bool stop_requested() {
    uint32_t expected = 0;
    alsa_output.audio_stop.compare_exchange_strong(expected, 0);
    return expected != 0;
}

bool set_hardware_format(snd_pcm_t* device) {
    snd_pcm_hw_params_t* hardware = nullptr;
    snd_pcm_hw_params_alloca(&hardware);
    unsigned rate = kSampleRate;
    snd_pcm_uframes_t period = kPeriodFrames;
    snd_pcm_uframes_t frames = kDeviceFrames;
    return snd_pcm_hw_params_any(device, hardware) >= 0 &&
           snd_pcm_hw_params_set_access(device, hardware, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(device, hardware, SND_PCM_FORMAT_S16_LE) >= 0 &&
           snd_pcm_hw_params_set_channels(device, hardware, kChannels) >= 0 &&
           snd_pcm_hw_params_set_rate(device, hardware, rate, 0) >= 0 &&
           snd_pcm_hw_params_set_period_size_near(device, hardware, &period, nullptr) >= 0 &&
           snd_pcm_hw_params_set_buffer_size_near(device, hardware, &frames) >= 0 &&
           snd_pcm_hw_params(device, hardware) >= 0;
}

// Playback starts once the three first periods are queued (or the device's whole buffer,
// if it is smaller); the thread is woken whenever a period's room is free.
bool set_software_thresholds(snd_pcm_t* device) {
    snd_pcm_uframes_t device_frames = 0;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_get_params(device, &device_frames, &period) < 0) return false;
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    snd_pcm_uframes_t start = device_frames < kDeviceFrames ? device_frames : kDeviceFrames;
    return snd_pcm_sw_params_current(device, software) >= 0 &&
           snd_pcm_sw_params_set_start_threshold(device, software, start) >= 0 &&
           snd_pcm_sw_params_set_avail_min(device, software, kPeriodFrames) >= 0 &&
           snd_pcm_sw_params(device, software) >= 0;
}

bool open_device() {
    snd_lib_error_set_handler(ignore_alsa_error);
    // Opened without blocking so that a busy device fails at once instead of waiting.
    if (snd_pcm_open(&alsa_output.device, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        alsa_output.device = nullptr;
        return false;
    }
    int count = snd_pcm_poll_descriptors_count(alsa_output.device);
    if (count <= 0 || count > static_cast<int>(kMaxDevicePolls)) return false;
    alsa_output.device_poll_count = static_cast<unsigned>(count);
    return set_hardware_format(alsa_output.device) && set_software_thresholds(alsa_output.device) &&
           snd_pcm_nonblock(alsa_output.device, 0) >= 0;
}

// Synthesises one period with the events and writes it, recovering from an underrun.
bool queue_buffer(uint32_t events) {
    render_audio(alsa_output.buffer, events);
    snd_pcm_uframes_t written = 0;
    for (int attempt = 0; attempt < kWriteAttempts && written < kFramesPerBuffer; ++attempt) {
        snd_pcm_sframes_t result =
            snd_pcm_writei(alsa_output.device, alsa_output.buffer + written * kChannels, kFramesPerBuffer - written);
        if (result < 0 && snd_pcm_recover(alsa_output.device, static_cast<int>(result), 1) < 0) return false;
        if (result > 0) written += static_cast<snd_pcm_uframes_t>(result);
    }
    return written == kFramesPerBuffer;
}

// Waits until the device has room or stop_audio wakes the thread. False on a failure.
bool wait_for_room() {
    pollfd* polls = alsa_output.polls;
    unsigned count = alsa_output.device_poll_count;
    if (snd_pcm_poll_descriptors(alsa_output.device, polls, count) != static_cast<int>(count)) return false;
    polls[count] = {alsa_output.wake_pipe[0], POLLIN, 0};
    int ready = poll(polls, count + 1, kBufferWaitMs);
    if (ready < 0) return errno == EINTR;
    unsigned short device_events = 0;
    if (snd_pcm_poll_descriptors_revents(alsa_output.device, polls, count, &device_events) < 0) return false;
    return true;  // errors on the device show in the next avail check and are recovered there
}

// Refills the device in period steps until a stop request or a device failure.
void refill_until_stopped() {
    while (!stop_requested()) {
        snd_pcm_sframes_t room = snd_pcm_avail_update(alsa_output.device);
        if (room < 0) {
            if (snd_pcm_recover(alsa_output.device, static_cast<int>(room), 1) < 0) return;
        } else if (static_cast<snd_pcm_uframes_t>(room) >= kFramesPerBuffer) {
            if (!queue_buffer(sound_events.exchange(0))) return;
        } else if (!wait_for_room()) {
            return;
        }
    }
}

bool queue_first_buffers() {
    for (uint32_t i = 0; i < kBuffersInFlight; ++i) {
        if (!queue_buffer(0)) return false;
    }
    return true;
}

void* audio_thread(void*) {
    reset_synth();
    if (open_device() && queue_first_buffers()) refill_until_stopped();
    if (alsa_output.device != nullptr) {
        snd_pcm_drop(alsa_output.device);
        snd_pcm_close(alsa_output.device);
        alsa_output.device = nullptr;
    }
    snd_config_update_free_global();
    const char done = 1;
    ssize_t ignored = write(alsa_output.done_pipe[1], &done, 1);
    (void)ignored;
    return nullptr;
}

void close_pipe(int ends[2]) {
    close(ends[0]);
    close(ends[1]);
    ends[0] = -1;
    ends[1] = -1;
}

void close_pipes() {
    close_pipe(alsa_output.wake_pipe);
    close_pipe(alsa_output.done_pipe);
}

bool open_pipes() {
    if (pipe2(alsa_output.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    if (pipe2(alsa_output.done_pipe, O_CLOEXEC | O_NONBLOCK) == 0) return true;
    close_pipe(alsa_output.wake_pipe);
    return false;
}

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// True once the thread has written its last byte, false when the deadline passed first.
// Signals that interrupt the wait (the terminal's, during shutdown) do not extend it.
bool wait_for_thread_end(int deadline_ms) {
    const int64_t deadline = monotonic_ms() + deadline_ms;
    for (;;) {
        const int64_t left = deadline - monotonic_ms();
        if (left < 0) return false;
        pollfd done = {alsa_output.done_pipe[0], POLLIN, 0};
        const int ready = poll(&done, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Creates the thread with every signal blocked, so that the main thread alone handles
// the terminal's signals.
bool create_audio_thread() {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool created = pthread_create(&alsa_output.thread, nullptr, audio_thread, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return created;
}

}  // namespace

void start_audio() {
    if (alsa_output.thread_started || alsa_output.thread_left_behind) return;
    if (!open_pipes()) return;
    alsa_output.audio_stop.exchange(0);
    sound_events.exchange(0);
    if (!create_audio_thread()) {
        close_pipes();
        return;
    }
    alsa_output.thread_started = true;
    audio_thread_running.store(true);
}

void stop_audio() {
    if (!alsa_output.thread_started) return;
    audio_thread_running.store(false);
    alsa_output.audio_stop.exchange(1);
    const char wake = 1;
    ssize_t ignored = write(alsa_output.wake_pipe[1], &wake, 1);
    (void)ignored;
    alsa_output.thread_started = false;
    if (!wait_for_thread_end(kAudioStopDeadlineMs)) {
        // Held up in the device: its pipes, device and buffer stay with it until the process ends.
        pthread_detach(alsa_output.thread);
        alsa_output.thread_left_behind = true;
        return;
    }
    pthread_join(alsa_output.thread, nullptr);
    close_pipes();
}
