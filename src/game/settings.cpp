/*
 * Defines the global settings object, which lasts the whole process.
 */
#include "game/settings.h"

Settings current_settings;
