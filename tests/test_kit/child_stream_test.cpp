// The stream from a supervised child, read as the supervisor reads it, against what was written:
// generated mixes of the plug-in's bytes (among them the bytes a report begins with, and parts of
// the child's mark) and the kit's reports, cut into reads at random places. Every report comes
// out whole and in order, and every byte of the plug-in's is shown, in its lines, marked.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/supervision/child_stream.h"

namespace {

struct Written {
  std::string bytes;                                // all the child wrote, in order
  std::vector<std::pair<char, std::string>> reports;  // the kit's, in order
  std::string shown;                                // the plug-in's lines as they must be shown
};

std::string report(const sim::ChildMark& mark, char kind, const std::string& text) {
  std::string bytes(mark.bytes, sizeof mark.bytes);
  bytes += kind;
  uint32_t length = uint32_t(text.size());
  bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
  return bytes + text;
}

Written generate(std::mt19937& random, const sim::ChildMark& mark) {
  Written w;
  std::string line;  // the plug-in's line not ended yet
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const std::string alphabet = std::string("ab \n\x1e\x01", 6) + std::string(mark.bytes, 4);
  for (int item = 0, items = 1 + pick(40); item < items; ++item) {
    if (pick(3) == 0) {
      std::string text;
      for (int i = 0, n = pick(64); i < n; ++i) text += char(random());
      char kind = "OFNCX"[pick(5)];
      w.bytes += report(mark, kind, text);
      w.reports.emplace_back(kind, text);
      if (!line.empty()) w.shown += "| " + line + "\n";  // a report ends the plug-in's line
      line.clear();
      continue;
    }
    std::string text;
    for (int i = 0, n = pick(200); i < n; ++i) text += alphabet[size_t(pick(int(alphabet.size())))];
    if (pick(4) == 0) text.append(mark.bytes, size_t(1 + pick(int(sizeof mark.bytes) - 1)));  // a mark's beginning
    w.bytes += text;
    for (char c : text) {
      if (c != '\n') {
        line += c;
        continue;
      }
      w.shown += "| " + line + "\n";
      line.clear();
    }
  }
  if (!line.empty()) w.shown += "| " + line + "\n";
  return w;
}

TEST(ChildStream, GivesEveryReportWholeAndShowsEveryByteOfThePluginsWhereverTheReadsCut) {
  std::mt19937 random(20270102);
  sim::ChildMark mark;
  for (size_t i = 0; i < sizeof mark.bytes; ++i) mark.bytes[i] = char(random());
  mark.bytes[0] = '\x1e';
  for (int round = 0; round < 300; ++round) {
    Written w = generate(random, mark);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    char* shownText = nullptr;
    size_t shownSize = 0;
    FILE* shown = open_memstream(&shownText, &shownSize);
    std::vector<std::pair<char, std::string>> taken;
    {
      sim::ChildStream stream(ends[0], mark, true, shown);
      auto take = [&](char kind, std::string_view text) { taken.emplace_back(kind, std::string(text)); };
      for (size_t at = 0; at < w.bytes.size();) {
        size_t cut = 1 + random() % 37;
        if (cut > w.bytes.size() - at) cut = w.bytes.size() - at;
        ASSERT_EQ(write(ends[1], w.bytes.data() + at, cut), ssize_t(cut));
        at += cut;
        stream.read(take);
      }
      close(ends[1]);
      stream.read(take);  // the end: what is left is shown
      EXPECT_LT(stream.fd(), 0);
    }
    fclose(shown);
    std::string shownNow(shownText, shownSize);
    free(shownText);
    ASSERT_EQ(taken, w.reports) << "round " << round;
    ASSERT_EQ(shownNow, w.shown) << "round " << round;
  }
}

}  // namespace
