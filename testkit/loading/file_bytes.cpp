// Reading a file whole, by read(2): its errors are answers, never exceptions. With 64-bit file
// offsets, so that a file of more than 2 GiB opens and is told apart by its size.
#define _FILE_OFFSET_BITS 64
#include "testkit/loading/file_bytes.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace sim {
namespace {

std::string tooLarge(size_t limit) { return "is larger than " + std::to_string(limit >> 20) + " MiB"; }

// Reads to the end of the file, growing bytes as it goes: files in /proc say they have 0 bytes.
std::string readAll(int fd, size_t limit, std::vector<unsigned char>& bytes) {
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got > limit) return tooLarge(limit);
      bytes.resize(std::min(limit + 1, std::max<size_t>(got * 2, 4096)));
    }
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot be read: ") + strerror(errno);
    if (n == 0) break;
    got += size_t(n);
  }
  if (got > limit) return tooLarge(limit);
  bytes.resize(got);
  return "";
}

}  // namespace

std::string readFileBytes(const std::string& path, size_t limit, std::vector<unsigned char>& bytes) {
  bytes.clear();
  // Without blocking: the open of a FIFO that no one writes would wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be opened: ") + strerror(errno);
  struct stat about;
  std::string problem;
  if (fstat(fd, &about) != 0) problem = std::string("cannot be read: ") + strerror(errno);
  else if (!S_ISREG(about.st_mode)) problem = "is not a regular file";
  else if (uint64_t(about.st_size) > limit) problem = tooLarge(limit);
  else {
    bytes.resize(size_t(about.st_size));
    problem = readAll(fd, limit, bytes);
  }
  close(fd);
  if (!problem.empty()) bytes.clear();
  return problem;
}

}  // namespace sim
