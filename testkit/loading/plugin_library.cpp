// Loading a private copy of a plug-in file per load, so that no state of an earlier load (entry
// cells above all) survives into the next.
#define _FILE_OFFSET_BITS 64  // stat answers for a file of more than 2 GiB too
#include "testkit/loading/plugin_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/loading/elf_file.h"
#include <rbplugin/testkit/host.h>

namespace sim {
namespace {

// Copies the file into memory that belongs to no directory, so that nothing is left on disk
// however the process ends; answers the descriptor, or -1 with a one-line reason.
int privateCopy(const std::string& path, std::string& error) {
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = in < 0 ? -1 : memfd_create("rbplugin", MFD_CLOEXEC);
  bool copied = out >= 0;
  char buffer[65536];
  for (ssize_t n; copied && (n = read(in, buffer, sizeof buffer)) != 0;)
    copied = n > 0 && write(out, buffer, size_t(n)) == n;
  if (!copied) error = "cannot copy " + path + " for loading: " + strerror(errno);
  if (in >= 0) close(in);
  if (!copied && out >= 0) close(out);
  return copied ? out : -1;
}

// The name the loader knows a copy by: one that another process (a sanitizer's symbolizer, a
// debugger) can open too, where /proc/self would name that process's own descriptors.
std::string copyName(int copy) { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(copy); }

// Valgrind reads a library's debug information from the file its mapping came from, which for a
// copy in memory is none it can open, and its reports would name no file and line.
bool underValgrind() {
  const char* preload = getenv("LD_PRELOAD");
  return preload != nullptr && strstr(preload, "/vgpreload_") != nullptr;
}

// Under valgrind the copy is loaded from a file, removed as soon as it is loaded. Its name is this
// process's and counted, so that it never comes back for another load, as a loader that kept a
// library would take that name for the kept one.
std::string copyFileName() {
  static unsigned loads = 0;
  const char* directory = getenv("TMPDIR");
  return std::string(directory && *directory ? directory : "/tmp") + "/rbplugin-" + std::to_string(getpid()) + "-" +
         std::to_string(++loads) + ".so";
}

void* loadFromFile(int copy, const std::string& name) {
  int out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool copied = out >= 0 && lseek(copy, 0, SEEK_SET) == 0;
  char buffer[65536];
  for (ssize_t n; copied && (n = read(copy, buffer, sizeof buffer)) != 0;)
    copied = n > 0 && write(out, buffer, size_t(n)) == n;
  if (out >= 0) close(out);
  void* handle = copied ? dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (out >= 0) unlink(name.c_str());
  return handle;
}

// The loader's message, naming the file as it was given rather than the copy.
std::string loaderError(const std::string& copy, const std::string& path) {
  std::string message = dlerror();
  for (size_t at; (at = message.find(copy)) != std::string::npos;) message.replace(at, copy.size(), path);
  return message;
}

}  // namespace

std::string notAFile(const std::string& path) {
  struct stat about;
  if (stat(path.c_str(), &about) != 0) return path + ": " + strerror(errno);
  if (S_ISDIR(about.st_mode)) return path + ": is a directory, not a plug-in";
  if (!S_ISREG(about.st_mode)) return path + ": is not a regular file";
  if (access(path.c_str(), R_OK) != 0) return path + ": " + strerror(errno);
  return "";
}

std::string notAPlugin(const std::string& path) {
  if (std::string problem = notAFile(path); !problem.empty()) return problem;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return path + ": " + strerror(errno);
  unsigned char header[sizeof(Elf32_Ehdr)] = {};
  size_t got = fread(header, 1, sizeof header, file);
  fclose(file);
  if (!notASharedObject(header, got).empty()) return path + ": not a 32-bit x86 plug-in (an ELF32 i386 shared object)";
  return "";
}

PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
  if (this != &other) {
    unload();
    handle_ = std::exchange(other.handle_, nullptr);
    main_ = std::exchange(other.main_, nullptr);
    copy_ = std::exchange(other.copy_, -1);
    copyName_ = std::move(other.copyName_);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool PluginLibrary::load(const std::string& path, Instance instance, MappingWatcher beforeMapping) {
  unload();
  path_ = path;
  error_ = notAPlugin(path);
  if (!error_.empty()) return false;
  if (instance == Instance::kShared) {
    // A bare file name means the file here, not a library on the search path.
    std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    if (beforeMapping) beforeMapping(path, name);
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  } else {
    copy_ = privateCopy(path, error_);
    if (copy_ < 0) return false;
    // The loader knows a library by its name as well as by its file: the descriptor stays open
    // while the copy is loaded, so that no other load is given this name meanwhile.
    bool fromFile = underValgrind();
    copyName_ = fromFile ? copyFileName() : copyName(copy_);
    if (beforeMapping) beforeMapping(path, copyName_);
    handle_ = fromFile ? loadFromFile(copy_, copyName_) : dlopen(copyName_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      error_ = "cannot load " + path + ": " + loaderError(copyName_, path);
      unload();
      return false;
    }
  }
  if (handle_ == nullptr) {
    error_ = "cannot load " + path + ": " + dlerror();
    return false;
  }
  main_ = reinterpret_cast<void (*)(void* (*)(const char*))>(dlsym(handle_, "REALPluginMain"));
  if (main_ == nullptr) {
    error_ = path + ": has no REALPluginMain";
    unload();
    return false;
  }
  return true;
}

void PluginLibrary::start() const { main_(&Host::resolve); }

void* PluginLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void PluginLibrary::unload() {
  if (handle_ != nullptr) dlclose(handle_);
  // A library the loader keeps after dlclose (one with a unique symbol, say) is still known by
  // the copy's name: that name must not come back for another load, so its descriptor stays open.
  if (copy_ >= 0) {
    // (By the name it was loaded by, which a process forked since would name otherwise.)
    if (void* kept = handle_ ? dlopen(copyName_.c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr) dlclose(kept);
    else close(copy_);
  }
  handle_ = nullptr;
  copy_ = -1;
  main_ = nullptr;
}

}  // namespace sim
