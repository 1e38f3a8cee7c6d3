// Kept apart from the loading and saving so that readers of the state (the HUD) link
// without the platform layer.
#include "save/save_file.h"

SaveState save_state;
