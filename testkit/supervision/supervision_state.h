// What a supervised child and its supervisor share besides the channel: a page of hints the child
// keeps up to date at no cost of a system call (where it is, how far it has come). The supervisor
// takes none of its verdict from it: progress seen here only restarts the supervisor's own clock,
// and a page whose check word is off (a stray write of the plug-in's) counts as no progress.
#pragma once

#include <signal.h>
#include <stdint.h>

#include <string>

namespace sim {

// The words the parent reads while the child writes are 32 bits: on i386 each is one store, so the
// parent never sees half of one. The sequence wraps after 2^32 steps, which does no harm: only its
// change is progress. A limit in milliseconds fits 32 bits up to the longest one taken, a day.
struct StepPage {
  volatile uint32_t sequence;  // odd while a step runs: each step's beginning and end add one
  volatile uint32_t check;     // sequence ^ key, written after it
  uint32_t key;                // chosen by the supervisor for this child
  volatile sig_atomic_t stackOverflow;  // the crash handler saw a fault at the stack's edge
  volatile sig_atomic_t guarded;        // the child's guard holds: a SIGSYS is the guard's
  volatile uint32_t limitMs;   // the child's own time limit, which may only shorten the parent's
  char where[160];             // the step running, or the last one that ran; empty before the first
};

// The kinds of message the kit itself sends on the channel; every other kind is the caller's.
constexpr char kWorkDone = 'X';      // then the status the kit ends the process with, as text
constexpr char kCopyReturned = 'K';  // then the step: a copy the plug-in forked came back into the kit
// (and kPluginFile 'L', kWhere 'W': fault_location.h; kSanitizerReport 'A': sanitizer_report.h;
// kCallSite 'S': test_processes.cpp; kFuzzFault 'Z': fuzz.cpp)

// What begins each report of the child's on its stream.
struct ChildMark {
  char bytes[16];
};

// The supervised side's state, in every process of the kit.
struct ChildState {
  StepPage* page = nullptr;  // the page this process keeps for its supervisor
  int channel = -1;          // this process's end of the stream to its supervisor
  ChildMark mark{};
  bool supervised = false;
  bool forkedCopy = false;   // a copy the plug-in forked of the supervised process
  char forkedIn[160] = {};   // in such a copy: the step it was forked in
  bool guarded = false;      // the guard holds for this process and what it starts
  uintptr_t stepStack = 0;   // in a step: where the kit's frame that made the step lies; the
                             // plug-in's frames are below it on the stack
  std::string guardProblem;
};

struct RunPage;

// Everything this process keeps of supervision, in one place: what it is as a supervised child,
// what it keeps as a supervisor, and the test run it is a process of.
struct SupervisionState {
  ChildState child;
  double timeLimit = 0;               // for the children this process supervises; 0 for none
  bool sandboxed = false;             // they run sandboxed
  volatile sig_atomic_t watched = 0;  // the child this process watches, while it does (read by
                                      // the handler of the signals that end this process)
  struct TestRun {
    RunPage* page = nullptr;  // shared by every process of the run
    int channel[2] = {-1, -1};  // every process of the run may write, the first reads
    bool first = false;       // this process began the run, and ends it
  } run;
};
SupervisionState& supervisionState();
inline ChildState& childState() { return supervisionState().child; }

// In a copy the plug-in forked that came back into the kit: said on a test run's own channel too,
// for the run's first process, which outlives the process that watched the copy's test.
void claimCopyReturned(const char* forkedIn);

}  // namespace sim
