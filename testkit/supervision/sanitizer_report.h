// A sanitizer's report in a supervised child. AddressSanitizer and UBSan end the process with an
// exit status of their own, which alone would read as the plug-in's exit; the child sends the
// report's summary first, and the parent adds it to the line that says how the child ended.
#pragma once

#include <string_view>

namespace sim {

// Then the summary: "AddressSanitizer: stack-buffer-overflow FILE:LINE in FUNCTION", or
// "UndefinedBehaviorSanitizer: KIND FILE:LINE:COLUMN: MESSAGE".
constexpr char kSanitizerReport = 'A';

// In the child, once supervised: an AddressSanitizer report from now on is sent as
// kSanitizerReport (a UBSan report is, always). Nothing in a process built without them.
void forwardSanitizerReports();

// The summary of a sanitizer's report, without its "SUMMARY: " and the line's end
// ("AddressSanitizer: stack-buffer-overflow ./src/plugin.cpp:21 in Greet"), or "" when it has none.
std::string_view sanitizerSummary(std::string_view report);

}  // namespace sim
