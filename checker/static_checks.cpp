// The static checks: what the file asks of the loader, read from the file itself.
#include "static_checks.h"

#include <elf.h>
#include <stdio.h>
#include <stdlib.h>

#include <rbplugin/testkit/elf_file.h>

namespace {

// GLIBC_2.3.4 as the numbers 2, 3, 4, for ordering.
std::vector<int> versionNumbers(const std::string& version) {
  std::vector<int> numbers;
  for (size_t at = version.find('_'); at != std::string::npos && at + 1 < version.size(); at = version.find('.', at + 1))
    numbers.push_back(atoi(version.c_str() + at + 1));
  return numbers;
}

void checkNeeded(const sim::ElfFile& elf, Findings& findings) {
  for (const std::string& library : elf.needed) {
    if (library == "libc.so.6") continue;
    if (library.rfind("libstdc++.so", 0) == 0 || library.rfind("libgcc_s.so", 0) == 0)
      findings.fault("needs " + library + ", the C++ runtime, which a host does not provide: a plug-in may need "
                     "only the C library (libc.so.6)");
    else
      findings.fault("needs " + library + ": a plug-in may need only the C library (libc.so.6)");
  }
  std::string newest;
  for (const std::string& v : elf.versionsNeeded)
    if (v.rfind("GLIBC_", 0) == 0 && (newest.empty() || versionNumbers(v) > versionNumbers(newest))) newest = v;
  std::string all;
  for (const std::string& n : elf.needed) all += (all.empty() ? "" : ", ") + n;
  printf("needs: %s\n", all.empty() ? "nothing" : all.c_str());
  if (!newest.empty()) printf("newest C-library version asked for: %s\n", newest.c_str());
}

void checkEntryPoint(const sim::ElfFile& elf, Findings& findings) {
  if (!elf.symbolProblem.empty()) {
    findings.fault(elf.symbolProblem);
    return;
  }
  std::string decorated;
  for (const sim::ElfFile::Symbol& s : elf.symbols) {
    if (!s.defined || !s.global) continue;
    if (s.name == "REALPluginMain") {
      if (s.type != STT_FUNC) findings.fault("REALPluginMain is exported, but not as a function");
      return;
    }
    if (s.name.rfind("_Z", 0) == 0 && s.name.find("14REALPluginMain") != std::string::npos) decorated = s.name;
  }
  if (!decorated.empty())
    findings.fault("exports REALPluginMain only under its C++ name " + decorated +
                   "; the host looks for the plain name (declare it extern \"C\")");
  else
    findings.fault("exports no REALPluginMain, the entry point the host calls");
}

}  // namespace

bool checkFile(const std::string& path, Findings& findings) {
  sim::ElfFile elf = sim::readElf(path);
  if (!elf.problem.empty()) {
    findings.fault(path + ": " + elf.problem);
    return false;
  }
  checkNeeded(elf, findings);
  int before = findings.faults();
  checkEntryPoint(elf, findings);
  bool loadable = findings.faults() == before;
  if (elf.textRelocations)
    findings.fault("has text relocations: the loader must write into its code (build every object with -fPIC)");
  if (elf.executableStack)
    findings.fault(elf.stackMarked ? "asks for an executable stack (PT_GNU_STACK has PF_X; link with -z noexecstack)"
                                   : "has no PT_GNU_STACK header, so the loader gives it an executable stack");
  return loadable;
}
