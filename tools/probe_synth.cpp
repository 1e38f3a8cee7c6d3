// Probe command "synth": the synthesiser's output from a reset, as raw signed 16-bit
// little-endian stereo on standard output, with chosen volumes and sound events.
#include <cstdio>
#include <cstdlib>

#include "audio/sound_events.h"
#include "audio/synth.h"
#include "probe_commands.h"

namespace {

// Renders a chosen number of audio buffers from a freshly reset synthesiser and writes them out
// one by one. All arguments are parsed before the first buffer, so a usage error produces no sound
// data. The volume is stored once up front, and each buffer is given the combined event bits
// listed for its number.
constexpr uint32_t kMaxBuffers = 1000000;  // about 6.4 hours of sound
constexpr int kMaxEventArguments = 64;

struct BufferEvents {
    uint32_t buffer;
    uint32_t bits;
};

// A whole-string unsigned decimal number no larger than `limit`.
bool parse_unsigned(const char* text, const char* end_expected, uint32_t limit, uint32_t& value) {
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so
    // the first character must be a digit.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    // The number must stop exactly where the caller expects, at the colon or the end of the text.
    // An overflow yields the largest value, which is above every 32-bit limit.
    if (end == text || end != end_expected || parsed > limit) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool parse_whole(const char* text, uint32_t limit, uint32_t& value) {
    const char* end = text;
    while (*end != '\0') ++end;
    return parse_unsigned(text, end, limit, value);
}

// "B:BITS": buffer number and the event bits it is given.
bool parse_event(const char* text, uint32_t buffers, BufferEvents& event) {
    const char* colon = text;
    while (*colon != '\0' && *colon != ':') ++colon;
    if (*colon != ':') return false;
    // `buffers` must be at least 1, or the limit would wrap round to the largest uint32_t.
    return parse_unsigned(text, colon, buffers - 1, event.buffer) && parse_whole(colon + 1, 0xFFFFFFFFu, event.bits);
}

uint32_t events_for(uint32_t buffer, const BufferEvents* events, int count) {
    uint32_t bits = 0;
    for (int i = 0; i < count; ++i) {
        // Several arguments may name the same buffer; "3:1" and "3:4" together give it bits 5.
        if (events[i].buffer == buffer) bits |= events[i].bits;
    }
    return bits;
}

void write_buffer(const int16_t* samples) {
    uint8_t bytes[kBufferBytes];
    for (uint32_t i = 0; i < kSamplesPerBuffer; ++i) {
        uint16_t sample = static_cast<uint16_t>(samples[i]);
        // Low byte first whatever the machine's own order: -2 is 0xFFFE and is written as FE FF.
        bytes[2 * i] = static_cast<uint8_t>(sample & 0xFFu);
        bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    std::fwrite(bytes, 1, sizeof(bytes), stdout);
}

int usage() {
    std::fputs("usage: glimmerholt-probe synth BUFFERS VOLUME [B:BITS ...]\n", stderr);
    return 2;
}

int run_synth_command(int argc, char** argv) {
    uint32_t buffers = 0;
    uint32_t volume = 0;
    if (argc < 2 || argc - 2 > kMaxEventArguments) return usage();
    if (!parse_whole(argv[0], kMaxBuffers, buffers) || !parse_whole(argv[1], 0xFFFFFFFFu, volume)) return usage();
    BufferEvents events[kMaxEventArguments];
    int event_count = argc - 2;
    for (int i = 0; i < event_count; ++i) {
        // With no buffers there is no valid event number, and this test also guards the
        // subtraction in parse_event.
        if (buffers == 0 || !parse_event(argv[i + 2], buffers, events[i])) return usage();
    }
    volume_levels.store(volume);
    static Synth synth;
    reset_synth(synth);
    int16_t samples[kSamplesPerBuffer];
    for (uint32_t buffer = 0; buffer < buffers; ++buffer) {
        render_audio(synth, samples, events_for(buffer, events, event_count));
        write_buffer(samples);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

const ProbeCommand kSynth{"synth", "synth BUFFERS VOLUME [B:BITS ...]", run_synth_command};

}  // namespace
