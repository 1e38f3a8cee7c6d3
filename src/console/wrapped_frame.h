#pragma once
#include <cstdint>

#include "console/cell_frame.h"

// A frame's output drawn with the terminal's automatic wrapping on: "\e[?7h", the frame as
// encode_frame_output writes it, then "\e[?7l", back to the wrapping the game keeps between
// frames. tmux collects a run of glyphs written with wrapping on and stores it in one
// step, where each glyph written with wrapping off is stored on its own and costs it a
// pass over all of the pane's rows. The cells shown are the same either way: the encoder
// never writes a glyph right after a row's last column without moving the cursor first,
// so the wrap a terminal holds back after that column never happens. A frame that changed
// no cell is sent as encode_frame_output sends it. out holds at least
// kWrappedFrameOutputCapacity bytes; returns the length.
constexpr uint32_t kWrappedFrameOutputCapacity = kFrameOutputCapacity + 10;
uint32_t encode_wrapped_frame_output(const Cell* frame, Cell* sent, int width, int height, bool full,
                                     bool synchronized, FrameEncoding encoding, uint8_t* out);
