// REALGetLowestStringEncoding over all-ASCII UTF-8 text against glibc's memchr over the same bytes,
// and the host calls of REALConvertStringFast's fast path, counted by the simulated host.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include <rbplugin/strings.h>
#include <rbplugin/wrappers.h>
#include "testkit/loading/plugin_library.h"
#include <rbplugin/testkit/host.h>

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// The best times of one pass of each, from rounds that alternate the two (so that both see the
// same machine), at least 15 rounds and a fifth of a second of each in all.
template <typename Lowest, typename Baseline>
void bestPasses(Lowest lowest, Baseline baseline, size_t bytes, double& bestLowest, double& bestBaseline) {
  size_t passes = bytes >= (64u << 20) ? 1 : (64u << 20) / bytes;
  bestLowest = bestBaseline = 1e30;
  double total = 0;
  for (int round = 0; round < 15 || total < 0.4; ++round) {
    double start = now();
    for (size_t i = 0; i < passes; ++i) lowest();
    double middle = now();
    for (size_t i = 0; i < passes; ++i) baseline();
    double end = now();
    total += end - start;
    bestLowest = std::min(bestLowest, (middle - start) / double(passes));
    bestBaseline = std::min(bestBaseline, (end - middle) / double(passes));
    if (round > 400) break;
  }
}

volatile unsigned long sinkCode;
void* volatile sinkPointer;

}  // namespace

int main() {
  // The instance this program is linked against, whose wrappers it calls directly.
  sim::PluginLibrary plugin;
  if (!plugin.load(PLUGIN_PATH, sim::PluginLibrary::Instance::kShared)) {
    fprintf(stderr, "%s\n", plugin.error().c_str());
    return 1;
  }
  plugin.start();
  sim::Host& host = sim::host();

  printf("REALGetLowestStringEncoding on all-ASCII UTF-8 text, against memchr over the same bytes\n");
  printf("%10s %12s %12s %14s %10s\n", "size", "lowest GB/s", "memchr GB/s", "time ratio", "target");
  // Faster at 4 KiB and 64 MiB, and never slower than memchr at any size: every short-run case
  // (1 to 3 bytes, up to 8, 16 and 32), the first long runs and each block count's edges, and
  // on to 1 MiB (the cache boundary, which varies from run to run) and beyond.
  struct Size { size_t bytes; double target; };
  const Size sizes[] = {{1, 1.0},    {3, 1.0},    {7, 1.0},    {15, 1.0},   {16, 1.0},    {31, 1.0},
                        {32, 1.0},   {48, 1.0},   {64, 1.0},   {65, 1.0},   {100, 1.0},   {128, 1.0},
                        {129, 1.0},  {200, 1.0},  {256, 1.0},  {257, 1.0},  {400, 1.0},   {512, 1.0},
                        {1000, 1.0}, {2048, 1.0}, {size_t(4) << 10, 0.6},   {size_t(64) << 10, 1.0},
                        {size_t(1) << 20, 1.0},   {size_t(8) << 20, 1.0},   {size_t(64) << 20, 0.9}};
  for (Size size : sizes) {
    std::string text(size.bytes, 'a');
    REALstringStruct* string = host.newString(text, kEncodingUTF8);
    const char* bytes = reinterpret_cast<sim::HostString*>(string)->buffer + 1;
    double lowest, scan;
    bestPasses([&] { sinkCode = REALGetLowestStringEncoding(string); },
               [&] {
                 const char* at = bytes;
                 asm volatile("" : "+r"(at));  // a compiler that knows memchr must still call it each pass
                 sinkPointer = memchr(const_cast<char*>(at), 0x80, size.bytes);
               },
               size.bytes, lowest, scan);
    if (sinkCode != kEncodingASCII) return 1;
    printf("%10zu %12.2f %12.2f %13.2fx %8s%.1fx   %s\n", size.bytes, size.bytes / lowest / 1e9,
           size.bytes / scan / 1e9, lowest / scan, "<= ", size.target, lowest / scan <= size.target ? "ok" : "ABOVE TARGET");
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
