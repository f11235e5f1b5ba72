// Runs a step of the plug-in (its start-up, a method) so that a crash inside it ends in a line
// that names the step, not in a bare signal.
#pragma once

#include <functional>
#include <string>

// Runs `step`. When a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) arrives
// during it, returns false with `crash` describing the signal, such as "SIGSEGV (Segmentation
// fault)". The process is fit only to report and exit afterwards.
bool runGuarded(const std::function<void()>& step, std::string& crash);
