#pragma once
#include <cstdint>

#include "console/cell_frame.h"

// Worst legacy frame: colours change at every cell ("\e[97;107m" and the glyph, 11 bytes),
// a cursor position of up to 10 bytes a row, and the closing reset.
constexpr uint32_t kLegacySgrFrameCapacity = kMaxFrameCells * 11u + kMaxFrameHeight * 10u + 4u;

// One legacy frame's SGR text, kept by whoever writes or inspects it.
struct LegacySgrFrameText {
    uint8_t bytes[kLegacySgrFrameCapacity];
    uint32_t length;
};

// Builds in out a whole legacy frame for a terminal: the width x height cells at (left,
// top) as 16-colour SGR codes (30-37 and 90-97 for the foreground, 40-47 and 100-107 for
// the background), each row from its own cursor position, colours only where they change,
// closed by "\e[0m".
void encode_legacy_sgr_frame(LegacySgrFrameText& out, const LegacyCells& cells, int32_t left, int32_t top,
                             int32_t width, int32_t height);

// The SGR colour offset (0..7, plus 60 for the bright half) of a console colour 0..15;
// console colours order blue before red, SGR colours red before blue.
uint32_t sgr_colour_offset(int console_colour);
