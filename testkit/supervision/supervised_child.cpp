// The supervised side: the steps it marks on its page, the reports it sends on its channel, and
// how it says its work is done. A process the plug-in forks is not the supervised one: it sends
// nothing, and if it comes back into the kit it says so once and ends.
#include "testkit/supervision/supervisor.h"

#include <errno.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "testkit/supervision/shared_page.h"
#include "testkit/supervision/supervision_state.h"

namespace sim {
namespace {

constexpr double kLongestLimit = 86400;

void markSequence(StepPage& page, uint32_t sequence) {
  page.sequence = sequence;
  page.check = sequence ^ page.key;
}

// The step a fork is made in, kept before the fork: the page is shared, and the supervised
// process may be steps further on by the time its copy first runs.
void forking() {
  ChildState& s = childState();
  if (!s.supervised) return;
  copyTruncated(s.forkedIn, std::string_view(s.page->where, strnlen(s.page->where, sizeof s.page->where)));
}

// A process forked inside the supervised work is not the supervised one.
void forkedFromSupervised() {
  ChildState& s = childState();
  if (!s.supervised) return;
  s.supervised = false;
  s.forkedCopy = true;
}

}  // namespace

SupervisionState& supervisionState() {
  static SupervisionState state = [] {
    SupervisionState s;
    s.timeLimit = defaultTimeLimit();
    return s;
  }();
  static bool registered = pthread_atfork(&forking, nullptr, &forkedFromSupervised) == 0;
  (void)registered;
  return state;
}

namespace {
// The environment's limit is read as the program starts, before a test could change it.
const bool kStateMadeAtStart = (supervisionState(), true);
}  // namespace

double defaultTimeLimit() {
  const char* text = getenv("RBPLUGIN_TIME_LIMIT");
  char* end = nullptr;
  double seconds = text ? strtod(text, &end) : 0;
  bool valid = text && end != text && *end == '\0' && seconds >= 0 && seconds <= kLongestLimit;
  return valid ? seconds : 5.0;
}

void setTimeLimit(double seconds) {
  supervisionState().timeLimit = seconds > 0 ? (seconds < kLongestLimit ? seconds : kLongestLimit) : 0;
}
double timeLimit() { return supervisionState().timeLimit; }

namespace {
SecondsClock givenClock = nullptr;
}  // namespace

void setClock(SecondsClock clock) { givenClock = clock; }

double monotonicSeconds() {
  if (givenClock) return givenClock();
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool supervised() { return childState().supervised; }

const std::string& guardProblem() { return childState().guardProblem; }

namespace {

// One write of the whole report: a short report is not broken up by what a thread of the
// plug-in's writes meanwhile, and a supervisor that is gone is no reason to die.
void sendReport(const ChildState& s, char kind, std::string_view text) {
  std::string report(s.mark.bytes, sizeof s.mark.bytes);
  report += kind;
  uint32_t length = uint32_t(text.size());
  report.append(reinterpret_cast<const char*>(&length), sizeof length);
  report.append(text);
  for (size_t at = 0; at < report.size();) {
    ssize_t n = send(s.channel, report.data() + at, report.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += size_t(n);
  }
}

}  // namespace

void sendToSupervisor(char kind, std::string_view text) {
  ChildState& s = childState();
  if (s.supervised) sendReport(s, kind, text);
}

void sendFromHandler(char kind, const char* text, size_t length) {
  const ChildState& s = childState();
  if (!s.supervised) return;
  char report[sizeof s.mark.bytes + 1 + 4 + 512];
  if (length > 512) length = 512;
  memcpy(report, s.mark.bytes, sizeof s.mark.bytes);
  report[sizeof s.mark.bytes] = kind;
  uint32_t n = uint32_t(length);
  memcpy(report + sizeof s.mark.bytes + 1, &n, sizeof n);
  memcpy(report + sizeof s.mark.bytes + 5, text, length);
  size_t total = sizeof s.mark.bytes + 5 + length;
  for (size_t at = 0; at < total;) {
    ssize_t sent = send(s.channel, report + at, total - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    at += size_t(sent);
  }
}

void finishSupervisedWork(int status) {
  ChildState& s = childState();
  if (!s.supervised) return;
  fflush(nullptr);
  sendToSupervisor(kWorkDone, std::to_string(status));
  unmapSharedPage(s.page);
  close(s.channel);
  s.page = nullptr;
  s.channel = -1;
  s.supervised = false;
}

Step::Step(const std::string& where) : supervised_(childState().supervised) {
  if (!supervised_) return;
  childState().stepStack = uintptr_t(this);
  StepPage& page = *childState().page;
  copyTruncated(page.where, where);
  double limit = timeLimit();
  page.limitMs = limit > 0 ? uint32_t(lround(limit * 1000)) : 0;
  markSequence(page, page.sequence | 1);
}

Step::~Step() {
  ChildState& s = childState();
  if (supervised_ && s.forkedCopy) {
    // The plug-in forked, and the copy returned from its code into the kit's: it must not go on
    // making the kit's calls unsupervised.
    sendReport(s, kCopyReturned, s.forkedIn);
    claimCopyReturned(s.forkedIn);
    _exit(0);
  }
  if (!supervised_ || !s.supervised) return;
  s.stepStack = 0;
  markSequence(*s.page, (s.page->sequence | 1) + 1);
}

}  // namespace sim
