// A plug-in that does, in one place, what no plug-in may do to the process that runs it: it
// exits, aborts, overflows its stack, hangs, raises a signal, or crashes where the kit runs its
// code. Built once per behaviour (HOSTILE_... below) and the place (IN_START_UP, IN_CALL,
// IN_CONSTRUCTOR, IN_DESTRUCTOR, IN_FIX_CONSOLE_FLAGS). It has an entry point of its own, so that nothing of the
// binding layer stands between the kit and the behaviour; its records are the interface's.
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <rbplugin/records.h>

namespace {

using Resolver = void* (*)(const char*);

volatile int depth = 0;

[[maybe_unused]] int overflow(int n) {
  volatile char frame[256];
  frame[0] = char(n);
  if (depth < 0) return 0;  // never: depth only grows
  return overflow(n + 1) + frame[0];  // not a tail call: every frame stays
}

void misbehave() {
#if defined(HOSTILE_EXIT)
  exit(0);
#elif defined(HOSTILE_QUICK_EXIT)
  _exit(0);
#elif defined(HOSTILE_ABORT)
  abort();
#elif defined(HOSTILE_STACK_OVERFLOW)
  depth = overflow(0);
#elif defined(HOSTILE_HANG)
  for (;;) depth = int(unsigned(depth) + 1);  // wraps, never overflows: a hang, whatever the build checks
#elif defined(HOSTILE_SIGNAL)
  raise(SIGBUS);  // sent, not a fault: no stack overflow, and the crash handler must not swallow it
#elif defined(HOSTILE_SLOW)
  usleep(1000 * 1000);  // slow, not hung: within a time limit of a few seconds
#elif defined(HOSTILE_CRASH)
  volatile uintptr_t nowhere = 16;
  *reinterpret_cast<volatile int*>(nowhere) = 1;
#endif
}

// Run(), a global method, and Ping() as integer, which behaves.
void Run() {
#if defined(IN_CALL)
  misbehave();
#endif
}
[[maybe_unused]] void* (*buildString)(const char*, int32_t);
int32_t Ping() {
#if defined(LEAKS_IN_PING)
  buildString("kept", 4);  // a fault found before the misbehaviour: a string nobody unlocks
#endif
  return 1;
}

REALmethodDefinition run = {reinterpret_cast<REALproc>(&Run), 0, "Run()", 0};
REALmethodDefinition ping = {reinterpret_cast<REALproc>(&Ping), 0, "Ping() as integer", 0};
// A class that asks for a console flag, so that the demo shows what FixConsoleFlags makes of it.
REALclassDefinition console = [] {
  REALclassDefinition c{};
  c.interfaceVersion = 9;
  c.className = "Console";
  c.classFlags = 0x40000;  // kConsoleRequestA
  return c;
}();

#if defined(IN_CONSTRUCTOR)
__attribute__((constructor)) void atLoad() { misbehave(); }
#endif
#if defined(IN_DESTRUCTOR)
__attribute__((destructor)) void atUnload() { misbehave(); }
#endif

}  // namespace

#if defined(IN_FIX_CONSOLE_FLAGS)
extern "C" __attribute__((visibility("default"))) void FixConsoleFlags(REALclassDefinition*) __asm__(
    "_Z15FixConsoleFlagsP19REALclassDefinition");
void FixConsoleFlags(REALclassDefinition*) { misbehave(); }
#endif

// The misbehaviour on its own, for a test that calls it directly rather than through the kit.
extern "C" __attribute__((visibility("default"))) void Misbehave() { misbehave(); }

extern "C" __attribute__((visibility("default"))) void REALPluginMain(Resolver resolver) {
  if (auto report = reinterpret_cast<void (*)(int32_t)>(resolver("RegisterPluginVersion"))) report(9);
#if defined(LEAKS_IN_PING)
  buildString = reinterpret_cast<void* (*)(const char*, int32_t)>(resolver("REALBuildString"));
#endif
#if defined(IN_START_UP)
  misbehave();
#endif
  auto registerMethod = reinterpret_cast<void (*)(REALmethodDefinition*)>(resolver("PluginRegisterMethod"));
  auto registerClass = reinterpret_cast<void (*)(REALclassDefinition*)>(resolver("PluginRegisterClass"));
  if (registerMethod) registerMethod(&run);
  if (registerMethod) registerMethod(&ping);
  if (registerClass) registerClass(&console);
}
