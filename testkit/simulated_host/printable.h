// Text that came from a plug-in, made safe to show on one line of output.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// The text with every control character (C0, DEL and C1), every byte that is not part of
// well-formed UTF-8, and the backslash written as an escape (\n, \t, \r, \\, \xNN), so that no
// text a plug-in gives can break a line or pass for a line of its own. Other UTF-8 stays as it is.
std::string printable(std::string_view text);

}  // namespace sim
