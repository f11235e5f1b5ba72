// Reading an ELF32 file as the loader maps it, bounded by the file and by elf_bounds. Every read
// copies its bytes (memcpy), so that an odd offset in a crafted file is as good as any other.
#include "testkit/loading/elf_file.h"

#include <cxxabi.h>
#include <elf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <optional>

#include "testkit/loading/file_bytes.h"

#include "testkit/loading/elf_sections.h"

namespace sim {
namespace {

// Why the file cannot be read as the loader maps it: one line of the report, and no loading.
struct Unmappable {
  std::string why;
};

std::string hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string bound(size_t value) {
  return value % (size_t(1) << 20) == 0 ? std::to_string(value >> 20) + " MiB" : std::to_string(value);
}

constexpr uint64_t kPage = 4096;

// A load segment: its file bytes at its address, then zeros up to its size in memory.
struct Segment {
  uint32_t address, offset, fileSize, memorySize;
  uint64_t end() const { return uint64_t(address) + std::max(fileSize, memorySize); }
  uint64_t firstPage() const { return address & ~(kPage - 1); }
  uint64_t pastLastPage() const { return (end() + kPage - 1) & ~(kPage - 1); }
};

// The file's bytes, read by file offset (headers) and by address (all the dynamic segment names).
class Image {
 public:
  Image(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}
  size_t size() const { return size_; }

  bool readAt(uint64_t offset, void* out, size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    memcpy(out, bytes_ + offset, n);
    return true;
  }
  template <typename T>
  bool readAt(uint64_t offset, T& out) const { return readAt(offset, &out, sizeof out); }

  // The loader maps the segments in order, each on pages of its own above the one before.
  void addLoad(const Elf32_Phdr& p) {
    Segment s{p.p_vaddr, p.p_offset, p.p_filesz, p.p_memsz};
    std::string which = "its load segment " + std::to_string(segments_.size() + 1);
    if (uint64_t(s.offset) + s.fileSize > size_)
      throw Unmappable{which + " (file bytes " + hex(s.offset) + " to " + hex(uint64_t(s.offset) + s.fileSize) +
                       ") runs past the end of the file (" + hex(size_) + " bytes)"};
    if (!segments_.empty() && s.firstPage() < segments_.back().pastLastPage())
      throw Unmappable{which + " at " + hex(s.address) + " is not on pages above the load segment before it"};
    segments_.push_back(s);
  }

  // Copies n bytes at an address; false unless one load segment holds them all.
  bool load(uint64_t address, void* out, size_t n) const {
    const Segment* s = segmentOf(address);
    if (s == nullptr || n > s->end() - address) return false;
    uint64_t into = address - s->address;
    size_t fromFile = into < s->fileSize ? size_t(std::min<uint64_t>(n, s->fileSize - into)) : 0;
    if (fromFile > 0 && !readAt(s->offset + into, out, fromFile)) return false;
    memset(static_cast<unsigned char*>(out) + fromFile, 0, n - fromFile);
    return true;
  }
  template <typename T>
  bool load(uint64_t address, T& out) const { return load(address, &out, sizeof out); }

  bool holds(uint64_t address, uint64_t n) const {
    const Segment* s = segmentOf(address);
    return s != nullptr && n <= s->end() - address;
  }

  // The file offset of an address in a load segment's file bytes.
  std::optional<uint64_t> offsetOf(uint64_t address) const {
    const Segment* s = segmentOf(address);
    if (s == nullptr || address - s->address >= s->fileSize) return std::nullopt;
    return uint64_t(s->offset) + (address - s->address);
  }

  // The NUL-terminated name at an address, counted against the bound of all names together.
  std::string name(uint64_t address) {
    const Segment* s = segmentOf(address);
    if (s == nullptr) throw Unmappable{"a name at " + hex(address) + " is not in a load segment"};
    uint64_t into = address - s->address;
    if (into >= s->fileSize) return "";  // the zeros past the file bytes
    uint64_t start = uint64_t(s->offset) + into;
    size_t inFile = size_t(std::min<uint64_t>(s->fileSize - into, size_ - std::min<uint64_t>(start, size_)));
    size_t most = std::min(inFile, nameBytesLeft_ + 1);
    const char* text = reinterpret_cast<const char*>(bytes_ + start);
    const void* nul = memchr(text, 0, most);
    size_t length = nul ? static_cast<const char*>(nul) - text : most;
    if (length > nameBytesLeft_)
      throw Unmappable{"its names add up to more bytes than the checker's bound of " + bound(elf_bounds::kNameBytes)};
    // A name that fills the file bytes ends at the zeros after them, if the segment has any.
    if (nul == nullptr && s->memorySize <= s->fileSize)
      throw Unmappable{"a name at " + hex(address) + " runs past the end of its load segment"};
    nameBytesLeft_ -= length;
    return std::string(text, length);
  }

 private:
  const Segment* segmentOf(uint64_t address) const {
    for (const Segment& s : segments_)
      if (address >= s.address && address < s.end()) return &s;
    return nullptr;
  }

  const unsigned char* bytes_;
  size_t size_;
  std::vector<Segment> segments_;
  size_t nameBytesLeft_ = elf_bounds::kNameBytes;
};

using Dynamic = std::vector<Elf32_Dyn>;

// A tag's value, from its last entry: the loader keeps the last of each tag it meets.
uint32_t dynamicValue(const Dynamic& dynamic, Elf32_Sword tag, bool* present = nullptr) {
  for (auto d = dynamic.rbegin(); d != dynamic.rend(); ++d)
    if (d->d_tag == tag) {
      if (present) *present = true;
      return d->d_un.d_val;
    }
  if (present) *present = false;
  return 0;
}

const char kWhatAPluginIs[] = "; a plug-in is an ELF32 i386 shared object";

// The header, after notASharedObject has passed it.
Elf32_Ehdr readHeader(const Image& image) {
  Elf32_Ehdr e;
  image.readAt(0, e);
  if (e.e_phentsize != sizeof(Elf32_Phdr) || uint64_t(e.e_phoff) + uint64_t(e.e_phnum) * sizeof(Elf32_Phdr) > image.size())
    throw Unmappable{std::string("its program headers lie outside the file") + kWhatAPluginIs};
  return e;
}

// The load segments and the stack, from the program headers; returns the dynamic one's header
// (the loader takes the last).
Elf32_Phdr readProgramHeaders(Image& image, const Elf32_Ehdr& e, ElfFile& elf) {
  if (e.e_phnum > elf_bounds::kProgramHeaders)
    throw Unmappable{"has " + std::to_string(e.e_phnum) + " program headers, more than the checker's bound of " +
                     bound(elf_bounds::kProgramHeaders)};
  Elf32_Phdr dynamic{};
  for (uint64_t i = 0; i < e.e_phnum; ++i) {
    Elf32_Phdr p;
    image.readAt(e.e_phoff + i * sizeof p, p);
    if (p.p_type == PT_LOAD) image.addLoad(p);
    if (p.p_type == PT_DYNAMIC) dynamic = p;
    if (p.p_type == PT_GNU_STACK) {
      elf.stackMarked = true;
      elf.executableStack = (p.p_flags & PF_X) != 0;
    }
  }
  if (!elf.stackMarked) elf.executableStack = true;
  return dynamic;
}

// The dynamic entries, where the loader finds them: at the segment's address, up to DT_NULL.
Dynamic readDynamic(const Image& image, const Elf32_Phdr& header) {
  if (header.p_type != PT_DYNAMIC || header.p_filesz == 0) throw Unmappable{"has no dynamic segment"};
  std::optional<uint64_t> offset = image.offsetOf(header.p_vaddr);
  if (!offset)
    throw Unmappable{"its dynamic segment's address " + hex(header.p_vaddr) + " is not in a load segment's file bytes"};
  if (*offset != header.p_offset)
    throw Unmappable{"its dynamic segment is at file offset " + hex(header.p_offset) + " by its header but at " +
                     hex(*offset) + " by its address " + hex(header.p_vaddr) + ", where the loader reads it"};
  Dynamic entries;
  for (uint64_t address = header.p_vaddr;; address += sizeof(Elf32_Dyn)) {
    Elf32_Dyn d;
    if (!image.load(address, d)) throw Unmappable{"its dynamic segment runs past its load segment without an end (DT_NULL)"};
    if (d.d_tag == DT_NULL) break;
    if (entries.size() == elf_bounds::kDynamicEntries)
      throw Unmappable{"its dynamic segment has more entries than the checker's bound of " +
                       bound(elf_bounds::kDynamicEntries)};
    entries.push_back(d);
  }
  if (entries.empty()) throw Unmappable{"has no dynamic segment"};
  return entries;
}

// Version names by the index the symbols' version table gives them (vna_other).
using VersionNames = std::map<uint16_t, std::string>;
constexpr Elf32_Versym kVersionIndex = 0x7fff;  // the top bit marks a hidden version
constexpr Elf32_Versym kFirstDefinedVersion = 2;  // 0 is local, 1 global without a version

// The loader follows the records' links up to a zero link, whatever DT_VERNEEDNUM and vn_cnt say.
VersionNames readVersionsNeeded(Image& image, const Dynamic& dynamic, uint32_t strtab, ElfFile& elf) {
  bool present = false;
  uint64_t need = dynamicValue(dynamic, DT_VERNEED, &present);
  size_t records = 0;
  auto record = [&](uint64_t address, auto& out) {
    if (++records > elf_bounds::kVersionRecords)
      throw Unmappable{"its version needs have more records than the checker's bound of " +
                       bound(elf_bounds::kVersionRecords)};
    if (!image.load(address, out)) throw Unmappable{"its version needs at " + hex(address) + " are not in a load segment"};
  };
  VersionNames names;
  while (present) {
    Elf32_Verneed n;
    record(need, n);
    for (uint64_t aux = need + n.vn_aux;; ) {
      Elf32_Vernaux a;
      record(aux, a);
      elf.versionsNeeded.push_back(image.name(uint64_t(strtab) + a.vna_name));
      names.emplace(a.vna_other & kVersionIndex, elf.versionsNeeded.back());
      if (a.vna_next == 0) break;
      aux += a.vna_next;
    }
    if (n.vn_next == 0) break;
    need += n.vn_next;
  }
  return names;
}

// The symbols past the GNU hash table's first one reach up to the end of the chain that its last
// bucket starts: the highest index, whose chain word has its low bit set. Nullopt where the table
// cannot be read.
std::optional<uint32_t> gnuHashSymbolCount(const Image& image, uint64_t table) {
  uint32_t header[4];  // buckets, the first hashed symbol, bloom words, bloom shift
  if (!image.load(table, header) || header[0] > elf_bounds::kSymbols || header[2] > elf_bounds::kSymbols)
    return std::nullopt;
  uint64_t buckets = table + sizeof header + uint64_t(header[2]) * sizeof(uint32_t);
  uint32_t last = 0;
  for (uint32_t i = 0; i < header[0]; ++i) {
    uint32_t bucket;
    if (!image.load(buckets + uint64_t(i) * sizeof bucket, bucket)) return std::nullopt;
    last = std::max(last, bucket);
  }
  if (last < header[1]) return header[1];  // no symbol hashed
  uint64_t chains = buckets + uint64_t(header[0]) * sizeof(uint32_t);
  for (uint32_t index = last; index <= elf_bounds::kSymbols; ++index) {
    uint32_t word;
    if (!image.load(chains + uint64_t(index - header[1]) * sizeof word, word)) return std::nullopt;
    if (word & 1) return index + 1;
  }
  return elf_bounds::kSymbols + 1;
}

// Whether the loader's lookup by name takes a symbol, as far as its entry tells: it passes over
// local ones, hidden and internal ones, those of no value that are neither absolute nor
// thread-local, and those of a type it does not look up.
bool takenByLookup(const Elf32_Sym& s) {
  unsigned bind = ELF32_ST_BIND(s.st_info), visibility = ELF32_ST_VISIBILITY(s.st_other), type = ELF32_ST_TYPE(s.st_info);
  bool valued = s.st_value != 0 || s.st_shndx == SHN_ABS || type == STT_TLS;
  // (a section's, a file's, or a reserved type the lookup has no use for)
  bool typed = type == STT_NOTYPE || type == STT_OBJECT || type == STT_FUNC || type == STT_COMMON || type == STT_TLS ||
               type == STT_GNU_IFUNC;
  return (bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE) && visibility != STV_HIDDEN &&
         visibility != STV_INTERNAL && valued && typed;
}

// The symbols are those the loader's lookup reaches, through the hash table it uses: the GNU one
// where there is one, else the classic one, whose second word counts them.
void readSymbols(Image& image, const Dynamic& dynamic, uint32_t strtab, ElfFile& elf) {
  uint64_t symtab = dynamicValue(dynamic, DT_SYMTAB);
  bool gnuHashed = false, hashed = false;
  uint32_t gnuHash = dynamicValue(dynamic, DT_GNU_HASH, &gnuHashed);
  uint32_t hash = dynamicValue(dynamic, DT_HASH, &hashed);
  if (!gnuHashed && !hashed) {
    elf.symbolProblem = "has no hash table (DT_GNU_HASH or DT_HASH), so the loader finds none of its symbols";
    return;
  }
  uint32_t words[2];
  std::optional<uint32_t> counted = gnuHashed ? gnuHashSymbolCount(image, gnuHash)
                                              : image.load(hash, words) ? std::optional(words[1]) : std::nullopt;
  uint32_t count = counted.value_or(0);
  if (count > elf_bounds::kSymbols)
    throw Unmappable{"has " + std::to_string(count) + " dynamic symbols, more than the checker's bound of " +
                     bound(elf_bounds::kSymbols)};
  if (count == 0 || !image.holds(symtab, uint64_t(count) * sizeof(Elf32_Sym))) {
    elf.symbolProblem = "its dynamic symbols cannot be read";
    return;
  }
  // The loader reads a symbol's name only when it looks the symbol up, so a name it cannot reach
  // spoils the symbols, not the mapping.
  try {
    for (uint32_t i = 1; i < count; ++i) {
      Elf32_Sym s;
      image.load(symtab + uint64_t(i) * sizeof s, s);
      elf.symbols.push_back({image.name(uint64_t(strtab) + s.st_name), s.st_shndx != SHN_UNDEF,
                             takenByLookup(s),
                             static_cast<unsigned char>(ELF32_ST_TYPE(s.st_info)), s.st_size, "", false, s.st_value});
    }
  } catch (const Unmappable& unreadable) {
    elf.symbols.clear();
    elf.symbolProblem = "its dynamic symbols cannot be read: " + unreadable.why;
  }
}

// The version each symbol asks for, from the version table beside the symbols (one index each).
void readSymbolVersions(const Image& image, const Dynamic& dynamic, const VersionNames& names, ElfFile& elf) {
  bool present = false;
  uint64_t table = dynamicValue(dynamic, DT_VERSYM, &present);
  if (!present || elf.symbols.empty()) return;
  std::vector<Elf32_Versym> indices(elf.symbols.size() + 1);
  if (!image.load(table, indices.data(), indices.size() * sizeof(Elf32_Versym))) {
    elf.lookupProblem = "its symbols' versions at " + hex(table) + " are not in a load segment";
    return;
  }
  for (size_t i = 1; i < indices.size(); ++i) {
    ElfFile::Symbol& symbol = elf.symbols[i - 1];
    if (auto name = names.find(indices[i] & kVersionIndex); name != names.end()) symbol.version = name->second;
    // A lookup by the plain name passes over a symbol of a hidden version of the file's own.
    if (symbol.defined && (indices[i] & ~kVersionIndex) != 0 && (indices[i] & kVersionIndex) >= kFirstDefinedVersion)
      symbol.global = false;
  }
}

// Marks each symbol that a relocation names: the loader looks each of them up before the file runs.
void readRelocations(const Image& image, const Dynamic& dynamic, ElfFile& elf) {
  const std::pair<Elf32_Sword, Elf32_Sword> tables[] = {{DT_REL, DT_RELSZ}, {DT_JMPREL, DT_PLTRELSZ}};
  for (auto [tableTag, sizeTag] : tables) {
    bool present = false;
    uint64_t table = dynamicValue(dynamic, tableTag, &present);
    size_t count = dynamicValue(dynamic, sizeTag) / sizeof(Elf32_Rel);
    if (!present || count == 0) continue;
    if (count > elf_bounds::kRelocations) {
      elf.lookupProblem = "has " + std::to_string(count) + " relocations in a table, more than the checker's bound of " +
                          bound(elf_bounds::kRelocations);
      return;
    }
    std::vector<Elf32_Rel> relocations(count);
    if (!image.load(table, relocations.data(), count * sizeof(Elf32_Rel))) {
      elf.lookupProblem = "its relocations at " + hex(table) + " are not in a load segment";
      return;
    }
    for (const Elf32_Rel& r : relocations) {
      uint32_t symbol = ELF32_R_SYM(r.r_info);
      if (symbol == 0) continue;  // a relocation by the load address alone
      if (symbol > elf.symbols.size()) {
        elf.lookupProblem = "a relocation names symbol " + std::to_string(symbol) + ", past the last dynamic symbol";
        return;
      }
      elf.symbols[symbol - 1].relocated = true;
    }
  }
}

ElfFile read(std::vector<unsigned char> bytes) {
  ElfFile elf;
  Image image(bytes.data(), bytes.size());
  try {
    if (std::string problem = notASharedObject(bytes.data(), bytes.size()); !problem.empty()) throw Unmappable{problem};
    Elf32_Ehdr header = readHeader(image);
    Dynamic dynamic = readDynamic(image, readProgramHeaders(image, header, elf));
    uint32_t strtab = dynamicValue(dynamic, DT_STRTAB);
    for (const Elf32_Dyn& d : dynamic)
      if (d.d_tag == DT_NEEDED) elf.needed.push_back(image.name(uint64_t(strtab) + d.d_un.d_val));
    bool textrel = false;
    dynamicValue(dynamic, DT_TEXTREL, &textrel);
    elf.textRelocations = textrel || (dynamicValue(dynamic, DT_FLAGS) & DF_TEXTREL) != 0;
    VersionNames versions = readVersionsNeeded(image, dynamic, strtab, elf);
    readSections(bytes.data(), bytes.size(), elf);
    readSymbols(image, dynamic, strtab, elf);
    readSymbolVersions(image, dynamic, versions, elf);
    readRelocations(image, dynamic, elf);
  } catch (const Unmappable& unmappable) {
    ElfFile unreadable;
    unreadable.problem = unmappable.why;
    return unreadable;
  }
  elf.bytes = std::move(bytes);
  return elf;
}

}  // namespace

std::string notASharedObject(const unsigned char* bytes, size_t size) {
  Elf32_Ehdr e;
  if (size < sizeof e || memcmp(bytes, ELFMAG, SELFMAG) != 0) return std::string("not an ELF file") + kWhatAPluginIs;
  memcpy(&e, bytes, sizeof e);
  if (e.e_ident[EI_CLASS] != ELFCLASS32) return std::string("not a 32-bit ELF file (ELFCLASS32)") + kWhatAPluginIs;
  if (e.e_ident[EI_DATA] != ELFDATA2LSB) return std::string("not little-endian") + kWhatAPluginIs;
  if (e.e_machine != EM_386) return "not for i386 (machine " + std::to_string(e.e_machine) + ")" + kWhatAPluginIs;
  if (e.e_type != ET_DYN) return "not a shared object (ELF type " + std::to_string(e.e_type) + ")" + kWhatAPluginIs;
  return "";
}

ElfFile readElf(const unsigned char* bytes, size_t size) { return read(std::vector<unsigned char>(bytes, bytes + size)); }

ElfFile readElf(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::string problem = readFileBytes(path, elf_bounds::kFileBytes, bytes);
  if (problem.empty()) return read(std::move(bytes));
  ElfFile unreadable;
  unreadable.problem = problem;
  return unreadable;
}

const ElfFile::Section* ElfFile::section(std::string_view name) const {
  for (const Section& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

std::string_view ElfFile::contents(const Section& s) const {
  if (s.type == SHT_NOBITS || s.offset > bytes.size() || s.size > bytes.size() - s.offset) return {};
  return {reinterpret_cast<const char*>(bytes.data()) + s.offset, s.size};
}

std::string demangled(const std::string& name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 ? plain : name;
  free(plain);
  return out;
}

}  // namespace sim
