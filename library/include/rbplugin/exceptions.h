// Raising the host language's exceptions, by class name, with a "Message".
#pragma once

#include <rbplugin/contract.h>

// A new instance of className, raised, then given message (nil for a null or empty one).
RB_EXPORT void RaiseException(const char* className, const char* message);
// RaiseException with the class name "OutOfMemoryException".
RB_EXPORT void RaiseOutOfMemoryException(const char* message);
// RaiseException with the class name "NilObjectException".
RB_EXPORT void RaiseNilObjectException(const char* message);
// RaiseException with the class name "OutOfBoundsException".
RB_EXPORT void RaiseOutOfBoundsException(const char* message);
// RaiseException with the class name "RuntimeException".
RB_EXPORT void RaiseRuntimeException(const char* message);
