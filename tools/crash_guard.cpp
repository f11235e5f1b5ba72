// A crash inside the plug-in jumps back here from the signal handler. The handler runs on a stack
// of its own, so that a plug-in that overflowed its stack is reported too.
#include "tools/crash_guard.h"

#include <setjmp.h>
#include <signal.h>
#include <string.h>

namespace {

sigjmp_buf recovery;
volatile sig_atomic_t guarding = 0;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

void onCrash(int signal) {
  if (!guarding) {
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  siglongjmp(recovery, signal);
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  static char alternate[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = &onCrash;
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
  }
  return "a signal";
}

}  // namespace

bool runGuarded(const std::function<void()>& step, std::string& crash) {
  installHandlers();
  if (int signal = sigsetjmp(recovery, 1); signal != 0) {
    guarding = 0;
    crash = std::string(signalName(signal)) + " (" + strsignal(signal) + ")";
    return false;
  }
  guarding = 1;
  step();
  guarding = 0;
  return true;
}
