// Reading an ELF32 file as the loader maps it, bounded by the file and by elf_bounds. Every read
// copies its bytes (memcpy), so that an odd offset in a crafted file is as good as any other.
#include "elf_file.h"

#include <elf.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <optional>

#include "file_bytes.h"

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

uint32_t dynamicValue(const Dynamic& dynamic, Elf32_Sword tag, bool* present = nullptr) {
  for (const Elf32_Dyn& d : dynamic)
    if (d.d_tag == tag) {
      if (present) *present = true;
      return d.d_un.d_val;
    }
  if (present) *present = false;
  return 0;
}

Elf32_Ehdr readHeader(const Image& image) {
  const std::string plugin = "; a plug-in is an ELF32 i386 shared object";
  Elf32_Ehdr e;
  if (!image.readAt(0, e) || memcmp(e.e_ident, ELFMAG, SELFMAG) != 0) throw Unmappable{"not an ELF file" + plugin};
  if (e.e_ident[EI_CLASS] != ELFCLASS32) throw Unmappable{"not a 32-bit ELF file (ELFCLASS32)" + plugin};
  if (e.e_ident[EI_DATA] != ELFDATA2LSB) throw Unmappable{"not little-endian" + plugin};
  if (e.e_machine != EM_386) throw Unmappable{"not for i386 (machine " + std::to_string(e.e_machine) + ")" + plugin};
  if (e.e_type != ET_DYN) throw Unmappable{"not a shared object (ELF type " + std::to_string(e.e_type) + ")" + plugin};
  if (e.e_phentsize != sizeof(Elf32_Phdr) || uint64_t(e.e_phoff) + uint64_t(e.e_phnum) * sizeof(Elf32_Phdr) > image.size())
    throw Unmappable{"its program headers lie outside the file" + plugin};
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

// The loader follows the records' links up to a zero link, whatever DT_VERNEEDNUM and vn_cnt say.
void readVersionsNeeded(Image& image, const Dynamic& dynamic, uint32_t strtab, ElfFile& elf) {
  bool present = false;
  uint64_t need = dynamicValue(dynamic, DT_VERNEED, &present);
  size_t records = 0;
  auto record = [&](uint64_t address, auto& out) {
    if (++records > elf_bounds::kVersionRecords)
      throw Unmappable{"its version needs have more records than the checker's bound of " +
                       bound(elf_bounds::kVersionRecords)};
    if (!image.load(address, out)) throw Unmappable{"its version needs at " + hex(address) + " are not in a load segment"};
  };
  while (present) {
    Elf32_Verneed n;
    record(need, n);
    for (uint64_t aux = need + n.vn_aux;; ) {
      Elf32_Vernaux a;
      record(aux, a);
      elf.versionsNeeded.push_back(image.name(uint64_t(strtab) + a.vna_name));
      if (a.vna_next == 0) break;
      aux += a.vna_next;
    }
    if (n.vn_next == 0) break;
    need += n.vn_next;
  }
}

// Without the classic hash table, the section headers count the dynamic symbols.
uint32_t sectionSymbolCount(const Image& image) {
  Elf32_Ehdr e;
  uint32_t count = 0;
  if (!image.readAt(0, e) || e.e_shentsize != sizeof(Elf32_Shdr)) return 0;
  for (uint64_t i = 0; i < e.e_shnum; ++i) {
    Elf32_Shdr section;
    if (!image.readAt(e.e_shoff + i * sizeof section, section)) return 0;
    if (section.sh_type == SHT_DYNSYM) count = section.sh_size / sizeof(Elf32_Sym);
  }
  return count;
}

void readSymbols(Image& image, const Dynamic& dynamic, uint32_t strtab, ElfFile& elf) {
  uint64_t symtab = dynamicValue(dynamic, DT_SYMTAB);
  bool hashed = false;
  uint32_t hash = dynamicValue(dynamic, DT_HASH, &hashed);
  uint32_t words[2];  // the hash table's second word counts the symbols
  uint32_t count = hashed && image.load(hash, words) ? words[1] : sectionSymbolCount(image);
  if (count > elf_bounds::kSymbols)
    throw Unmappable{"has " + std::to_string(count) + " dynamic symbols, more than the checker's bound of " +
                     bound(elf_bounds::kSymbols)};
  if (count == 0 || !image.holds(symtab, uint64_t(count) * sizeof(Elf32_Sym))) {
    elf.symbolProblem = "its dynamic symbols cannot be read";
    return;
  }
  for (uint32_t i = 1; i < count; ++i) {
    Elf32_Sym s;
    image.load(symtab + uint64_t(i) * sizeof s, s);
    unsigned bind = ELF32_ST_BIND(s.st_info);
    elf.symbols.push_back({image.name(uint64_t(strtab) + s.st_name), s.st_shndx != SHN_UNDEF,
                           ELF32_ST_TYPE(s.st_info) == STT_FUNC,
                           (bind == STB_GLOBAL || bind == STB_WEAK) && ELF32_ST_VISIBILITY(s.st_other) == STV_DEFAULT});
  }
}

}  // namespace

ElfFile readElf(const unsigned char* bytes, size_t size) {
  ElfFile elf;
  Image image(bytes, size);
  try {
    Elf32_Ehdr header = readHeader(image);
    Dynamic dynamic = readDynamic(image, readProgramHeaders(image, header, elf));
    uint32_t strtab = dynamicValue(dynamic, DT_STRTAB);
    for (const Elf32_Dyn& d : dynamic)
      if (d.d_tag == DT_NEEDED) elf.needed.push_back(image.name(uint64_t(strtab) + d.d_un.d_val));
    bool textrel = false;
    dynamicValue(dynamic, DT_TEXTREL, &textrel);
    elf.textRelocations = textrel || (dynamicValue(dynamic, DT_FLAGS) & DF_TEXTREL) != 0;
    readVersionsNeeded(image, dynamic, strtab, elf);
    readSymbols(image, dynamic, strtab, elf);
  } catch (const Unmappable& unmappable) {
    ElfFile unreadable;
    unreadable.problem = unmappable.why;
    return unreadable;
  }
  return elf;
}

ElfFile readElf(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::string problem = readFileBytes(path, elf_bounds::kFileBytes, bytes);
  if (problem.empty()) return readElf(bytes.data(), bytes.size());
  ElfFile unreadable;
  unreadable.problem = problem;
  return unreadable;
}
