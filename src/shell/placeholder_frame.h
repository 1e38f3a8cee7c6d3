#pragma once
#include <cstdint>

// Counts the placeholder frames drawn. Process lifetime, main thread only.
struct PlaceholderState {
    uint32_t frames_drawn;
};
extern PlaceholderState placeholder_state;

// A test pattern that fills width x height cells: a texture in the six text styles,
// the title, the frame size, and a counter that changes once every 30 frames (so that
// most frames are unchanged and cost only the closing reset to present).
void draw_placeholder_frame(int32_t width, int32_t height);
