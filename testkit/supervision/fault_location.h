// Where the plug-in was when its process crashed or its time ran out. The child keeps where the
// plug-in's code lies; its crash handler (or, at a time-out, the parent's "where are you" signal)
// reads the interrupted context and sends the parent one report: the faulting address and what
// lies there, and the plug-in's frames, innermost first, as addresses in the plug-in's file. The
// parent names them (a function and file:line, or a symbol and offset) and adds them to its line.
#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The report's kinds: the plug-in's file, sent once it is loaded, and where it was.
constexpr char kPluginFile = 'L';
constexpr char kWhere = 'W';

// The signal the parent sends at a time-out, to the child's main thread, before it ends it.
int whereSignal();

// In the child: the plug-in's segments as loaded (start, end, executable) and the difference
// between a loaded address and its address in the file; sent to the parent as kPluginFile.
struct LoadedSegment {
  uintptr_t start, end;
  bool executable;
};
void notePluginLoaded(const std::string& path, uintptr_t bias, const LoadedSegment* segments, size_t count);
// In the child, just before the loader maps the plug-in's file (`loaderName`, the name the loader
// will know it by) and runs its constructors: until it is loaded, the handler finds its segments
// in the loader's list, so that a crash or a hang in a constructor is placed too.
void notePluginLoading(const std::string& path, const std::string& loaderName);
void notePluginUnloaded();
// The plug-in's file this process loaded last (and its children inherit), or "".
const std::string& loadedPluginFile();

// In the child, from a signal handler (no allocation, no lock): the kWhere report for the context
// `context` interrupted, and whether `info` (a fault, or null) was the stack reaching its limit.
// Answers the report's length in `out`.
size_t whereReport(const siginfo_t* info, const void* context, char* out, size_t size, bool& stackOverflow);

// In the child, before the plug-in runs: the main thread's stack, for the handler to read from.
void noteMainStack();

// In the parent: what a kWhere report says, as words to add to the line that says how the child
// ended (", a write to 0x10, near address 0 ... at reverse.cpp:12 (reverse), from ..."); `file`
// is the kPluginFile report's path.
std::string describeWhere(std::string_view report, const std::string& file);

// The same words for frames alone (", at reverse.cpp:12 (reverse), from ..."), or "" for none.
std::string describeFrames(const std::vector<uint32_t>& frames, const std::string& file);

// In the child, while the kit calls into the plug-in: the stack above this object holds the kit's
// frames, not the plug-in's, so the search for the plug-in's frames stops here.
class PluginCallFrame {
 public:
  PluginCallFrame();
  ~PluginCallFrame();
  PluginCallFrame(const PluginCallFrame&) = delete;
  PluginCallFrame& operator=(const PluginCallFrame&) = delete;

 private:
  uintptr_t outer_;
};

// In the child, outside a signal handler: the plug-in's frames on the stack now, innermost first,
// as addresses in its file, at most `most`; none outside a step or a call of the plug-in's.
size_t pluginFramesHere(uint32_t* out, size_t most);

// Names an address in a plug-in file: "reverse (reverse.cpp:12)", "Reverse+0x1c", or "" when it
// cannot. The loading room's reader of ELF files sets it; without one, addresses are shown as
// offsets in the file.
// One name for each address, in order.
using CodeNamer = std::vector<std::string> (*)(const std::string& file, const std::vector<uint32_t>& addresses);
void setCodeNamer(CodeNamer namer);

}  // namespace sim
