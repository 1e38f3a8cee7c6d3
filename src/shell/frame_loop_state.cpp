// Kept apart from the loop itself so that readers of the state (the HUD) link without
// the console session and the platform layer.
#include "shell/frame_loop.h"

FrameLoopState frame_loop_state;
