// Whether a run of bytes holds one of 0x80 or above, reading exactly the bytes of the run.
#pragma once

#include <stddef.h>

namespace rb {
bool hasHighByte(const unsigned char* bytes, size_t length);
}
