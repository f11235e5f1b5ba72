// One public header's section of the reference.
#pragma once

#include <set>
#include <sstream>
#include <string>

// Its declarations (RB_EXPORT functions and data, inline and consteval helpers, templates),
// constants and types, each with the comment lines just above it; SEEN holds the declarations
// already given by an earlier header.
void headerSection(std::ostringstream& out, const std::string& source, const std::string& name,
                   std::set<std::string>& seen);
