// A small reader of a 32-bit ELF file: its header, dynamic symbols and needed libraries.
#pragma once

#include <cxxabi.h>
#include <elf.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Reads a whole file into memory and, when it is a 32-bit x86 shared object, fills the lists of
// symbols, needed libraries and relocated names in the constructor. The small accessors cast
// offsets from the file's own headers straight into the byte buffer, so the references and name
// pointers they return last only as long as that buffer stays unchanged. The symbols are gathered
// before the relocations, because a relocation gives only a symbol index, which is looked up in
// the finished list. A file of another kind leaves the lists empty.
struct ElfImage {
  struct Symbol {
    std::string name;       // demangled
    bool defined;
    unsigned char type;     // STT_FUNC, STT_OBJECT, ...
    uint32_t size;
    std::string section;
    std::string version;    // for imports: the version asked for, such as GLIBC_2.0
  };
  std::vector<unsigned char> bytes;
  std::vector<Symbol> symbols;
  std::vector<std::string> needed;
  std::vector<std::string> relocatedSymbols;  // symbols the loader must look up to relocate the file
  std::vector<char> bytesAt(uint32_t offset, uint32_t size) const {
    return {bytes.begin() + offset, bytes.begin() + offset + size};
  }

  const Elf32_Ehdr& header() const { return *reinterpret_cast<const Elf32_Ehdr*>(bytes.data()); }
  const Elf32_Shdr& section(int i) const {
    return reinterpret_cast<const Elf32_Shdr*>(bytes.data() + header().e_shoff)[i];
  }
  // Section names lie in a string table that is itself a section, picked by e_shstrndx; sh_name is
  // a byte offset into it.
  const char* sectionName(int i) const {
    return reinterpret_cast<const char*>(bytes.data() + section(header().e_shstrndx).sh_offset +
                                         section(i).sh_name);
  }
  // Gives the first section of that name, or -1, which must be tested before the result is used as
  // an index.
  int sectionNamed(const char* name) const {
    for (int i = 0; i < header().e_shnum; ++i)
      if (strcmp(sectionName(i), name) == 0) return i;
    return -1;
  }

  // A name that does not demangle, such as the C name REALPluginMain, comes back as it is, while
  // _Z15degreesToRadiand becomes degreesToRadian(double). The demangler allocates its result with
  // malloc, hence the free, which does nothing for the null of a failure.
  static std::string demangle(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 ? plain : name;
    free(plain);
    return out;
  }

  // The size test must stay first: the tests after it read the header in place.
  bool is32BitX86() const {
    return bytes.size() > sizeof(Elf32_Ehdr) && memcmp(bytes.data(), ELFMAG, SELFMAG) == 0 &&
           bytes[EI_CLASS] == ELFCLASS32 && header().e_machine == EM_386 && header().e_type == ET_DYN;
  }

  explicit ElfImage(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
    if (!is32BitX86()) return;
    int dynsym = -1, versym = -1, verneed = -1, dynamic = -1;
    for (int i = 0; i < header().e_shnum; ++i) {
      switch (section(i).sh_type) {
        case SHT_DYNSYM: dynsym = i; break;
        case SHT_GNU_versym: versym = i; break;
        case SHT_GNU_verneed: verneed = i; break;
        case SHT_DYNAMIC: dynamic = i; break;
      }
    }
    if (dynsym < 0) return;
    // The symbol table's sh_link gives its string table. The version and library names further
    // down are offsets into the same table.
    const char* dynstr = reinterpret_cast<const char*>(bytes.data() + section(section(dynsym).sh_link).sh_offset);
    // Version indices of imports, from the version-needed records.
    std::vector<std::string> versionNames(64);
    if (verneed >= 0) {
      const unsigned char* p = bytes.data() + section(verneed).sh_offset;
      // Both levels of records are chained by byte offsets counted from the current record, not
      // from the section's start; a vn_next of 0 marks the last.
      for (;;) {
        auto* need = reinterpret_cast<const Elf32_Verneed*>(p);
        const unsigned char* a = p + need->vn_aux;
        for (int k = 0; k < need->vn_cnt; ++k) {
          auto* aux = reinterpret_cast<const Elf32_Vernaux*>(a);
          // vna_other is the number the version table uses for this name. If it is 2 for
          // GLIBC_2.0, an import whose version entry is 2 gets that text. Numbers of 64 and up are
          // passed over.
          if (aux->vna_other < versionNames.size()) versionNames[aux->vna_other] = dynstr + aux->vna_name;
          a += aux->vna_next;
        }
        if (need->vn_next == 0) break;
        p += need->vn_next;
      }
    }
    auto* entries = reinterpret_cast<const Elf32_Sym*>(bytes.data() + section(dynsym).sh_offset);
    size_t count = section(dynsym).sh_size / sizeof(Elf32_Sym);
    auto* versions = versym >= 0 ? reinterpret_cast<const Elf32_Half*>(bytes.data() + section(versym).sh_offset) : nullptr;
    // Entry 0 of a dynamic symbol table is reserved and empty, so the walk starts at 1 and symbol
    // n of the file lands at symbols[n - 1].
    for (size_t i = 1; i < count; ++i) {
      const Elf32_Sym& s = entries[i];
      Symbol symbol{demangle(dynstr + s.st_name), s.st_shndx != SHN_UNDEF, (unsigned char)ELF32_ST_TYPE(s.st_info),
                    s.st_size, s.st_shndx != SHN_UNDEF && s.st_shndx < SHN_LORESERVE ? sectionName(s.st_shndx) : "", ""};
      // The top bit of a version entry is a flag, not part of the number: 0x8002 means version 2.
      // Numbers that no version-needed record filled leave the version empty.
      if (versions && (versions[i] & 0x7FFF) < versionNames.size()) symbol.version = versionNames[versions[i] & 0x7FFF];
      symbols.push_back(symbol);
    }
    for (int i = 0; i < header().e_shnum; ++i) {
      // Relocation sections tied to another symbol table are passed over, since their indices
      // would not fit this list.
      if (section(i).sh_type != SHT_REL || section(i).sh_link != Elf32_Word(dynsym)) continue;
      auto* rel = reinterpret_cast<const Elf32_Rel*>(bytes.data() + section(i).sh_offset);
      // Symbol index 0 means the relocation needs no lookup by name. Other indices are lowered by
      // one to match the list, which lacks entry 0.
      for (size_t k = 0; k < section(i).sh_size / sizeof(Elf32_Rel); ++k)
        if (ELF32_R_SYM(rel[k].r_info) != 0) relocatedSymbols.push_back(symbols[ELF32_R_SYM(rel[k].r_info) - 1].name);
    }
    if (dynamic >= 0) {
      auto* d = reinterpret_cast<const Elf32_Dyn*>(bytes.data() + section(dynamic).sh_offset);
      for (; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_NEEDED) needed.push_back(dynstr + d->d_un.d_val);
    }
  }
};
