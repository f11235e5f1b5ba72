// The fuzzing run: the calls in a supervised child, the failing call made again and shrunk.
#include <rbplugin/testkit/fuzz.h>

#include <ctype.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "testkit/calls/call_notation.h"
#include "testkit/fuzzing/fuzz_caller.h"
#include "testkit/fuzzing/fuzz_values.h"
#include "testkit/fuzzing/test_code.h"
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

// One of the kit's own kinds (supervision_state.h lists them), which the caller's never are.
constexpr char kFuzzFault = 'Z';

constexpr int kMostCandidates = 600;  // shrinking tries no more simpler calls or sequences than this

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

// A call of the run, made again from (seed, method, index) when a sequence is tried.
struct RunCall {
  size_t method;
  long index;
};

// Shrinks the failing call, first to the shortest sequence of the run's calls before it that it
// fails after (when it does not fail alone), then its arguments while it fails after those.
// Each try runs in a fresh child, as the run's calls ran: in order, on one object per class (a
// class extension's method on a new object for each call).
FuzzFinding shrink(PluginSession& session, const std::vector<Method>& methods, const FuzzSettings& settings,
                   RunCall failing, const std::string& firstFault) {
  const Method& method = methods[failing.method];
  const Declaration& d = method.declaration;
  std::vector<Argument> arguments = fuzzArguments(d, settings.seed, failing.index);
  std::vector<RunCall> before;
  auto fails = [&](const std::vector<RunCall>& calls, const std::vector<Argument>& last) {
    return inChild([&]() -> std::string {
      FuzzCaller caller(session, settings);
      for (const RunCall& c : calls) {
        const Method& m = methods[c.method];
        std::string f = caller.call(m, fuzzArguments(m.declaration, settings.seed, c.index));
        if (!f.empty()) return f;
      }
      return caller.call(method, last);
    });
  };
  FuzzFinding finding{firstFault, callText(session.host(), method, arguments), true, failing.index, {}, {}};
  std::string fault = fails(before, arguments);
  if (fault.empty()) {
    finding.alone = false;
    for (size_t m = 0; m <= failing.method; ++m)
      for (long i = 0; i < (m == failing.method ? failing.index : settings.runs); ++i) before.push_back({m, i});
    fault = fails(before, arguments);
    if (fault.empty()) return finding;  // not made again: no sequence shows it
  }
  std::string shape = faultShape(fault);
  double deadline = monotonicSeconds() + settings.shrinkSeconds;
  int tried = 0;
  auto mayTry = [&] { return ++tried <= kMostCandidates && monotonicSeconds() <= deadline; };
  auto stillFails = [&](const std::vector<RunCall>& calls, const std::vector<Argument>& last) {
    std::string f = fails(calls, last);
    if (f.empty() || faultShape(f) != shape) return false;
    fault = f;
    return true;
  };
  // Delta debugging over the calls before: drop a part while the rest still brings the fault out,
  // in parts ever smaller, down to single calls.
  for (size_t parts = 2; !before.empty();) {
    size_t part = (before.size() + parts - 1) / parts;
    bool dropped = false, stopped = false;
    for (size_t at = 0; at < before.size(); at += part) {
      if (!mayTry()) {
        stopped = true;
        break;
      }
      std::vector<RunCall> rest(before.begin(), before.begin() + long(at));
      rest.insert(rest.end(), before.begin() + long(std::min(at + part, before.size())), before.end());
      if (stillFails(rest, arguments)) {
        before = std::move(rest);
        parts = std::max<size_t>(parts - 1, 2);
        dropped = true;
        break;
      }
    }
    if (stopped) break;
    if (dropped) continue;
    if (parts >= before.size()) break;
    parts = std::min(parts * 2, before.size());
  }
  // Each argument bisected toward its simplest value first: a fault past a threshold (a text
  // longer than some length, a number past some value) ends at the threshold in a few dozen tries.
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].fresh) continue;
    std::optional<Value> passing = simplestOf(arguments[i].value);
    for (std::optional<Value> next = passing; next && mayTry(); next = between(*passing, arguments[i].value)) {
      std::vector<Argument> candidate = arguments;
      candidate[i].value = *next;
      if (stillFails(before, candidate)) arguments = std::move(candidate);
      else passing = next;
    }
  }
  // Then what bisection does not try: pieces of a text cut out, bytes made plain, fewer digits.
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (auto& candidate : simplerArguments(d, arguments)) {
      if (!mayTry()) break;
      if (stillFails(before, candidate)) {
        arguments = candidate;
        smaller = true;
        break;
      }
    }
  }
  finding.fault = fault;
  finding.call = callText(session.host(), method, arguments);
  // An extension's class needs no statement: call() makes its object for each call.
  std::set<std::string> classesMade;
  for (const Method& m : methods)
    if (m.extension) classesMade.insert(m.className);
  auto add = [&](const Method& m, const std::vector<Argument>& a) {
    finding.calls.push_back(callText(session.host(), m, a));
    if (!m.global() && classesMade.insert(m.className).second) finding.testCode.push_back(testCodeOfSelf(m.className));
    finding.testCode.push_back(testCode(m, a));
  };
  for (const RunCall& c : before) add(methods[c.method], fuzzArguments(methods[c.method].declaration, settings.seed, c.index));
  add(method, arguments);
  finding.alone = before.empty();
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
    report.finding = shrink(session, methods, settings, {method, index}, fault);
  }
  unmapSharedPage(shared);
  return report;
}

}  // namespace sim
