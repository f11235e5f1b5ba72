// Diagnostics: a host string as one UTF-8 line on standard error.
#pragma once

#include <rbplugin/contract.h>

// Writes the string's text in UTF-8, up to its first NUL, and a newline; an empty line for nil
// or a string that cannot be brought into UTF-8. Flushed after every line.
RB_EXPORT void DebugLog(REALstringStruct* string);
