// What the loader reads of a 32-bit ELF shared object, read as the loader maps it: the program
// headers from the file, then the dynamic segment and all it points to at their addresses in the
// load segments. Beside it, the section headers, which the loader never reads but an audit of the
// built file does. Every read is bounded, every count and size checked before anything is kept.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ElfFile {
  std::string problem;               // why the file cannot be mapped as a plug-in; empty if it can
  std::vector<std::string> needed;   // DT_NEEDED, in order
  std::vector<std::string> versionsNeeded;  // every version asked for, such as GLIBC_2.0
  bool textRelocations = false;      // DT_TEXTREL, or DF_TEXTREL in DT_FLAGS
  bool stackMarked = false;          // has a PT_GNU_STACK header
  bool executableStack = false;      // its PF_X, or no PT_GNU_STACK at all (the loader's default)
  struct Symbol {
    std::string name;    // as in the file: a C++ name mangled (demangled() reads it)
    bool defined;
    // As the loader's lookup by name takes it: STB_GLOBAL, STB_WEAK or STB_GNU_UNIQUE, neither hidden
    // nor internal, not of a hidden version, and of a value (unless absolute or thread-local).
    bool global;
    unsigned char type;  // STT_FUNC, STT_OBJECT, ...
    uint32_t size;
    std::string version;  // for an import: the version asked for, such as GLIBC_2.0
    bool relocated = false;  // a relocation names it: the loader looks it up at load
    uint32_t value = 0;      // its address in the file, for a defined one
    bool operator==(const Symbol&) const = default;
  };
  std::vector<Symbol> symbols;       // the dynamic symbols
  std::string symbolProblem;         // why the symbols could not be read; empty when they were
  // Why the symbols' versions or the relocations that name them could not all be read; empty when
  // they were. The loader would refuse such a file, but the checks above stand without them.
  std::string lookupProblem;
  struct Section {
    std::string name;
    uint32_t type;       // SHT_PROGBITS, SHT_NOBITS, ...
    uint32_t offset, size;
    bool operator==(const Section&) const = default;
  };
  std::vector<Section> sections;     // from the section headers, in order; none when unreadable
  std::string sectionProblem;        // why the section headers or their names could not be read
  std::vector<unsigned char> bytes;  // the whole file
  bool operator==(const ElfFile&) const = default;

  // The first section of that name, or null.
  const Section* section(std::string_view name) const;
  // A section's bytes in the file; empty for one that has none there (SHT_NOBITS) or lies outside.
  std::string_view contents(const Section& section) const;
};

// How much the reader takes in; a file beyond a bound is a problem. Real plug-ins are far inside.
namespace elf_bounds {
constexpr size_t kFileBytes = size_t(64) << 20;
constexpr size_t kProgramHeaders = 256;
constexpr size_t kDynamicEntries = 4096;
constexpr size_t kVersionRecords = 1024;
constexpr size_t kSymbols = 65536;
constexpr size_t kRelocations = size_t(1) << 20;  // in each of the two tables
constexpr size_t kNameBytes = size_t(16) << 20;   // all names together, and all section names
}  // namespace elf_bounds

ElfFile readElf(const std::string& path);
// The same from a file's bytes.
ElfFile readElf(const unsigned char* bytes, size_t size);

// Why a file that begins with these bytes is not an ELF32 i386 shared object, in one line, or
// empty when its header says it is one. The loader's check, and the first of readElf's.
std::string notASharedObject(const unsigned char* bytes, size_t size);

// A C++ symbol name as it is written in source ("f(int)" for "_Z1fi"); any other name as it is.
std::string demangled(const std::string& name);

}  // namespace sim
