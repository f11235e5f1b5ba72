// Faults of a plug-in file that show before it is loaded: its format, its entry point, what it
// needs at run time, text relocations and an executable stack.
#pragma once

#include <string>

#include "report.h"

// False when the file cannot be loaded as a plug-in at all (then nothing more is checked).
bool checkFile(const std::string& path, Report& report);
