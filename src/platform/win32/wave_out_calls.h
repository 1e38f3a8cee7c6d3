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

// The system's calls unless a test replaced them. Process lifetime; changed only while no
// audio thread runs.
extern WaveOutCalls wave_out_calls;
