// A plug-in loaded by path, as the host loads one: dlopen, then REALPluginMain with the resolver.
// Each load maps a private copy of the file, so every load begins with the plug-in's entry cells
// empty, even in a process that has loaded the same file before (a cell, once filled, stays
// filled for as long as that copy is loaded).
#pragma once

#include <string>
#include <utility>

namespace sim {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  PluginLibrary(PluginLibrary&& other) noexcept { *this = std::move(other); }
  PluginLibrary& operator=(PluginLibrary&& other) noexcept;
  ~PluginLibrary() { unload(); }

  enum class Instance {
    kFresh,   // a private copy of the file: entry cells empty, the plug-in's data as built
    kShared,  // the file itself: the instance this process may have already (a test binary
              // linked against the plug-in has one), with its cells as they are
  };
  // Told the file and the name the loader knows it by, just before the loader maps it and runs
  // its constructors: a crash or a hang inside dlopen can then be placed in the plug-in's code.
  using MappingWatcher = void (*)(const std::string& path, const std::string& loaderName);
  // False, with a one-line reason in error(), when the file is missing, is a directory, is not an
  // ELF32 i386 shared object, cannot be loaded, or has no REALPluginMain.
  bool load(const std::string& path, Instance instance = Instance::kFresh, MappingWatcher beforeMapping = nullptr);
  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }  // as given to load()

  // Runs REALPluginMain with the simulated host's resolver.
  void start() const;

  void* symbol(const char* name) const;
  void* handle() const { return handle_; }  // what dlopen answered
  void unload();

 private:
  void* handle_ = nullptr;
  void (*main_)(void* (*)(const char*)) = nullptr;
  int copy_ = -1;  // the private copy's descriptor, while it is loaded
  std::string copyName_;  // the name the loader knows the copy by
  std::string path_;
  std::string error_;
};

// Why nothing at `path` can be read as a plug-in (it is missing, a directory, not a regular file
// or unreadable), in one line, or empty.
std::string notAFile(const std::string& path);

// Why the file at `path` cannot be a plug-in, in one line, or empty when it looks like one
// (a readable regular file whose header says it is an ELF32 i386 shared object).
std::string notAPlugin(const std::string& path);

}  // namespace sim
