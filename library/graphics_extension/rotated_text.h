// The Graphics extension: its class record, registered by PluginEntry at start-up.
#pragma once

#include <rbplugin/console_flags.h>
#include <rbplugin/records.h>

RB_EXPORT extern REALclassDefinition GraphicsClass;

// Degrees to radians, x * pi / 180 with the product kept in extended precision.
RB_EXPORT double degreesToRadian(double x);
