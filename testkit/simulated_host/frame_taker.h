// Where the plug-in's code was when it took a reference or did what the host counts as a fault.
// The host keeps the frames; the loaded plug-in's session says how to find them on the stack, so
// that the host knows nothing of the plug-in's memory.
#pragma once

#include <rbplugin/testkit/host.h>

namespace sim {

// Fills the plug-in's frames on the stack now, innermost first; none outside its calls.
using FrameTaker = void (*)(CodeFrames& frames);
void setFrameTaker(FrameTaker take);

}  // namespace sim
