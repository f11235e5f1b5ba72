// What the loader reads of a 32-bit ELF shared object, read from the file as the loader reads it
// (program headers and the dynamic segment, not the section headers), with every read bounded.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct ElfFile {
  std::string problem;               // why the file is not an ELF32 i386 shared object; empty if it is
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
  };
  std::vector<Symbol> symbols;       // the dynamic symbols
  std::string symbolProblem;         // why the symbols could not be read; empty when they were
};

ElfFile readElf(const std::string& path);
