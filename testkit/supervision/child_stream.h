// The stream a supervised child writes to its supervisor, as the supervisor reads it.
#pragma once

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "testkit/supervision/supervision_state.h"

namespace sim {

// What the child writes to its supervisor: one stream that is also the child's standard output and
// error when the plug-in's output is shown, so that the kit's reports and the plug-in's lines come
// in the order they were written. A report begins with the child's mark, which the plug-in's
// bytes do not hold by accident; every other byte is the plug-in's, shown a line at a time as its.
class ChildStream {
 public:
  // `shown`: where the plug-in's lines go, when they are shown.
  ChildStream(int fd, const ChildMark& mark, bool showsOutput, FILE* shown = stderr)
      : fd_(fd), mark_(mark.bytes, sizeof mark.bytes), shows_(showsOutput), shown_(shown) {}
  ~ChildStream() {
    if (fd_ >= 0) close(fd_);
  }
  ChildStream(const ChildStream&) = delete;
  ChildStream& operator=(const ChildStream&) = delete;

  int fd() const { return fd_; }

  // Reads what is there now, and hands each whole report to `take`; at the stream's end, shows
  // what is left.
  template <typename Take>
  void read(Take take) {
    char buffer[65536];
    while (fd_ >= 0) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n <= 0) {
        close(fd_);
        fd_ = -1;
        break;
      }
      pending_.append(buffer, size_t(n));
      parse(take);
    }
    if (fd_ < 0) {
      show(pending_);
      pending_.clear();
      endLine();
    }
  }

 private:
  template <typename Take>
  void parse(Take take) {
    constexpr size_t kHeader = sizeof(uint32_t) + 1;
    for (;;) {
      size_t at = pending_.find(mark_);
      if (at == std::string::npos) {
        // The end may be the start of a mark: kept until more comes.
        size_t keep = pending_.size() < mark_.size() - 1 ? pending_.size() : mark_.size() - 1;
        show(std::string_view(pending_).substr(0, pending_.size() - keep));
        pending_.erase(0, pending_.size() - keep);
        return;
      }
      show(std::string_view(pending_).substr(0, at));
      pending_.erase(0, at);
      if (pending_.size() < mark_.size() + kHeader) return;
      char kind = pending_[mark_.size()];
      uint32_t length;
      memcpy(&length, pending_.data() + mark_.size() + 1, sizeof length);
      if (pending_.size() < mark_.size() + kHeader + length) return;
      endLine();
      take(kind, std::string_view(pending_).substr(mark_.size() + kHeader, length));
      pending_.erase(0, mark_.size() + kHeader + length);
    }
  }

  void show(std::string_view text) {
    if (!shows_ || text.empty()) return;
    line_.append(text);
    for (size_t end; (end = line_.find('\n')) != std::string::npos; line_.erase(0, end + 1))
      fprintf(shown_, "| %.*s\n", int(end), line_.data());
    if (line_.size() > kLongestLine) endLine();  // output without an end is shown in pieces, not kept
    fflush(shown_);
  }
  // A line the plug-in has not ended yet, shown before what the kit says next.
  void endLine() {
    if (line_.empty()) return;
    fprintf(shown_, "| %s\n", line_.c_str());
    line_.clear();
    fflush(shown_);
  }

  static constexpr size_t kLongestLine = 65536;
  int fd_;
  std::string mark_, pending_, line_;
  bool shows_;
  FILE* shown_;
};

}  // namespace sim
