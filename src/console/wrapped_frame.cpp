#include "console/wrapped_frame.h"

#include <cstring>

namespace {
constexpr char kWrapOn[] = "\x1b[?7h";
constexpr char kWrapOff[] = "\x1b[?7l";
constexpr uint32_t kWrapOnLength = sizeof kWrapOn - 1;
constexpr uint32_t kWrapOffLength = sizeof kWrapOff - 1;
static_assert(kWrapOnLength + kWrapOffLength <= kWrappedFrameOutputCapacity - kFrameOutputCapacity);

// The output of a frame that changed no cell: the closing reset, inside the marks when
// synchronized. Any changed cell adds at least its glyph.
uint32_t unchanged_frame_length(bool synchronized) {
    return 4 + (synchronized ? 16 : 0);
}
}  // namespace

uint32_t encode_wrapped_frame_output(const Cell* frame, Cell* sent, int width, int height, bool full,
                                     bool synchronized, FrameEncoding encoding, uint8_t* out) {
    uint32_t length = encode_frame_output(frame, sent, width, height, full, synchronized, encoding, out + kWrapOnLength);
    // Nothing written: the frame stays as small as it is.
    if (!full && length == unchanged_frame_length(synchronized)) {
        std::memmove(out, out + kWrapOnLength, length);
        return length;
    }
    std::memcpy(out, kWrapOn, kWrapOnLength);
    std::memcpy(out + kWrapOnLength + length, kWrapOff, kWrapOffLength);
    return kWrapOnLength + length + kWrapOffLength;
}
