// The audio device thread on Linux: ALSA's default playback device with three periods
// of 512 frames in flight, refilled in order whenever the device has room for a period.
// libasound is loaded at run time, so the program runs where ALSA is not installed; a
// missing library, a missing or a busy device leaves the game silent; nothing is reported.
// Limits: a device can hold a write for ever (a file sink whose reader stopped blocks in
// the kernel, where no flag reaches it), so the stop waits for the thread only until a
// deadline and then leaves it behind; the process ends without it.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "audio/sound_events.h"
#include "audio/synth.h"
#include "platform/platform.h"

namespace {

// The few libasound entry points and values used, declared here so that the build needs no
// ALSA headers; the values are those of ALSA's stable interface.
struct SndPcm;
struct SndPcmHwParams;
struct SndPcmSwParams;
using snd_pcm_uframes_t = unsigned long;
using snd_pcm_sframes_t = long;
using SndErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
constexpr int kStreamPlayback = 0;
constexpr int kOpenNonBlocking = 1;
constexpr int kAccessReadWriteInterleaved = 3;
constexpr int kFormatS16LittleEndian = 2;

struct AlsaCalls {
    int (*set_error_handler)(SndErrorHandler);
    int (*open)(SndPcm**, const char*, int, int);
    int (*close)(SndPcm*);
    int (*drop)(SndPcm*);
    int (*nonblock)(SndPcm*, int);
    int (*poll_count)(SndPcm*);
    int (*poll_descriptors)(SndPcm*, pollfd*, unsigned);
    int (*poll_revents)(SndPcm*, pollfd*, unsigned, unsigned short*);
    size_t (*hw_params_sizeof)();
    int (*hw_params_any)(SndPcm*, SndPcmHwParams*);
    int (*hw_set_access)(SndPcm*, SndPcmHwParams*, int);
    int (*hw_set_format)(SndPcm*, SndPcmHwParams*, int);
    int (*hw_set_channels)(SndPcm*, SndPcmHwParams*, unsigned);
    int (*hw_set_rate)(SndPcm*, SndPcmHwParams*, unsigned, int);
    int (*hw_set_period_near)(SndPcm*, SndPcmHwParams*, snd_pcm_uframes_t*, int*);
    int (*hw_set_buffer_near)(SndPcm*, SndPcmHwParams*, snd_pcm_uframes_t*);
    int (*hw_params)(SndPcm*, SndPcmHwParams*);
    int (*get_params)(SndPcm*, snd_pcm_uframes_t*, snd_pcm_uframes_t*);
    size_t (*sw_params_sizeof)();
    int (*sw_params_current)(SndPcm*, SndPcmSwParams*);
    int (*sw_set_start_threshold)(SndPcm*, SndPcmSwParams*, snd_pcm_uframes_t);
    int (*sw_set_avail_min)(SndPcm*, SndPcmSwParams*, snd_pcm_uframes_t);
    int (*sw_params)(SndPcm*, SndPcmSwParams*);
    snd_pcm_sframes_t (*writei)(SndPcm*, const void*, snd_pcm_uframes_t);
    int (*recover)(SndPcm*, int, int);
    snd_pcm_sframes_t (*avail_update)(SndPcm*);
    int (*free_global_config)();
};

// Room for ALSA's parameter records, whose size the library tells (a few hundred bytes).
constexpr size_t kParamsCapacity = 4096;

constexpr int kBufferWaitMs = 1000;  // a time-out only re-checks the device
constexpr unsigned kMaxDevicePolls = 8;
// Writes of one period, partial writes and underrun recoveries included, before the
// device counts as failed.
constexpr int kWriteAttempts = 8;
constexpr snd_pcm_uframes_t kPeriodFrames = kFramesPerBuffer;
constexpr snd_pcm_uframes_t kDeviceFrames = kFramesPerBuffer * kBuffersInFlight;

// The audio thread and its device. Process lifetime. The main thread writes the thread
// fields and the wake pipe at start_audio and stop_audio (audio_stop by exchange); the
// device, the polls, the buffer and the synthesiser belong to the audio thread.
struct AlsaOutput {
    void* library;
    AlsaCalls calls;
    pthread_t thread;
    bool thread_started;
    bool thread_left_behind;  // it missed the stop deadline; its storage stays its own
    int wake_pipe[2];  // stop_audio writes a byte to wake the thread from its wait
    int done_pipe[2];  // the thread writes a byte as its last act; stop_audio waits on it
    std::atomic<uint32_t> audio_stop;
    SndPcm* device;
    pollfd polls[kMaxDevicePolls + 1];
    unsigned device_poll_count;
    int16_t buffer[kSamplesPerBuffer];
    Synth synth;
    alignas(std::max_align_t) unsigned char hardware_params[kParamsCapacity];
    alignas(std::max_align_t) unsigned char software_params[kParamsCapacity];
};
AlsaOutput alsa_output;

// ALSA reports problems on standard error, which is the game's screen: keep it quiet.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

bool stop_requested() {
    uint32_t expected = 0;
    alsa_output.audio_stop.compare_exchange_strong(expected, 0);
    return expected != 0;
}

template <typename Function>
bool load_call(Function& call, const char* name) {
    void* symbol = dlsym(alsa_output.library, name);
    call = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

bool load_calls() {
    AlsaCalls& c = alsa_output.calls;
    return load_call(c.set_error_handler, "snd_lib_error_set_handler") && load_call(c.open, "snd_pcm_open") &&
           load_call(c.close, "snd_pcm_close") && load_call(c.drop, "snd_pcm_drop") &&
           load_call(c.nonblock, "snd_pcm_nonblock") && load_call(c.poll_count, "snd_pcm_poll_descriptors_count") &&
           load_call(c.poll_descriptors, "snd_pcm_poll_descriptors") &&
           load_call(c.poll_revents, "snd_pcm_poll_descriptors_revents") &&
           load_call(c.hw_params_sizeof, "snd_pcm_hw_params_sizeof") &&
           load_call(c.hw_params_any, "snd_pcm_hw_params_any") &&
           load_call(c.hw_set_access, "snd_pcm_hw_params_set_access") &&
           load_call(c.hw_set_format, "snd_pcm_hw_params_set_format") &&
           load_call(c.hw_set_channels, "snd_pcm_hw_params_set_channels") &&
           load_call(c.hw_set_rate, "snd_pcm_hw_params_set_rate") &&
           load_call(c.hw_set_period_near, "snd_pcm_hw_params_set_period_size_near") &&
           load_call(c.hw_set_buffer_near, "snd_pcm_hw_params_set_buffer_size_near") &&
           load_call(c.hw_params, "snd_pcm_hw_params") && load_call(c.get_params, "snd_pcm_get_params") &&
           load_call(c.sw_params_sizeof, "snd_pcm_sw_params_sizeof") &&
           load_call(c.sw_params_current, "snd_pcm_sw_params_current") &&
           load_call(c.sw_set_start_threshold, "snd_pcm_sw_params_set_start_threshold") &&
           load_call(c.sw_set_avail_min, "snd_pcm_sw_params_set_avail_min") &&
           load_call(c.sw_params, "snd_pcm_sw_params") && load_call(c.writei, "snd_pcm_writei") &&
           load_call(c.recover, "snd_pcm_recover") && load_call(c.avail_update, "snd_pcm_avail_update") &&
           load_call(c.free_global_config, "snd_config_update_free_global");
}

// The library, or false when it is not installed (or lacks an entry point): no sound.
bool load_alsa() {
    alsa_output.calls = {};
    alsa_output.library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa_output.library == nullptr) return false;
    if (load_calls()) return true;
    dlclose(alsa_output.library);
    alsa_output.library = nullptr;
    return false;
}

// ALSA's parameter records live in fixed storage, cleared as its own stack helpers do.
template <typename Params>
Params* cleared_params(unsigned char* storage, size_t size) {
    if (size == 0 || size > kParamsCapacity) return nullptr;
    std::memset(storage, 0, size);
    return reinterpret_cast<Params*>(storage);
}

bool set_hardware_format(SndPcm* device) {
    const AlsaCalls& c = alsa_output.calls;
    auto* hardware = cleared_params<SndPcmHwParams>(alsa_output.hardware_params, c.hw_params_sizeof());
    if (hardware == nullptr) return false;
    unsigned rate = kSampleRate;
    snd_pcm_uframes_t period = kPeriodFrames;
    snd_pcm_uframes_t frames = kDeviceFrames;
    return c.hw_params_any(device, hardware) >= 0 &&
           c.hw_set_access(device, hardware, kAccessReadWriteInterleaved) >= 0 &&
           c.hw_set_format(device, hardware, kFormatS16LittleEndian) >= 0 &&
           c.hw_set_channels(device, hardware, kChannels) >= 0 && c.hw_set_rate(device, hardware, rate, 0) >= 0 &&
           c.hw_set_period_near(device, hardware, &period, nullptr) >= 0 &&
           c.hw_set_buffer_near(device, hardware, &frames) >= 0 && c.hw_params(device, hardware) >= 0;
}

// Playback starts once the three first periods are queued (or the device's whole buffer,
// if it is smaller); the thread is woken whenever a period's room is free.
bool set_software_thresholds(SndPcm* device) {
    const AlsaCalls& c = alsa_output.calls;
    snd_pcm_uframes_t device_frames = 0;
    snd_pcm_uframes_t period = 0;
    if (c.get_params(device, &device_frames, &period) < 0) return false;
    auto* software = cleared_params<SndPcmSwParams>(alsa_output.software_params, c.sw_params_sizeof());
    if (software == nullptr) return false;
    snd_pcm_uframes_t start = device_frames < kDeviceFrames ? device_frames : kDeviceFrames;
    return c.sw_params_current(device, software) >= 0 && c.sw_set_start_threshold(device, software, start) >= 0 &&
           c.sw_set_avail_min(device, software, kPeriodFrames) >= 0 && c.sw_params(device, software) >= 0;
}

bool open_device() {
    const AlsaCalls& c = alsa_output.calls;
    c.set_error_handler(ignore_alsa_error);
    // Opened without blocking so that a busy device fails at once instead of waiting.
    if (c.open(&alsa_output.device, "default", kStreamPlayback, kOpenNonBlocking) < 0) {
        alsa_output.device = nullptr;
        return false;
    }
    int count = c.poll_count(alsa_output.device);
    if (count <= 0 || count > static_cast<int>(kMaxDevicePolls)) return false;
    alsa_output.device_poll_count = static_cast<unsigned>(count);
    return set_hardware_format(alsa_output.device) && set_software_thresholds(alsa_output.device) &&
           c.nonblock(alsa_output.device, 0) >= 0;
}

// Synthesises one period with the events and writes it, recovering from an underrun.
bool queue_buffer(uint32_t events) {
    render_audio(alsa_output.synth, alsa_output.buffer, events);
    snd_pcm_uframes_t written = 0;
    for (int attempt = 0; attempt < kWriteAttempts && written < kFramesPerBuffer; ++attempt) {
        snd_pcm_sframes_t result = alsa_output.calls.writei(
            alsa_output.device, alsa_output.buffer + written * kChannels, kFramesPerBuffer - written);
        if (result < 0 && alsa_output.calls.recover(alsa_output.device, static_cast<int>(result), 1) < 0) return false;
        if (result > 0) written += static_cast<snd_pcm_uframes_t>(result);
    }
    return written == kFramesPerBuffer;
}

// Waits until the device has room or stop_audio wakes the thread. False on a failure.
bool wait_for_room() {
    pollfd* polls = alsa_output.polls;
    unsigned count = alsa_output.device_poll_count;
    if (alsa_output.calls.poll_descriptors(alsa_output.device, polls, count) != static_cast<int>(count)) return false;
    polls[count] = {alsa_output.wake_pipe[0], POLLIN, 0};
    int ready = poll(polls, count + 1, kBufferWaitMs);
    if (ready < 0) return errno == EINTR;
    unsigned short device_events = 0;
    if (alsa_output.calls.poll_revents(alsa_output.device, polls, count, &device_events) < 0) return false;
    return true;  // errors on the device show in the next avail check and are recovered there
}

// Refills the device in period steps until a stop request or a device failure.
void refill_until_stopped() {
    while (!stop_requested()) {
        snd_pcm_sframes_t room = alsa_output.calls.avail_update(alsa_output.device);
        if (room < 0) {
            if (alsa_output.calls.recover(alsa_output.device, static_cast<int>(room), 1) < 0) return;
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

// Plays until a stop request or a device failure, then gives the device and the library back.
void play_and_release() {
    if (!load_alsa()) return;  // silent: the game goes on without sound
    if (open_device() && queue_first_buffers()) refill_until_stopped();
    if (alsa_output.device != nullptr) {
        alsa_output.calls.drop(alsa_output.device);
        alsa_output.calls.close(alsa_output.device);
        alsa_output.device = nullptr;
    }
    alsa_output.calls.free_global_config();
    dlclose(alsa_output.library);
    alsa_output.library = nullptr;
}

void* audio_thread(void*) {
    reset_synth(alsa_output.synth);
    play_and_release();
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
