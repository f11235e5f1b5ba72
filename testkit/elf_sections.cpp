// Section headers by file offset, bounded by the file; their names by the bound of all names.
#include "elf_sections.h"

#include <elf.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace sim {
namespace {

// The names, in the order of the headers: each lies in the names' table and ends inside it, and
// all of them together stay within the bound. Nothing when any of them does not.
std::optional<std::vector<std::string>> readNames(const unsigned char* bytes, size_t size,
                                                  const std::vector<Elf32_Shdr>& headers, uint16_t namesIndex) {
  if (namesIndex >= headers.size()) return std::nullopt;
  const Elf32_Shdr& table = headers[namesIndex];
  if (table.sh_type != SHT_STRTAB || table.sh_offset > size || table.sh_size > size - table.sh_offset) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(bytes) + table.sh_offset;
  size_t bytesLeft = elf_bounds::kNameBytes;
  std::vector<std::string> names;
  for (const Elf32_Shdr& header : headers) {
    if (header.sh_name >= table.sh_size) return std::nullopt;
    size_t most = std::min<size_t>(table.sh_size - header.sh_name, bytesLeft + 1);
    const void* end = memchr(text + header.sh_name, 0, most);
    if (end == nullptr) return std::nullopt;
    size_t length = static_cast<const char*>(end) - (text + header.sh_name);
    bytesLeft -= length;
    names.emplace_back(text + header.sh_name, length);
  }
  return names;
}

}  // namespace

void readSections(const unsigned char* bytes, size_t size, ElfFile& elf) {
  Elf32_Ehdr e;
  memcpy(&e, bytes, sizeof e);
  if (e.e_shnum == 0) return;
  if (e.e_shentsize != sizeof(Elf32_Shdr) || e.e_shoff > size || uint64_t(e.e_shnum) * sizeof(Elf32_Shdr) > size - e.e_shoff) {
    elf.sectionProblem = "its section headers lie outside the file";
    return;
  }
  std::vector<Elf32_Shdr> headers(e.e_shnum);
  memcpy(headers.data(), bytes + e.e_shoff, headers.size() * sizeof(Elf32_Shdr));
  std::optional<std::vector<std::string>> names = readNames(bytes, size, headers, e.e_shstrndx);
  if (!names) elf.sectionProblem = "its section names cannot be read";
  for (size_t i = 0; i < headers.size(); ++i)
    elf.sections.push_back({names ? (*names)[i] : "", headers[i].sh_type, headers[i].sh_offset, headers[i].sh_size});
}

}  // namespace sim
