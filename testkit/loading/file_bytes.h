// The bytes of a file, read with a bound on their number: a special file, one that reads with an
// error, or one beyond the bound gives a line saying why in place of its bytes.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace sim {

// Reads the whole regular file at path into bytes. Returns why it could not ("cannot be read:
// Input/output error"), or "" when it did.
std::string readFileBytes(const std::string& path, size_t limit, std::vector<unsigned char>& bytes);

}  // namespace sim
