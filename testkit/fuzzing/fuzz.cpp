// The fuzzing run: the calls in a supervised child, the failing call made again and shrunk.
#include <rbplugin/testkit/fuzz.h>

#include <ctype.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "testkit/calls/call_notation.h"
#include "testkit/fuzzing/fuzz_caller.h"
#include "testkit/fuzzing/fuzz_values.h"
#include "testkit/simulated_host/frame_taker.h"
#include "testkit/supervision/supervisor.h"

#include "testkit/supervision/shared_page.h"

namespace sim {
namespace {

// What the calling child keeps up to date for this process: the call it is in and the calls made.
// Hints only: the call they point to is made again alone before it is reported, and the fault
// the child finds itself (a reference left behind, a record registered wrong) comes on its channel.
struct FuzzPage {
  volatile int32_t method;
  volatile int32_t index;
  volatile int32_t calls;
};

constexpr char kFuzzFault = 'F';

constexpr int kMostCandidates = 600;  // shrinking tries no more simpler calls than this

// Runs `work` in a supervised child; the fault it found, the line of how it ended when it did not
// finish, or "" for none.
template <typename Work>
std::string inChild(Work work) {
  std::string found;
  Supervision how;
  how.onReport = [&](char kind, std::string_view text) {
    if (kind == kFuzzFault && found.empty()) found = text;
  };
  ChildEnding ending;
  if (superviseChild(ending, how)) {
    // Thousands of calls would each write the plug-in's log lines: they go nowhere here, and the
    // reproduced call shows them.
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    std::string fault = work();
    if (!fault.empty()) sendToSupervisor(kFuzzFault, fault);
    finishSupervisedWork();
    _exit(0);
  }
  if (!ending.finished) return ending.fault;
  return found;
}


FuzzFinding shrink(PluginSession& session, const Method& method, const FuzzSettings& settings, long index,
                   const std::string& firstFault) {
  const Declaration& d = method.declaration;
  std::vector<Argument> arguments = fuzzArguments(d, settings.seed, index);
  auto fails = [&](const std::vector<Argument>& candidate) {
    return inChild([&] { return FuzzCaller(session, settings).call(method, candidate); });
  };
  FuzzFinding finding{firstFault, callText(session.host(), d, arguments), true, index};
  std::string fault = fails(arguments);
  if (fault.empty()) {
    finding.alone = false;
    return finding;
  }
  std::string shape = faultShape(fault);
  double deadline = monotonicSeconds() + settings.shrinkSeconds;
  int tried = 0;
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (auto& candidate : simplerArguments(d, arguments)) {
      if (++tried > kMostCandidates || monotonicSeconds() > deadline) break;
      std::string f = fails(candidate);
      if (!f.empty() && faultShape(f) == shape) {
        arguments = candidate;
        fault = f;
        smaller = true;
        break;
      }
    }
  }
  finding.fault = fault;
  finding.call = callText(session.host(), d, arguments);
  return finding;
}

}  // namespace

std::string faultShape(const std::string& fault) {
  // The frames below the innermost one of the plug-in's are hints: what lies on a stack that
  // overflowed varies from run to run.
  std::string_view upToFrames(fault);
  upToFrames = upToFrames.substr(0, upToFrames.find(", from "));
  std::string shape;
  bool quoted = false;
  for (size_t i = 0; i < upToFrames.size(); ++i) {
    char c = upToFrames[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '0' && i + 1 < upToFrames.size() && upToFrames[i + 1] == 'x') {
      // An address (0x1f4c) varies as much as a number does, its hex letters with it.
      for (i += 2; i < upToFrames.size() && isxdigit((unsigned char)upToFrames[i]); ++i) {}
      --i;
    } else if (!quoted && !isdigit((unsigned char)c)) {
      shape += c;
    }
  }
  return shape;
}

FuzzReport fuzz(PluginSession& session, const std::vector<Method>& methods, const FuzzSettings& settings) {
  FuzzReport report;
  FuzzPage* shared = mapSharedPage<FuzzPage>();
  if (shared == nullptr) {
    report.finding = FuzzFinding{std::string("cannot share a page with the calling process: ") + strerror(errno), "", false, 0};
    return report;
  }
  FuzzPage& page = *shared;
  std::string fault = inChild([&]() -> std::string {
    // Where the plug-in took a reference is looked for on the stack at every reference: the many
    // calls do without it, and the failing call, made again, names it.
    setFrameTaker(nullptr);
    FuzzCaller caller(session, settings);
    for (size_t m = 0; m < methods.size(); ++m) {
      page.method = int32_t(m);
      for (long i = 0; i < settings.runs; ++i) {
        page.index = int32_t(i);
        std::string f = caller.call(methods[m], fuzzArguments(methods[m].declaration, settings.seed, i));
        if (!f.empty()) return f;
        page.calls = page.calls + 1;
      }
    }
    return "";
  });
  report.calls = page.calls;
  if (!fault.empty()) {
    ++report.calls;
    // The page is the child's: an index out of range is a stray write's, and the call made again
    // alone shows whether it was that call.
    size_t method = page.method >= 0 && size_t(page.method) < methods.size() ? size_t(page.method) : 0;
    long index = page.index >= 0 && page.index < settings.runs ? page.index : 0;
    report.finding = shrink(session, methods[method], settings, index, fault);
  }
  unmapSharedPage(shared);
  return report;
}

}  // namespace sim
