// Array values across a call: an argument made into a host array lent to the method, and a
// returned host array read back as its elements.
#pragma once

#include <rbplugin/testkit/host.h>
#include <rbplugin/testkit/value.h>

namespace sim {

// The host's element type of a kind that has arrays (isElementType).
ElementType elementTypeFor(TypeKind element);

// A new host array holding `array`'s elements, lent to one call: the host frees it with the
// call's other values, unless the plug-in keeps a reference to it.
REALarrayStruct* lendArray(Host& host, const Array& array);

// The elements of the host array `handle`; false, with why, when it is no host array of `element`.
bool arrayOf(Host& host, const void* handle, TypeKind element, Array& out, std::string& error);

}  // namespace sim
