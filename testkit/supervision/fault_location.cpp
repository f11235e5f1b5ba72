// Where the plug-in was: the child's side reads the interrupted context in a signal handler, with
// nothing but reads of memory it knows is there; the parent's side names what it sent.
#include "testkit/supervision/fault_location.h"

#include <errno.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>

#include "testkit/supervision/supervision_state.h"
#include "testkit/supervision/supervisor.h"

namespace sim {
namespace {

constexpr size_t kMostSegments = 16;
constexpr size_t kMostFrames = 6;           // the innermost plug-in frame and a few below it
constexpr uintptr_t kScannedStack = 16384;  // bytes above the stack pointer searched for frames
constexpr uintptr_t kNearStack = 65536;     // a fault this near the stack pointer may be its end

// What the handler reads: set before the plug-in runs, read in the handler, never freed.
struct Known {
  uintptr_t bias = 0;
  LoadedSegment segments[kMostSegments];
  size_t segmentCount = 0;
  uintptr_t stackLow = 0, stackHigh = 0;  // the main thread's stack, down to its limit
  uintptr_t codeLow = 0, codeHigh = 0;    // around every executable segment: a quick refusal
  uintptr_t callFrame = 0;                // the innermost PluginCallFrame, or 0
  char loading[256] = {};                 // the loader's name of a plug-in being loaded, or ""
};
Known gKnown;

CodeNamer gNamer = nullptr;

std::string& pluginFile() {
  static std::string file;
  return file;
}

const LoadedSegment* segmentAt(uintptr_t address) {
  for (size_t i = 0; i < gKnown.segmentCount; ++i)
    if (address >= gKnown.segments[i].start && address < gKnown.segments[i].end) return &gKnown.segments[i];
  return nullptr;
}

bool inCode(uintptr_t address, size_t before = 0) {
  if (address < gKnown.codeLow || address >= gKnown.codeHigh) return false;
  const LoadedSegment* s = segmentAt(address);
  return s && s->executable && address - s->start >= before;
}

// A return address: the instruction before it is a call (E8 rel32, or FF /2 in its 2-, 3-, 6-
// and 7-byte forms). Only the plug-in's code is read, which is mapped and readable.
[[gnu::no_sanitize_address]] bool followsCall(uintptr_t address) {
  if (!inCode(address, 7)) return false;
  auto byte = [&](uintptr_t back) { return *reinterpret_cast<const uint8_t*>(address - back); };
  auto callThrough = [&](uintptr_t back) { return byte(back) == 0xFF && ((byte(back - 1) >> 3) & 7) == 2; };
  if (byte(5) == 0xE8) {
    // A call of a thunk that reads its own return address (mov (%esp), %reg; ret), made for
    // position-independent code, leaves that address behind in the caller's frame: not a frame.
    int32_t offset;
    memcpy(&offset, reinterpret_cast<const void*>(address - 4), sizeof offset);
    uintptr_t target = address + uintptr_t(intptr_t(offset));
    if (inCode(target) && inCode(target + 3)) {
      const uint8_t* t = reinterpret_cast<const uint8_t*>(target);
      if (t[0] == 0x8B && (t[1] & 0xC7) == 0x04 && t[2] == 0x24 && t[3] == 0xC3) return false;
    }
    return true;
  }
  return callThrough(2) || callThrough(3) || callThrough(6) || callThrough(7);
}

// No memory at all is mapped at the page of `address`.
bool unmapped(uintptr_t address) {
  uintptr_t page = address & ~uintptr_t(sysconf(_SC_PAGESIZE) - 1);
  return msync(reinterpret_cast<void*>(page), 1, MS_ASYNC) != 0 && errno == ENOMEM;
}

// Appends to a fixed buffer, in a signal handler.
class Out {
 public:
  Out(char* to, size_t size) : to_(to), size_(size) {}
  void text(const char* s) {
    while (*s) put(*s++);
  }
  void hex(uintptr_t value) {
    char digits[2 * sizeof value];
    size_t n = 0;
    do digits[n++] = "0123456789abcdef"[value & 15];
    while ((value >>= 4) != 0);
    text("0x");
    while (n) put(digits[--n]);
  }
  size_t length() const { return used_; }

 private:
  void put(char c) {
    if (used_ < size_) to_[used_++] = c;
  }
  char* to_;
  size_t size_, used_ = 0;
};

// Without frame pointers the callers are found as the return addresses into the plug-in's code
// that lie on the stack above `sp` (the main thread's, whose extent is known), each less one so
// that it names the call, as an address in the plug-in's file. The stack's words are read across
// frames, redzones and all: no sanitizer is to check those reads.
__attribute__((no_sanitize("address", "undefined"))) size_t callersOnStack(uintptr_t sp, uint32_t* out, size_t most) {
  if (sp < gKnown.stackLow || sp >= gKnown.stackHigh) return 0;
  uintptr_t end = sp + kScannedStack < gKnown.stackHigh ? sp + kScannedStack : gKnown.stackHigh;
  // In a step, the stack above the kit's frame that made it holds the kit's frames and what
  // earlier calls left there, not the plug-in's.
  uintptr_t step = childState().stepStack;
  if (step > sp && step < end) end = step;
  if (gKnown.callFrame > sp && gKnown.callFrame < end) end = gKnown.callFrame;
  size_t found = 0;
  for (uintptr_t at = sp & ~uintptr_t(3); at + 4 <= end && found < most; at += 4) {
    uintptr_t word = *reinterpret_cast<const uint32_t*>(at);
    if (followsCall(word)) out[found++] = uint32_t(word - 1 - gKnown.bias);
  }
  return found;
}

void noteSegments(uintptr_t bias, const LoadedSegment* segments, size_t count) {
  gKnown.bias = bias;
  gKnown.segmentCount = count < kMostSegments ? count : kMostSegments;
  gKnown.codeLow = UINTPTR_MAX;
  gKnown.codeHigh = 0;
  for (size_t i = 0; i < gKnown.segmentCount; ++i) {
    gKnown.segments[i] = segments[i];
    if (!segments[i].executable) continue;
    gKnown.codeLow = std::min(gKnown.codeLow, segments[i].start);
    gKnown.codeHigh = std::max(gKnown.codeHigh, segments[i].end);
  }
}

int noteLoadingSegments(dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name == nullptr || strcmp(info->dlpi_name, gKnown.loading) != 0) return 0;
  LoadedSegment segments[kMostSegments];
  size_t count = 0;
  for (int i = 0; i < info->dlpi_phnum && count < kMostSegments; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type == PT_LOAD && (p.p_flags & PF_R))
      segments[count++] = {info->dlpi_addr + p.p_vaddr, info->dlpi_addr + p.p_vaddr + p.p_memsz, (p.p_flags & PF_X) != 0};
  }
  noteSegments(info->dlpi_addr, segments, count);
  return 1;
}

// In the handler, while the plug-in is being loaded. dl_iterate_phdr takes the loader's lock on
// its list, which dlopen holds only while it adds an object, never while constructors run, and
// which a thread may take again.
void findLoadingPlugin() {
  if (gKnown.segmentCount == 0 && gKnown.loading[0] != '\0') dl_iterate_phdr(&noteLoadingSegments, nullptr);
}

}  // namespace

int whereSignal() { return SIGRTMAX - 1; }

void notePluginLoading(const std::string& path, const std::string& loaderName) {
  notePluginUnloaded();
  // A name too long for the buffer is not looked for: no segments rather than another object's.
  if (loaderName.size() < sizeof gKnown.loading) memcpy(gKnown.loading, loaderName.c_str(), loaderName.size() + 1);
  pluginFile() = path;
  sendToSupervisor(kPluginFile, path);
}

void notePluginLoaded(const std::string& path, uintptr_t bias, const LoadedSegment* segments, size_t count) {
  gKnown.loading[0] = '\0';
  noteSegments(bias, segments, count);
  pluginFile() = path;
  sendToSupervisor(kPluginFile, path);
}

void notePluginUnloaded() {
  gKnown.loading[0] = '\0';
  gKnown.segmentCount = 0;
  gKnown.codeLow = gKnown.codeHigh = 0;
}

PluginCallFrame::PluginCallFrame() : outer_(gKnown.callFrame) { gKnown.callFrame = uintptr_t(this); }
PluginCallFrame::~PluginCallFrame() { gKnown.callFrame = outer_; }

const std::string& loadedPluginFile() { return pluginFile(); }

void noteMainStack() {
  FILE* maps = fopen("/proc/self/maps", "re");
  if (!maps) return;
  char line[512];
  while (fgets(line, sizeof line, maps)) {
    if (!strstr(line, "[stack]")) continue;
    unsigned long low = 0, high = 0;
    if (sscanf(line, "%lx-%lx", &low, &high) == 2) {
      // The stack grows down as far as its limit: all of that is the stack, mapped or not yet.
      rlimit limit{};
      if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < high)
        low = high - limit.rlim_cur < low ? high - limit.rlim_cur : low;
      gKnown.stackLow = low;
      gKnown.stackHigh = high;
    }
  }
  fclose(maps);
}

// "fault ADDRESS ACCESS REGION frames A B C": the access r, w or ?, the region one letter (see
// describeWhere); the frames as addresses in the plug-in's file, a return address less one so
// that it names the call.
__attribute__((no_sanitize("address", "undefined"))) size_t whereReport(const siginfo_t* info, const void* context, char* out, size_t size, bool& stackOverflow) {
  const greg_t* registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
#if defined(__i386__)
  uintptr_t pc = uintptr_t(registers[REG_EIP]), sp = uintptr_t(registers[REG_ESP]);
#else
  uintptr_t pc = uintptr_t(registers[REG_RIP]), sp = uintptr_t(registers[REG_RSP]);
#endif
  findLoadingPlugin();
  Out o(out, size);
  stackOverflow = false;
  if (info && info->si_code > 0 && (info->si_signo == SIGSEGV || info->si_signo == SIGBUS)) {
    uintptr_t address = uintptr_t(info->si_addr);
    bool onMainStack = sp >= gKnown.stackLow && sp < gKnown.stackHigh;
    bool nearStack = address + kNearStack >= sp && address < sp + 256;
    // The stack's end: just below the stack pointer, at the main stack's limit, or, on another
    // thread's stack, its guard page.
    bool atMainLimit = address + kNearStack >= gKnown.stackLow && address < gKnown.stackLow + kNearStack;
    stackOverflow = nearStack && (atMainLimit || (!onMainStack && info->si_code == SEGV_ACCERR));
    char region = stackOverflow                                              ? 'o'
                  : address < 65536                                         ? 'z'
                  : segmentAt(address)                                       ? 'p'
                  : (address >= gKnown.stackLow && address < gKnown.stackHigh) || nearStack ? 's'
                  : unmapped(address)                                        ? 'n'
                                                                             : 'm';
    // The page-fault error code says whether the access was a write (bit 1).
    char access = info->si_signo == SIGSEGV ? ((registers[REG_ERR] & 2) ? 'w' : 'r') : '?';
    o.text("fault ");
    o.hex(address);
    char words[] = {' ', access, ' ', region, '\0'};
    o.text(words);
    o.text(" ");
  }
  o.text("frames");
  size_t frames = 0;
  if (inCode(pc)) {
    o.text(" ");
    o.hex(pc - gKnown.bias);
    ++frames;
  }
  uint32_t callers[kMostFrames];
  size_t found = callersOnStack(sp, callers, kMostFrames - frames);
  for (size_t i = 0; i < found; ++i) {
    o.text(" ");
    o.hex(callers[i]);
  }
  return o.length();
}

size_t pluginFramesHere(uint32_t* out, size_t most) {
  // In a step, or in a call the kit makes unsupervised (a coverage-guided fuzzer's, a run in the
  // tool's own process), whose stack the kit notes when first asked.
  if ((childState().stepStack == 0 && gKnown.callFrame == 0) || gKnown.segmentCount == 0) return 0;
  if (gKnown.stackHigh == 0) noteMainStack();
  return callersOnStack(uintptr_t(__builtin_frame_address(0)), out, most);
}

void setCodeNamer(CodeNamer namer) { gNamer = namer; }

std::string describeWhere(std::string_view report, const std::string& file) {
  std::string words;
  size_t framesAt = report.find("frames");
  if (report.substr(0, 6) == "fault ") {
    char address[32] = {}, access = '?', region = '?';
    std::string head(report.substr(6, framesAt == std::string_view::npos ? std::string_view::npos : framesAt - 6));
    if (sscanf(head.c_str(), "%31s %c %c", address, &access, &region) == 3) {
      const char* what = access == 'w' ? "a write to " : access == 'r' ? "a read of " : "an access to ";
      const char* lies = region == 'o' ? "past the end of the stack: a stack overflow"
                         : region == 'z' ? "near address 0: a nil pointer or a small number used as one"
                         : region == 'p' ? "in the plug-in's own memory"
                         : region == 's' ? "in the stack"
                         : region == 'n' ? "where no memory is mapped"
                                         : "in memory of the heap or another library";
      words += std::string(", ") + what + address + ", " + lies;
    }
  }
  std::vector<uint32_t> frames;
  if (framesAt != std::string_view::npos) {
    std::string list(report.substr(framesAt + 6));
    char* at = list.data();
    for (char* end; *at; at = end) {
      unsigned long value = strtoul(at, &end, 16);
      if (end == at) break;
      frames.push_back(uint32_t(value));
    }
  }
  return words + describeFrames(frames, file);
}

std::string describeFrames(const std::vector<uint32_t>& frames, const std::string& file) {
  if (frames.empty()) return "";
  std::string words;
  std::vector<std::string> names = gNamer ? gNamer(file, frames) : std::vector<std::string>();
  std::vector<std::string> shown;
  for (size_t i = 0; i < frames.size(); ++i) {
    char offset[32];
    snprintf(offset, sizeof offset, "0x%x", frames[i]);
    std::string name = i < names.size() && !names[i].empty() ? names[i] : std::string(offset) + " in " + file.substr(file.rfind('/') + 1);
    // A return address left on the stack by an earlier call names a frame already shown.
    if (std::find(shown.begin(), shown.end(), name) != shown.end()) continue;
    words += (shown.empty() ? ", at " : ", from ") + name;
    shown.push_back(name);
  }
  return words;
}

}  // namespace sim
