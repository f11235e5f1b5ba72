#include "testkit/supervision/sanitizer_report.h"

#include "testkit/supervision/supervisor.h"

// AddressSanitizer's, when the program was linked with it; null otherwise.
extern "C" void __asan_set_error_report_callback(void (*callback)(const char* report)) __attribute__((weak));

namespace sim {
namespace {

// Called as the report ends, before the process does: no allocation, as in a signal handler.
void sendSummary(const char* report) {
  std::string_view summary = sanitizerSummary(report);
  sendFromHandler(kSanitizerReport, summary.data(), summary.size());
}

}  // namespace

void forwardSanitizerReports() {
  if (__asan_set_error_report_callback) __asan_set_error_report_callback(&sendSummary);
}

std::string_view sanitizerSummary(std::string_view report) {
  constexpr std::string_view kMark = "SUMMARY: ";
  size_t at = report.find(kMark);
  if (at == std::string_view::npos) return {};
  std::string_view summary = report.substr(at + kMark.size());
  return summary.substr(0, summary.find('\n'));
}

}  // namespace sim
