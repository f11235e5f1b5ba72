#include "testkit/supervision/sanitizer_report.h"

#include <stdio.h>

#include "testkit/supervision/supervisor.h"

// The runtimes' own, when the program was linked with them; null otherwise.
extern "C" void __asan_set_error_report_callback(void (*callback)(const char* report)) __attribute__((weak));
extern "C" void __ubsan_get_current_report_data(const char** kind, const char** message, const char** file,
                                                unsigned* line, unsigned* column, char** address) __attribute__((weak));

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

// UBSan's hook for a monitor, called as each of its reports is made: this definition stands in for
// the runtime's empty one. UBSan gives no summary of its own to a program; the kit writes one.
extern "C" __attribute__((visibility("default"))) void __ubsan_on_report() {
  if (!__ubsan_get_current_report_data) return;
  const char *kind = "", *message = "", *file = "";
  unsigned line = 0, column = 0;
  char* address = nullptr;
  __ubsan_get_current_report_data(&kind, &message, &file, &line, &column, &address);
  char summary[512];
  int length = snprintf(summary, sizeof summary, "UndefinedBehaviorSanitizer: %s %s:%u:%u: %s", kind, file, line, column, message);
  if (length > 0) sim::sendFromHandler(sim::kSanitizerReport, summary, size_t(length) < sizeof summary ? size_t(length) : sizeof summary - 1);
}
