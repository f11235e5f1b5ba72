// Section headers by file offset, bounded by the file; their names by the bound of all names.
#include "testkit/loading/elf_sections.h"

#include <elf.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim {
namespace {

// The names, in the order of the headers: each lies in the names' table and ends inside it, and
// all of them together stay within the bound. Answers why not, or "".
std::string readNames(const unsigned char* bytes, size_t size, const std::vector<Elf32_Shdr>& headers,
                      uint16_t namesIndex, std::vector<std::string>& names) {
  const std::string unreadable = "its section names cannot be read";
  if (namesIndex >= headers.size()) return unreadable;
  const Elf32_Shdr& table = headers[namesIndex];
  if (table.sh_type != SHT_STRTAB || table.sh_offset > size || table.sh_size > size - table.sh_offset) return unreadable;
  const char* text = reinterpret_cast<const char*>(bytes) + table.sh_offset;
  size_t bytesLeft = elf_bounds::kNameBytes;
  for (const Elf32_Shdr& header : headers) {
    if (header.sh_name >= table.sh_size) return unreadable;
    const char* name = text + header.sh_name;
    size_t most = std::min<size_t>(table.sh_size - header.sh_name, bytesLeft + 1);
    const void* end = memchr(name, 0, most);
    size_t length = end ? static_cast<const char*>(end) - name : most;
    if (length > bytesLeft) 
      return "its section names add up to more bytes than the checker's bound of " +
             std::to_string(elf_bounds::kNameBytes >> 20) + " MiB";
    if (end == nullptr) return unreadable;
    bytesLeft -= length;
    names.emplace_back(name, length);
  }
  return "";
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
  std::vector<std::string> names;
  elf.sectionProblem = readNames(bytes, size, headers, e.e_shstrndx, names);
  if (!elf.sectionProblem.empty()) names.assign(headers.size(), "");
  for (size_t i = 0; i < headers.size(); ++i)
    elf.sections.push_back({names[i], headers[i].sh_type, headers[i].sh_offset, headers[i].sh_size});
}

}  // namespace sim
