// What the loader reads of a 32-bit ELF shared object, read as the loader maps it: the program
// headers from the file, then the dynamic segment and all it points to at their addresses in the
// load segments. Every read is bounded, every count and size checked before anything is kept.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct ElfFile {
  std::string problem;               // why the file cannot be mapped as a plug-in; empty if it can
  std::vector<std::string> needed;   // DT_NEEDED, in order
  std::vector<std::string> versionsNeeded;  // every version asked for, such as GLIBC_2.0
  bool textRelocations = false;      // DT_TEXTREL, or DF_TEXTREL in DT_FLAGS
  bool stackMarked = false;          // has a PT_GNU_STACK header
  bool executableStack = false;      // its PF_X, or no PT_GNU_STACK at all (the loader's default)
  struct Symbol {
    std::string name;
    bool defined;
    bool function;
    bool global;   // STB_GLOBAL or STB_WEAK, default visibility
    bool operator==(const Symbol&) const = default;
  };
  std::vector<Symbol> symbols;       // the dynamic symbols
  std::string symbolProblem;         // why the symbols could not be read; empty when they were
  bool operator==(const ElfFile&) const = default;
};

// How much the reader takes in; a file beyond a bound is a problem. Real plug-ins are far inside.
namespace elf_bounds {
constexpr size_t kFileBytes = size_t(64) << 20;
constexpr size_t kProgramHeaders = 256;
constexpr size_t kDynamicEntries = 4096;
constexpr size_t kVersionRecords = 1024;
constexpr size_t kSymbols = 65536;
constexpr size_t kNameBytes = size_t(16) << 20;   // all names together
}  // namespace elf_bounds

ElfFile readElf(const std::string& path);
// The same from a file's bytes.
ElfFile readElf(const unsigned char* bytes, size_t size);
