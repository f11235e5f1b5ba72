// Registration with the instance size rounded up to a multiple of 16 first (kept in the record).
#pragma once

#include <rbplugin/records.h>

// Rounds word 3 (instanceDataSize), then registers the class with REALRegisterClass.
RB_EXPORT void MyREALRegisterClass(REALclassDefinition* definition);
// Rounds word 2 (instanceDataSize), then registers the control with REALRegisterControl.
RB_EXPORT void MyREALRegisterControl(REALcontrol* definition);
