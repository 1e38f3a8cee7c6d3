#pragma once
// The wave-out calls the audio thread makes, gathered so that a test can stand a scripted
// device in for the system's (one that never returns its buffers, or hangs in a call).
#include <windows.h>
#include <mmsystem.h>

struct WaveOutCalls {
    decltype(&waveOutOpen) open;
    decltype(&waveOutPrepareHeader) prepare_header;
    decltype(&waveOutWrite) write;
    decltype(&waveOutUnprepareHeader) unprepare_header;
    decltype(&waveOutReset) reset;
    decltype(&waveOutClose) close;
};

// Makes the audio thread use calls (the system's until a test replaces them) and returns
// the ones used before. Only while no audio thread runs.
WaveOutCalls use_wave_out_calls(const WaveOutCalls& calls);
