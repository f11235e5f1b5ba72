// A sanitizer's report in a supervised child. AddressSanitizer ends the process with an exit
// status of its own, which alone would read as the plug-in's exit; the child sends the report's
// summary first, and the parent adds it to the line that says how the child ended.
#pragma once

#include <string_view>

namespace sim {

constexpr char kSanitizerReport = 'A';  // then the summary: "AddressSanitizer: ... file:line in f"

// In the child, once supervised: a sanitizer's report from now on is sent as kSanitizerReport.
// Nothing in a process built without AddressSanitizer.
void forwardSanitizerReports();

// The summary of a sanitizer's report, without its "SUMMARY: " and the line's end
// ("AddressSanitizer: stack-buffer-overflow ./src/plugin.cpp:21 in Greet"), or "" when it has none.
std::string_view sanitizerSummary(std::string_view report);

}  // namespace sim
