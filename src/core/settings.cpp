/*
 * Defines a Settings that starts zeroed, not at kDefaultSettings.
 */
#include "core/settings.h"

Settings current_settings;
