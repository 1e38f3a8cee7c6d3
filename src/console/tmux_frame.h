#pragma once
#include <cstdint>

#include "console/cell_frame.h"

// A frame's output shaped for a tmux pane, which takes it in a little over half the work
// the plain output costs it; the cells shown are the same.
// - Automatic wrapping is on while the frame is drawn: "\e[?7h", the frame as
//   encode_frame_output writes it, then "\e[?7l", back to the wrapping the game keeps
//   between frames. tmux collects a run of glyphs written with wrapping on and stores it in
//   one step, where each glyph written with wrapping off is stored on its own and costs it
//   a pass over all of the pane's rows. The encoder never writes a glyph right after a
//   row's last column without moving the cursor first, so the wrap a terminal holds back
//   after that column never happens.
// - Short moves down and left are spelled as control characters (see
//   spell_short_moves_as_controls), which tmux parses far more cheaply than sequences.
// A frame that changed no cell is sent as encode_frame_output sends it. out holds at least
// kTmuxFrameOutputCapacity bytes; returns the length.
constexpr uint32_t kTmuxFrameOutputCapacity = kFrameOutputCapacity + 10;
uint32_t encode_tmux_frame_output(const Cell* frame, Cell* sent, int width, int height, bool full,
                                  bool synchronized, FrameEncoding encoding, uint8_t* out);

// Rewrites, in place, each move down or left by one to three cells ("\e[B", "\e[2B",
// "\e[3D", ...) as that many vertical tabs or backspaces; returns the new length, never
// more than the old. Terminals take a vertical tab as a line feed, and unlike a newline
// the tty driver passes it on unchanged. Each is the same move only where the encoder's
// moves stay: never down from the screen's last row (a line feed there scrolls), never
// left from its first column and never relatively after a row's last column with
// wrapping on.
uint32_t spell_short_moves_as_controls(uint8_t* text, uint32_t length);
