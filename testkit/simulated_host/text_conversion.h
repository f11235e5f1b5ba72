// Text carried from one encoding to another, as the host converts strings.
#pragma once

#include <stdint.h>

#include <string>

namespace sim {

// The bytes, read in `from`, written in `to` (the codes charsetOf knows). False when they are not
// valid in `from`, have no form in `to`, or either code is one the host does not convert.
bool convertText(const std::string& bytes, uint32_t from, uint32_t to, std::string& out);

}  // namespace sim
