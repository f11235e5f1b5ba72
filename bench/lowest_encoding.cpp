// REALGetLowestStringEncoding over all-ASCII UTF-8 text against glibc's memchr over the same bytes,
// and the host calls of REALConvertStringFast's fast path, counted by the simulated host.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "helpers/strings.h"
#include "host/wrappers.h"
#include "simhost/simhost.h"

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Best time of one pass over the bytes, from repeated passes (at least a fifth of a second in all).
template <typename Pass>
double bestPass(Pass pass, size_t bytes) {
  size_t passes = bytes >= (64u << 20) ? 1 : (256u << 20) / bytes;
  double best = 1e30, total = 0;
  for (int round = 0; round < 15 || total < 0.2; ++round) {
    double start = now();
    for (size_t i = 0; i < passes; ++i) pass();
    double elapsed = now() - start;
    total += elapsed;
    best = std::min(best, elapsed / double(passes));
    if (round > 200) break;
  }
  return best;
}

volatile unsigned long sinkCode;
void* volatile sinkPointer;

}  // namespace

int main() {
  sim::Plugin plugin = sim::load(PLUGIN_PATH);
  if (!plugin.ok()) {
    fprintf(stderr, "%s\n", plugin.error.c_str());
    return 1;
  }
  plugin.start();
  sim::Host& host = sim::host();

  printf("REALGetLowestStringEncoding on all-ASCII UTF-8 text, against memchr over the same bytes\n");
  printf("%10s %14s %14s %8s\n", "size", "lowest GB/s", "memchr GB/s", "ratio");
  for (size_t size : {size_t(4) << 10, size_t(1) << 20, size_t(64) << 20}) {
    std::string text(size, 'a');
    REALstringStruct* string = host.newString(text, kEncodingUTF8);
    const char* bytes = reinterpret_cast<sim::HostString*>(string)->buffer + 1;
    double lowest = bestPass([&] { sinkCode = REALGetLowestStringEncoding(string); }, size);
    if (sinkCode != kEncodingASCII) return 1;
    double scan = bestPass([&] { sinkPointer = memchr(const_cast<char*>(bytes), 0x80, size); }, size);
    printf("%10zu %14.2f %14.2f %8.2f\n", size, size / lowest / 1e9, size / scan / 1e9, scan / lowest);
  }

  REALstringStruct* ascii = host.newString("plain text", kEncodingASCII);
  host.clearEvents();
  REALstringStruct* same = REALConvertStringFast(ascii, kEncodingUTF8);
  REALUnlockString(same);
  printf("\nREALConvertStringFast(ASCII string, UTF-8): same handle %s; host calls: REALLockString %d, "
         "REALConvertString %d, REALBuildString %d (and the caller's REALUnlockString %d)\n",
         same == ascii ? "yes" : "no", host.callCount("REALLockString"), host.callCount("REALConvertString"),
         host.callCount("REALBuildString"), host.callCount("REALUnlockString"));
  return 0;
}
