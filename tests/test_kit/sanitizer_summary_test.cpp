// The summary a supervised child sends of a sanitizer's report: the text of its SUMMARY line,
// whole, without the mark and the line's end, wherever the line is in the report.
#include <string>

#include <gtest/gtest.h>

#include "testkit/supervision/sanitizer_report.h"

namespace {

TEST(SanitizerSummary, IsTheSummaryLineWholeWithoutItsMarkOrEnd) {
  const std::string asan =
      "=================================================================\n"
      "==4242==ERROR: AddressSanitizer: stack-buffer-overflow on address 0xffd3c0f4\n"
      "    #0 0xf7a1b2c3 in Greet ./src/plugin.cpp:21\n";
  const std::string summary = "AddressSanitizer: stack-buffer-overflow ./src/plugin.cpp:21 in Greet";
  const struct {
    const char* what;
    std::string report, summary;
  } cases[] = {
      {"a report as ASan ends it", asan + "SUMMARY: " + summary + "\nShadow bytes around the buggy address:\n", summary},
      {"the line last, with its end", asan + "SUMMARY: " + summary + "\n", summary},
      {"the line last, without one", asan + "SUMMARY: " + summary, summary},
      {"a one-character summary", "SUMMARY: x\n", "x"},
      {"an empty summary", "SUMMARY: \nmore\n", ""},
      {"no summary", asan, ""},
      {"the mark without its space", asan + "SUMMARY:" + summary + "\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::sanitizerSummary(c.report), c.summary) << c.what;
}

}  // namespace
