// The scans of REALGetLowestStringEncoding, on what ships: the exported function itself on texts
// of every length (its own scan of short texts, then the long scan it chose), and each long scan
// that its functions are made of, run directly from the library's header so that every block
// width is tested on a processor that has it, whatever the library chooses there. Texts are
// placed against inaccessible pages: a load outside the text faults.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "helpers/high_byte_scans.h"
#include <rbplugin/strings.h>

namespace {

// The exported function on a string record of its own, UTF-8, whose buffer pointer is one byte
// before the text (that byte is not text, and may lie on an inaccessible page).
bool lowestIsUtf8(const unsigned char* text, size_t length) {
  rb::HostStringFields fields{0, reinterpret_cast<const char*>(text) - 1, 0, int32_t(length), kEncodingUTF8};
  unsigned long lowest = REALGetLowestStringEncoding(reinterpret_cast<REALstringStruct*>(&fields));
  if (lowest != kEncodingUTF8 && lowest != kEncodingASCII) ADD_FAILURE() << "answered " << lowest << " for length " << length;
  return lowest == kEncodingUTF8;
}

struct Scan {
  const char* name;
  int width;        // the widest scan the processor must support for it to run
  size_t shortest;  // the shortest text it takes
  bool (*hasHighByte)(const unsigned char*, size_t);
};
const Scan kScans[] = {
    {"REALGetLowestStringEncoding", 4, 0, lowestIsUtf8},
    {"32-byte blocks", 32, rb::kLongestShortRun + 1, rb::hasHighByteInRunOf32ByteBlocks},
    {"16-byte blocks", 16, rb::kLongestShortRun + 1, rb::hasHighByteInRunOf16ByteBlocks},
    {"4-byte blocks", 4, rb::kLongestShortRun + 1, rb::hasHighByteInRunOf4ByteBlocks},
};

// Readable pages between two inaccessible ones: a run placed at either end has no readable byte
// on that side.
class GuardedPages {
 public:
  explicit GuardedPages(size_t bytes) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    span_ = (bytes + page_ - 1) / page_ * page_;
    base_ = static_cast<unsigned char*>(
        mmap(nullptr, span_ + 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_, page_, PROT_NONE);
    mprotect(base_ + page_ + span_, page_, PROT_NONE);
  }
  ~GuardedPages() { munmap(base_, span_ + 2 * page_); }
  unsigned char* atFront() { return base_ + page_; }
  unsigned char* endingAtBack(size_t length) { return base_ + page_ + span_ - length; }

 private:
  size_t page_, span_;
  unsigned char* base_;
};

// Every byte below 0x80, 0x7F among them, so that a mask that misses bit 7 or takes another bit
// shows.
void fillBelowHigh(unsigned char* run, size_t length) {
  for (size_t i = 0; i < length; ++i) run[i] = (i % 3 == 0) ? 0x7F : uint8_t(i & 0x7F);
}

// Whether the scan answers right for the run at `run` of every length it takes up to maxLength:
// no high byte, then one (0x80 or 0xFF) at each position in turn.
void checkEveryPosition(const Scan& scan, size_t maxLength, bool atFront) {
  GuardedPages pages(maxLength);
  for (size_t length = scan.shortest; length <= maxLength; ++length) {
    unsigned char* run = atFront ? pages.atFront() : pages.endingAtBack(length);
    fillBelowHigh(run, length);
    ASSERT_FALSE(scan.hasHighByte(run, length)) << scan.name << ", length " << length;
    for (size_t at = 0; at < length; ++at) {
      unsigned char kept = run[at];
      for (unsigned char high : {0x80, 0xFF}) {
        run[at] = high;
        ASSERT_TRUE(scan.hasHighByte(run, length)) << scan.name << ", length " << length << ", byte " << int(high)
                                                   << " at " << at;
      }
      run[at] = kept;
    }
  }
}

bool runsHere(const Scan& scan) { return rb::widestHighByteScan() >= scan.width; }

}  // namespace

TEST(HighByteScans, FindAHighByteAtEveryPositionOfRunsEndingBeforeAGuardPage) {
  for (const Scan& scan : kScans) {
    if (!runsHere(scan)) continue;
    // Up to 300 bytes: every short text, then shorter than a block, whole blocks, the unrolled
    // loop and every tail.
    checkEveryPosition(scan, 300, false);
  }
  if (rb::widestHighByteScan() < 32) GTEST_SKIP() << "no 32-byte scan on this processor; the others ran";
}

TEST(HighByteScans, FindAHighByteAtEveryPositionOfRunsStartingAfterAGuardPage) {
  for (const Scan& scan : kScans) {
    if (!runsHere(scan)) continue;
    checkEveryPosition(scan, 300, true);
  }
  if (rb::widestHighByteScan() < 32) GTEST_SKIP() << "no 32-byte scan on this processor; the others ran";
}

TEST(HighByteScans, LongRunsAreScannedToBothEnds) {
  // Every start alignment of a 32-byte block, over runs much longer than the unrolled loop.
  GuardedPages pages(3 * 4096);
  for (const Scan& scan : kScans) {
    if (!runsHere(scan)) continue;
    for (size_t length : {4096u, 4096u + 1, 4096u + 31, 3u * 4096 - 5, 3u * 4096})
      for (bool atFront : {false, true}) {
        unsigned char* run = atFront ? pages.atFront() : pages.endingAtBack(length);
        fillBelowHigh(run, length);
        EXPECT_FALSE(scan.hasHighByte(run, length)) << scan.name << ", length " << length;
        for (size_t at : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(127), size_t(128), length / 2,
                          length - 129, length - 33, length - 32, length - 2, length - 1}) {
          unsigned char kept = run[at];
          run[at] = 0x80;
          EXPECT_TRUE(scan.hasHighByte(run, length)) << scan.name << ", length " << length << ", at " << at;
          run[at] = kept;
        }
      }
  }
}

TEST(HighByteScans, TheWidestScanIsWhatTheProcessorAndTheSystemSupport) {
  // The compiler's own reading of the processor counts AVX2 only where the system saves the
  // 32-byte registers, as the library's choice must.
  __builtin_cpu_init();
  int expected = __builtin_cpu_supports("avx2") ? 32 : __builtin_cpu_supports("sse2") ? 16 : 4;
  EXPECT_EQ(rb::widestHighByteScan(), expected);
}
