// Reading an ELF32 file's dynamic segment by its program headers, bounded by the file's size.
#include "tools/elf_file.h"

#include <elf.h>
#include <string.h>

#include <fstream>
#include <iterator>

namespace {

// Owns the file's bytes. Pointers from at(), those kept in loads included, point into them and
// live no longer than the Image.
class Image {
 public:
  explicit Image(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  template <typename T>
  const T* at(uint64_t offset, uint64_t count = 1) const {
    // Testing offset first keeps the subtraction from wrapping, and the ~0 of an unmapped address
    // fails here. In a 100-byte file, offset 96 leaves 4 bytes: one uint32_t fits, two need 8 and
    // give null.
    if (offset > bytes_.size() || count * sizeof(T) > bytes_.size() - offset) return nullptr;
    return reinterpret_cast<const T*>(bytes_.data() + offset);
  }
  size_t size() const { return bytes_.size(); }

  // A NUL-terminated string at a file offset, or "" when it runs past the file.
  std::string text(uint64_t offset) const {
    if (offset >= bytes_.size()) return "";
    // The NUL is looked for within the file first, because building the string reads up to it
    // without a bound.
    const void* end = memchr(bytes_.data() + offset, 0, bytes_.size() - offset);
    return end ? std::string(reinterpret_cast<const char*>(bytes_.data() + offset)) : "";
  }

  // The file offset of a virtual address, through the PT_LOAD headers; ~0 when none maps it.
  uint64_t offsetOf(uint32_t address) const {
    // Subtracting avoids a 32-bit sum that could wrap. Only p_filesz counts, as memory beyond it
    // has no bytes in the file. With p_vaddr 0x1000, p_offset 0x200 and p_filesz 0x80, address
    // 0x1010 gives 0x210, while 0x1080 is past this header's bytes.
    for (const Elf32_Phdr* p : loads)
      if (address >= p->p_vaddr && address - p->p_vaddr < p->p_filesz) return uint64_t(p->p_offset) + (address - p->p_vaddr);
    return ~uint64_t(0);
  }

  std::vector<const Elf32_Phdr*> loads;

 private:
  std::vector<unsigned char> bytes_;
};

// Gives the first entry with the tag. An absent tag also yields 0, so present tells it from a
// stored 0.
uint32_t dynamicValue(const std::vector<Elf32_Dyn>& dynamic, Elf32_Sword tag, bool* present = nullptr) {
  for (const Elf32_Dyn& d : dynamic)
    if (d.d_tag == tag) {
      if (present) *present = true;
      return d.d_un.d_val;
    }
  if (present) *present = false;
  return 0;
}

// Walks two nested chains: one Elf32_Verneed per library, each with its Elf32_Vernaux records, one
// per version. vn_aux, vn_next and vna_next are byte distances from the record that holds them; a
// zero next ends a chain, as do the counts and the end of the file.
void readVersionsNeeded(const Image& image, const std::vector<Elf32_Dyn>& dynamic, uint64_t strtab, ElfFile& elf) {
  bool present = false;
  uint32_t address = dynamicValue(dynamic, DT_VERNEED, &present);
  uint32_t count = dynamicValue(dynamic, DT_VERNEEDNUM);
  if (!present) return;
  uint64_t need = image.offsetOf(address);
  for (uint32_t i = 0; i < count && image.at<Elf32_Verneed>(need); ++i) {
    const Elf32_Verneed* n = image.at<Elf32_Verneed>(need);
    uint64_t aux = need + n->vn_aux;
    for (uint32_t k = 0; k < n->vn_cnt && image.at<Elf32_Vernaux>(aux); ++k) {
      const Elf32_Vernaux* a = image.at<Elf32_Vernaux>(aux);
      elf.versionsNeeded.push_back(image.text(strtab + a->vna_name));
      if (a->vna_next == 0) break;
      aux += a->vna_next;
    }
    if (n->vn_next == 0) break;
    need += n->vn_next;
  }
}

void readSymbols(const Image& image, const std::vector<Elf32_Dyn>& dynamic, uint64_t strtab, ElfFile& elf) {
  uint64_t symtab = image.offsetOf(dynamicValue(dynamic, DT_SYMTAB));
  bool hashed = false;
  uint64_t hash = image.offsetOf(dynamicValue(dynamic, DT_HASH, &hashed));
  // The classic hash table's second word counts the symbols; without it, the section headers do.
  uint32_t count = 0;
  if (hashed && image.at<uint32_t>(hash, 2)) {
    count = image.at<uint32_t>(hash, 2)[1];
  } else if (auto* e = image.at<Elf32_Ehdr>(0); e && e->e_shentsize == sizeof(Elf32_Shdr)) {
    if (auto* sections = image.at<Elf32_Shdr>(e->e_shoff, e->e_shnum))
      for (int i = 0; i < e->e_shnum; ++i)
        if (sections[i].sh_type == SHT_DYNSYM) count = sections[i].sh_size / sizeof(Elf32_Sym);
  }
  const Elf32_Sym* symbols = image.at<Elf32_Sym>(symtab, count);
  // A count of 0 can pass the bounds test in at(), so it is checked on its own.
  if (count == 0 || symbols == nullptr) {
    elf.symbolProblem = "its dynamic symbols cannot be read";
    return;
  }
  // Entry 0 of an ELF symbol table is the reserved undefined symbol.
  for (uint32_t i = 1; i < count; ++i) {
    const Elf32_Sym& s = symbols[i];
    unsigned bind = ELF32_ST_BIND(s.st_info);
    elf.symbols.push_back({image.text(strtab + s.st_name), s.st_shndx != SHN_UNDEF, ELF32_ST_TYPE(s.st_info) == STT_FUNC,
                           (bind == STB_GLOBAL || bind == STB_WEAK) && ELF32_ST_VISIBILITY(s.st_other) == STV_DEFAULT});
  }
}

}  // namespace

ElfFile readElf(const std::string& path) {
  ElfFile elf;
  std::ifstream file(path, std::ios::binary);
  Image image(std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {}));
  const Elf32_Ehdr* e = image.at<Elf32_Ehdr>(0);
  // A file that cannot be opened gives no bytes, so it ends here too. The null test comes first
  // because the later branches read through e.
  if (e == nullptr || memcmp(e->e_ident, ELFMAG, SELFMAG) != 0) elf.problem = "not an ELF file";
  else if (e->e_ident[EI_CLASS] != ELFCLASS32) elf.problem = "not a 32-bit ELF file (ELFCLASS32)";
  else if (e->e_ident[EI_DATA] != ELFDATA2LSB) elf.problem = "not little-endian";
  else if (e->e_machine != EM_386) elf.problem = "not for i386 (machine " + std::to_string(e->e_machine) + ")";
  else if (e->e_type != ET_DYN) elf.problem = "not a shared object (ELF type " + std::to_string(e->e_type) + ")";
  else if (e->e_phentsize != sizeof(Elf32_Phdr) || !image.at<Elf32_Phdr>(e->e_phoff, e->e_phnum))
    elf.problem = "its program headers lie outside the file";
  if (!elf.problem.empty()) return elf;

  const Elf32_Phdr* headers = image.at<Elf32_Phdr>(e->e_phoff, e->e_phnum);
  std::vector<Elf32_Dyn> dynamic;
  for (int i = 0; i < e->e_phnum; ++i) {
    const Elf32_Phdr& p = headers[i];
    // offsetOf depends on these, and PT_DYNAMIC may come before the last PT_LOAD, so addresses are
    // resolved only after this loop.
    if (p.p_type == PT_LOAD) image.loads.push_back(&p);
    if (p.p_type == PT_GNU_STACK) {
      elf.stackMarked = true;
      elf.executableStack = (p.p_flags & PF_X) != 0;
    }
    if (p.p_type == PT_DYNAMIC)
      if (auto* d = image.at<Elf32_Dyn>(p.p_offset, p.p_filesz / sizeof(Elf32_Dyn)))
        for (size_t k = 0; k < p.p_filesz / sizeof(Elf32_Dyn) && d[k].d_tag != DT_NULL; ++k) dynamic.push_back(d[k]);
  }
  if (!elf.stackMarked) elf.executableStack = true;
  if (dynamic.empty()) {
    elf.problem = "has no dynamic segment";
    return elf;
  }
  uint64_t strtab = image.offsetOf(dynamicValue(dynamic, DT_STRTAB));
  // DT_NEEDED occurs once per library, whereas dynamicValue would give just the first.
  for (const Elf32_Dyn& d : dynamic)
    if (d.d_tag == DT_NEEDED) elf.needed.push_back(image.text(strtab + d.d_un.d_val));
  bool textrel = false;
  dynamicValue(dynamic, DT_TEXTREL, &textrel);
  // Either mark is enough; a missing DT_FLAGS reads as 0 and leaves the bit clear.
  elf.textRelocations = textrel || (dynamicValue(dynamic, DT_FLAGS) & DF_TEXTREL) != 0;
  readVersionsNeeded(image, dynamic, strtab, elf);
  readSymbols(image, dynamic, strtab, elf);
  return elf;
}
