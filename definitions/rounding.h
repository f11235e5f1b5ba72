// Registration with the instance size rounded up to a multiple of 16 first (kept in the record).
#pragma once

#include "definitions/records.h"

RB_EXPORT void MyREALRegisterClass(REALclassDefinition* definition);
RB_EXPORT void MyREALRegisterControl(REALcontrol* definition);
