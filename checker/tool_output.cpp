/*
 * Picks the stream for the tool's own output: the process's own, or in the supervised child a
 * stdio stream whose writes become reports to the supervisor.
 */
#include "tool_output.h"

#include "testkit/supervision/supervisor.h"

namespace {

// A stream whose every line is one report of the given kind.
FILE* reportStream(char kind) {
  auto write = [](void* cookie, const char* data, size_t size) -> ssize_t {
    sim::sendToSupervisor(char(reinterpret_cast<intptr_t>(cookie)), std::string_view(data, size));
    return ssize_t(size);
  };
  cookie_io_functions_t functions{nullptr, write, nullptr, nullptr};
  // The kind itself travels as the cookie pointer, so there is nothing to allocate or free.
  FILE* stream = fopencookie(reinterpret_cast<void*>(intptr_t(kind)), "w", functions);
  if (stream) setvbuf(stream, nullptr, _IOLBF, 4096);
  return stream;
}

FILE* streamFor(char kind, FILE* own) {
  if (!sim::supervised()) return own;
  // Created on the first use in a supervised process, then kept for its lifetime.
  static FILE* out = reportStream(kToolOut);
  static FILE* err = reportStream(kToolErr);
  FILE* stream = kind == kToolOut ? out : err;
  return stream ? stream : own;
}

}  // namespace

FILE* toolOut() { return streamFor(kToolOut, stdout); }
FILE* toolErr() { return streamFor(kToolErr, stderr); }
