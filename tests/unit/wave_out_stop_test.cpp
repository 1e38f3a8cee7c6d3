// The Windows audio thread's stop against a scripted wave-out device: one that takes the
// buffers and never plays them, and one whose reset hangs until the test lets it go.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <atomic>

#include "audio/sound_events.h"
#include "platform/platform.h"
#include "platform/win32/wave_out_calls.h"

namespace {

constexpr DWORD kLongWaitMs = 30000;  // only a broken thread takes this long

// What the scripted device saw. The audio thread calls it; the test reads it.
struct ScriptedDevice {
    HANDLE three_queued;   // set at the third buffer queued
    HANDLE reset_entered;  // set when the thread calls reset
    HANDLE reset_release;  // reset returns once this is set
    HANDLE closed;         // set when the thread closes the device
    std::atomic<int> opens;
    std::atomic<int> writes;
    std::atomic<int> unprepares;
    std::atomic<int> closes;
};
ScriptedDevice device;
int device_token;

MMRESULT WINAPI scripted_open(LPHWAVEOUT out, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD) {
    *out = reinterpret_cast<HWAVEOUT>(&device_token);
    device.opens += 1;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI scripted_prepare(HWAVEOUT, LPWAVEHDR header, UINT) {
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
// Taken and never played: WHDR_DONE never comes, the event is never signalled.
MMRESULT WINAPI scripted_write(HWAVEOUT, LPWAVEHDR header, UINT) {
    header->dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    if (++device.writes % 3 == 0) SetEvent(device.three_queued);
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI scripted_unprepare(HWAVEOUT, LPWAVEHDR header, UINT) {
    header->dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED);
    device.unprepares += 1;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI scripted_reset(HWAVEOUT) {
    SetEvent(device.reset_entered);
    WaitForSingleObject(device.reset_release, INFINITE);
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI scripted_close(HWAVEOUT) {
    device.closes += 1;
    SetEvent(device.closed);
    return MMSYSERR_NOERROR;
}

bool is_set(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
bool comes(HANDLE event) { return WaitForSingleObject(event, kLongWaitMs) == WAIT_OBJECT_0; }

class WaveOutStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        system_calls_ = use_wave_out_calls(
            {scripted_open, scripted_prepare, scripted_write, scripted_unprepare, scripted_reset, scripted_close});
        for (HANDLE* event : {&device.three_queued, &device.reset_entered, &device.reset_release, &device.closed}) {
            *event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        }
        device.opens = 0;
        device.writes = 0;
        device.unprepares = 0;
        device.closes = 0;
    }

    void TearDown() override {
        stop_audio();
        use_wave_out_calls(system_calls_);
        for (HANDLE event : {device.three_queued, device.reset_entered, device.reset_release, device.closed}) {
            CloseHandle(event);
        }
    }

    WaveOutCalls system_calls_{};
};

TEST_F(WaveOutStopTest, DeviceThatNeverReturnsItsBuffersIsResetAndClosedByTheStop) {
    SetEvent(device.reset_release);  // reset itself returns at once
    start_audio();
    ASSERT_TRUE(comes(device.three_queued));
    stop_audio();
    // stop_audio waited for the thread: the device is already reset, unprepared and closed.
    EXPECT_TRUE(is_set(device.reset_entered));
    EXPECT_EQ(device.unprepares.load(), 3);
    EXPECT_EQ(device.closes.load(), 1);
    EXPECT_EQ(device.writes.load(), 3);  // nothing was refilled: no buffer came back
    EXPECT_FALSE(audio_thread_running.load());
}

TEST_F(WaveOutStopTest, StopDoesNotWaitForADeviceThatHangsAndNoAudioStartsUntilItLetsGo) {
    start_audio();
    ASSERT_TRUE(comes(device.three_queued));
    // Stopped from a helper thread, so that a stop that waits for the device shows as a
    // failure rather than a hung test.
    HANDLE stopper = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { stop_audio(); return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(stopper, nullptr);
    const bool stop_returned = WaitForSingleObject(stopper, kLongWaitMs) == WAIT_OBJECT_0;
    if (!stop_returned) SetEvent(device.reset_release);
    WaitForSingleObject(stopper, INFINITE);
    CloseHandle(stopper);
    ASSERT_TRUE(stop_returned) << "stop_audio waited for a device that hangs in its reset";
    // Returned while the thread is still inside the device's reset.
    EXPECT_TRUE(is_set(device.reset_entered));
    EXPECT_FALSE(is_set(device.closed));
    EXPECT_FALSE(audio_thread_running.load());
    raise_sound_event(kSoundCoin);  // no thread to take it
    EXPECT_EQ(sound_events.load(), 0u);

    start_audio();  // the thread left behind still owns the device storage
    EXPECT_EQ(device.opens.load(), 1);
    EXPECT_FALSE(audio_thread_running.load());

    SetEvent(device.reset_release);
    ASSERT_TRUE(comes(device.closed));
    EXPECT_EQ(device.unprepares.load(), 3);
    ResetEvent(device.three_queued);
    // Once that thread has ended, audio starts again. It ends just after closing the
    // device, so the start is retried until it takes.
    for (int attempt = 0; attempt < 3000 && device.opens.load() == 1; ++attempt) {
        start_audio();
        if (device.opens.load() == 1) Sleep(10);
    }
    ASSERT_EQ(device.opens.load(), 2);
    ASSERT_TRUE(comes(device.three_queued));
    EXPECT_TRUE(audio_thread_running.load());
    stop_audio();
    EXPECT_EQ(device.closes.load(), 2);
}

}  // namespace
#endif
