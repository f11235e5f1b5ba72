// What a supervised child may not do to the processes that supervise it. Installed in the child
// right after fork, before any plug-in code runs; the filter holds for every process the child
// starts. A forbidden call ends the calling process at once with SIGSYS.
#pragma once

#include <string>

namespace sim {

// kAncestors: no signal, trace or memory access aimed at the caller's ancestors as they are now
// (their threads, process groups and sessions too), nor at every process (kill(-1)); kill(0) only
// once the caller has a process group of its own. kSandbox adds, for untrusted uploads: no new
// process, no exec, no trace, no socket, no file opened for writing.
enum class Guard { kAncestors, kSandbox };

// Answers "" when the filter is in place, else why not (a kernel without seccomp filters, say),
// and the child goes on unguarded.
std::string guardAncestors(Guard guard);

}  // namespace sim
