// The probe: one byte of each page written to a pipe. The kernel copies it, or answers EFAULT
// where the page is unmapped, protected or past the end of its file, without raising a signal.
// The raw system call keeps a sanitizer's interceptors from reading the byte themselves.
#include "testkit/simulated_host/readable_now.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sim {
namespace {

// One pipe per process, kept: a check asks of many records and pages. A process forked since it
// was opened opens its own, so that no two processes share the bytes in flight.
class Pipe {
 public:
  static Pipe& ofThisProcess() {
    static Pipe pipe;
    if (pipe.owner_ != getpid()) pipe.open();
    return pipe;
  }

  // The byte at `at` went through the pipe (which is then empty again).
  bool passes(uintptr_t at) {
    if (!open_ || syscall(SYS_write, ends_[1], reinterpret_cast<const void*>(at), 1) != 1) return false;
    char byte;
    return read(ends_[0], &byte, 1) == 1;
  }

 private:
  void open() {
    if (open_) close(ends_[0]), close(ends_[1]);
    open_ = pipe2(ends_, O_CLOEXEC | O_NONBLOCK) == 0;
    owner_ = getpid();
  }
  int ends_[2];
  bool open_ = false;
  pid_t owner_ = 0;
};

}  // namespace

bool readableNow(const void* p, uint64_t size) {
  uint64_t start = uintptr_t(p);
  if (size > uint64_t(UINTPTR_MAX) + 1 - start) return false;
  uint64_t end = start + size;
  uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  Pipe& pipe = Pipe::ofThisProcess();
  for (uint64_t at = start; at < end; at = (at / page + 1) * page)
    if (!pipe.passes(uintptr_t(at))) return false;
  return true;
}

}  // namespace sim
