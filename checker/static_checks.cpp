// The static checks: what the file asks of the loader, read from the file itself.
#include "static_checks.h"

#include <elf.h>
#include <stdio.h>
#include <stdlib.h>

#include "testkit/loading/elf_file.h"
#include <rbplugin/wrappers.h>

#include "linkage_names.h"
#include "tool_output.h"

namespace {

// GLIBC_2.3.4 as the numbers 2, 3, 4, for ordering.
std::vector<int> versionNumbers(const std::string& version) {
  // For GLIBC_2.3.4 the first round reads after the '_' and the later ones after each '.', atoi
  // stopping at the next dot. As numbers 2.10 comes after 2.9, where a comparison of the text
  // would put it before. A name without '_' gives an empty list, which sorts below the others.
  std::vector<int> numbers;
  for (size_t at = version.find('_'); at != std::string::npos && at + 1 < version.size(); at = version.find('.', at + 1))
    numbers.push_back(atoi(version.c_str() + at + 1));
  return numbers;
}

void checkNeeded(const sim::ElfFile& elf, Report& report) {
  for (const std::string& library : elf.needed) {
    if (library == "libc.so.6") continue;
    // rfind with position 0 tests for a prefix, so the library matches whatever version number
    // follows ".so".
    if (library.rfind("libstdc++.so", 0) == 0 || library.rfind("libgcc_s.so", 0) == 0)
      report.fault("needs " + library + ", the C++ runtime, which a host does not provide: a plug-in may need "
                     "only the C library (libc.so.6)");
    else
      report.fault("needs " + library + ": a plug-in may need only the C library (libc.so.6)");
  }
  std::string newest;
  // Version names of other libraries are passed over, and of equal versions the first stays.
  for (const std::string& v : elf.versionsNeeded)
    if (v.rfind("GLIBC_", 0) == 0 && (newest.empty() || versionNumbers(v) > versionNumbers(newest))) newest = v;
  std::string all;
  for (const std::string& n : elf.needed) all += (all.empty() ? "" : ", ") + n;
  fprintf(toolOut(), "needs: %s\n", all.empty() ? "nothing" : all.c_str());
  if (!newest.empty()) fprintf(toolOut(), "newest C-library version asked for: %s\n", newest.c_str());
}

void checkEntryPoint(const sim::ElfFile& elf, Report& report) {
  // Without a symbol table to search, this one fault stands alone, with no second one for a
  // missing entry point.
  if (!elf.symbolProblem.empty()) {
    report.fault(elf.symbolProblem);
    return;
  }
  const std::string entryPoint = RB_DECLARED_NAME(REALPluginMain);
  // Declared without extern "C", the entry point is a C++ symbol that holds its encoded name
  // whatever its parameters (_Z14REALPluginMainPv, or in a namespace _ZN2ns14REALPluginMainEPv).
  const std::string encodedEntryPoint = encodedName(entryPoint);
  std::string decorated;
  for (const sim::ElfFile::Symbol& s : elf.symbols) {
    // An undefined or local symbol is no export, so it cannot serve as the entry point.
    if (!s.defined || !s.global) continue;
    if (s.name == entryPoint) {
      if (s.type != STT_FUNC) report.fault("REALPluginMain is exported, but not as a function");
      return;
    }
    // Only remembered, not reported yet: the plain name may still follow, and then it settles the
    // search.
    if (s.name.rfind("_Z", 0) == 0 && s.name.find(encodedEntryPoint) != std::string::npos) decorated = s.name;
  }
  if (!decorated.empty())
    report.fault("exports REALPluginMain only under its C++ name " + decorated +
                   "; the host looks for the plain name (declare it extern \"C\")");
  else
    report.fault("exports no REALPluginMain, the entry point the host calls");
}

}  // namespace

bool checkFile(const std::string& path, Report& report) {
  sim::ElfFile elf = sim::readElf(path);
  if (!elf.problem.empty()) {
    report.fault(path + ": " + elf.problem);
    return false;
  }
  checkNeeded(elf, report);
  // Taken after checkNeeded, so that only entry-point faults make the file unloadable. With one
  // fault for a needed library, before is 1, and a good entry point leaves it at 1, which gives
  // true.
  int before = report.faults();
  checkEntryPoint(elf, report);
  bool loadable = report.faults() == before;
  if (elf.textRelocations)
    report.fault("has text relocations: the loader must write into its code (build every object with -fPIC)");
  if (elf.executableStack)
    report.fault(elf.stackMarked ? "asks for an executable stack (PT_GNU_STACK has PF_X; link with -z noexecstack)"
                                   : "has no PT_GNU_STACK header, so the loader gives it an executable stack");
  return loadable;
}
