#include "console/wrapped_frame.h"

#include <cstring>

namespace {
constexpr char kWrapOn[] = "\x1b[?7h";
constexpr char kWrapOff[] = "\x1b[?7l";
static_assert(sizeof kWrapOn - 1 + sizeof kWrapOff - 1 <= kWrappedFrameOutputCapacity - kFrameOutputCapacity);
}  // namespace

uint32_t encode_wrapped_frame_output(const Cell* frame, Cell* sent, int width, int height, bool full,
                                     bool synchronized, FrameEncoding encoding, uint8_t* out) {
    uint32_t length = sizeof kWrapOn - 1;
    std::memcpy(out, kWrapOn, length);
    length += encode_frame_output(frame, sent, width, height, full, synchronized, encoding, out + length);
    std::memcpy(out + length, kWrapOff, sizeof kWrapOff - 1);
    return length + static_cast<uint32_t>(sizeof kWrapOff - 1);
}
