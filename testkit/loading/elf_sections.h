// The section headers of an ELF32 file and their names, read by file offset: the loader never
// reads them, so a file whose sections cannot be read is still mapped, only without them.
#pragma once

#include <stddef.h>

#include "testkit/loading/elf_file.h"

namespace sim {

// Fills elf.sections from a file whose ELF header has been checked, or says in elf.sectionProblem
// why it cannot: with headers outside the file there are none, with unreadable names they are
// kept without names.
void readSections(const unsigned char* bytes, size_t size, ElfFile& elf);

}  // namespace sim
