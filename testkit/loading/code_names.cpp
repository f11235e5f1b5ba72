// Naming an address in a plug-in's file, for the supervisor's lines: the function and source line
// from the file's own debug information (binutils' addr2line, which a Debian machine with the
// kit's build tools has), else the nearest dynamic symbol below it and the offset from there.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testkit/loading/elf_file.h"
#include "testkit/supervision/fault_location.h"

extern char** environ;

namespace sim {
namespace {

// addr2line's two lines for each address, function then file:line ("??" for what it lacks).
std::vector<std::string> addr2line(const std::string& file, const std::vector<uint32_t>& addresses) {
  std::vector<std::string> words = {"addr2line", "-f", "-C", "-e", file};
  for (uint32_t a : addresses) {
    char text[16];
    snprintf(text, sizeof text, "0x%x", a);
    words.push_back(text);
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  bool ran = posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; ran && ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
    if (n > 0) shown.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  while (ran && waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < shown.size(); start = end + 1) {
    end = shown.find('\n', start);
    if (end == std::string::npos) end = shown.size();
    lines.push_back(shown.substr(start, end - start));
  }
  return lines;
}

// The source file's own name: the directories of the build machine say nothing to the reader.
std::string shortLine(const std::string& place) {
  size_t slash = place.rfind('/');
  std::string line = slash == std::string::npos ? place : place.substr(slash + 1);
  size_t discriminator = line.find(" (discriminator");
  return discriminator == std::string::npos ? line : line.substr(0, discriminator);
}

bool hasSymbolTable(const ElfFile& elf) {
  for (const ElfFile::Section& section : elf.sections)
    if (section.name == ".symtab") return true;
  return false;
}

bool hasLine(const std::string& place) {
  return place.substr(0, 2) != "??" && place.find(":0") != place.size() - 2 && place.back() != '?';
}

// An instruction the compiler gave no line of its own (line 0, as clang gives some of a loop's)
// takes the line of the nearest one before it in the same function: the line a hang spins on.
void lineFromBefore(const std::string& file, const std::vector<uint32_t>& addresses, std::vector<std::string>& lines) {
  constexpr uint32_t kBack = 12;  // bytes, a few instructions
  std::vector<uint32_t> before;
  std::vector<size_t> owner;
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (2 * i + 1 >= lines.size() || lines[2 * i] == "??" || hasLine(lines[2 * i + 1])) continue;
    for (uint32_t back = 1; back <= kBack && back <= addresses[i]; ++back) {
      before.push_back(addresses[i] - back);
      owner.push_back(i);
    }
  }
  if (before.empty()) return;
  std::vector<std::string> found = addr2line(file, before);
  std::vector<bool> named(addresses.size());
  for (size_t k = 0; k < before.size() && 2 * k + 1 < found.size(); ++k) {
    size_t i = owner[k];
    if (named[i] || found[2 * k] != lines[2 * i] || !hasLine(found[2 * k + 1])) continue;
    lines[2 * i + 1] = found[2 * k + 1];
    named[i] = true;
  }
}

std::vector<std::string> nameCode(const std::string& file, const std::vector<uint32_t>& addresses) {
  std::vector<std::string> names(addresses.size());
  std::vector<std::string> lines = addr2line(file, addresses);
  lineFromBefore(file, addresses, lines);
  ElfFile elf;
  bool elfRead = false;
  for (size_t i = 0; i < addresses.size(); ++i) {
    std::string function = 2 * i + 1 < lines.size() ? lines[2 * i] : "??";
    std::string place = 2 * i + 1 < lines.size() ? lines[2 * i + 1] : "??:0";
    if (function != "??" && hasLine(place)) {
      names[i] = shortLine(place) + " in " + function;
      continue;
    }
    // Stripped: the nearest function among the dynamic symbols.
    if (!elfRead) {
      elf = readElf(file);
      elfRead = true;
    }
    const ElfFile::Symbol* nearest = nullptr;
    for (const ElfFile::Symbol& s : elf.symbols)
      if (s.defined && s.type == 2 /* STT_FUNC */ && s.value <= addresses[i] && (!nearest || s.value > nearest->value))
        nearest = &s;
    // Past the end of the function below it, the address is in code no symbol names.
    if (nearest && nearest->size > 0 && addresses[i] >= nearest->value + nearest->size) nearest = nullptr;
    if (nearest) {
      char offset[16];
      snprintf(offset, sizeof offset, "+0x%x", addresses[i] - nearest->value);
      names[i] = demangled(nearest->name) + offset;
    } else if (function != "??" && hasSymbolTable(elf)) {
      // From the file's own symbols, which a dynamic symbol does not cover. Without them addr2line
      // names the nearest dynamic symbol below, however far past its end: not the function.
      names[i] = function;
    }
  }
  return names;
}

const bool kNamerSet = (setCodeNamer(&nameCode), true);

}  // namespace
}  // namespace sim
