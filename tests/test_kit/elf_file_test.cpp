// The kit's reader of plug-in files, on what the checker's report does not show: the symbols'
// types, sizes and versions, the relocations, the section headers, and the header check that the
// loader shares. The built files are read as readelf reads them; edited copies stay in bounds.
#include <elf.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/loading/elf_file.h"
#include "testkit/loading/plugin_library.h"

#include "tests/lib/plugin_bytes.h"

namespace {

// TEST_PLUGINS_DIR must be a string literal, since it is joined to the "/" at compile time.
std::string testPlugin(const std::string& name) { return std::string(TEST_PLUGINS_DIR "/") + name; }

// Reads the bytes in memory, so an edited copy need not be saved to a file first.
sim::ElfFile read(const PluginBytes& plugin) { return sim::readElf(plugin.bytes.data(), plugin.bytes.size()); }

// The lines readelf prints for a file, each split at white space.
std::vector<std::vector<std::string>> readelf(const std::string& options, const std::string& path) {
  // -W keeps each entry on one line; a wrapped line would shift the words that the readers below
  // pick by position. The quotes let the path hold spaces.
  FILE* pipe = popen(("readelf -W " + options + " '" + path + "'").c_str(), "r");
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // The pipe is read to its end before pclose waits for the command. A status other than 0 also
  // covers a shell that finds no readelf, so missing output is reported here and not just as lists
  // that differ.
  EXPECT_EQ(pclose(pipe), 0) << options << " " << path;
  std::vector<std::vector<std::string>> lines;
  std::istringstream text(output);
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    // A blank line becomes an empty list of words, so the callers check the size before they look
    // at a word.
    lines.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
  }
  return lines;
}

// A symbol as readelf shows it: "fprintf@GLIBC_2.0" is the name fprintf asking for GLIBC_2.0.
struct Shown {
  // The version is the one an undefined symbol asks for; for a defined symbol it stays empty, as
  // in the kit's reader.
  std::string name, version;
  bool defined;
  unsigned char type;
  uint32_t size;
  // Compares every field, so whole lists of symbols can be compared at once, order included.
  bool operator==(const Shown&) const = default;
};

// Lets a failed comparison print symbols in words. The type is cast to int because an unsigned
// char would be printed as a character.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << s.name << "@" << s.version << (s.defined ? " defined" : " undefined") << " type " << int(s.type)
             << " size " << s.size;
}

std::vector<Shown> symbolsByReadelf(const std::string& path) {
  const std::map<std::string, unsigned char> types = {{"NOTYPE", STT_NOTYPE}, {"OBJECT", STT_OBJECT},
                                                      {"FUNC", STT_FUNC},     {"SECTION", STT_SECTION},
                                                      {"FILE", STT_FILE},     {"TLS", STT_TLS}};
  std::vector<Shown> symbols;
  // "   2: 00000000     0 FUNC    GLOBAL DEFAULT  UND fprintf@GLIBC_2.0 (2)", from symbol 1 on
  for (const auto& w : readelf("--dyn-syms", path)) {
    // Passes over headings and blank lines, and over symbol 0, the null entry, which the kit's
    // list leaves out too. A symbol without a name has just 7 words, so 7 are enough.
    if (w.size() < 7 || w[0].back() != ':' || !isdigit((unsigned char)w[0][0]) || w[0] == "0:") continue;
    std::string name = w.size() > 7 ? w[7] : "", version;
    if (size_t at = name.find('@'); at != std::string::npos) {
      version = name.substr(name.find_first_not_of('@', at));
      name.resize(at);
    }
    bool defined = w[6] != "UND";
    // at() throws on a type missing from the map, so an unforeseen type fails the test instead of
    // passing as another. Base 0 takes a size in decimal or, with 0x before it, in hexadecimal.
    symbols.push_back({name, defined ? "" : version, defined, types.at(w[3]), uint32_t(std::stoul(w[2], nullptr, 0))});
  }
  return symbols;
}

// "00008000  00000107 R_386_JUMP_SLOT        00000000   fflush@GLIBC_2.0"
std::set<std::string> relocatedByReadelf(const std::string& path) {
  // A set, because several relocations may name the same symbol, while the kit keeps one flag for
  // each symbol.
  std::set<std::string> names;
  // The third word is the relocation's type and the fifth its symbol. A relocation without a
  // symbol, such as R_386_RELATIVE, has fewer words and is left out.
  for (const auto& w : readelf("--relocs", path))
    if (w.size() >= 5 && w[2].rfind("R_386_", 0) == 0) names.insert(w[4].substr(0, w[4].find('@')));
  return names;
}

// "  [ 1] .hash             HASH            00000158 000158 000210 04   A  3   0  4"
std::vector<std::string> sectionsByReadelf(const std::string& path) {
  std::vector<std::string> sections;
  for (const auto& w : readelf("--section-headers", path)) {
    // Leaves out the column headings, whose first word is "[Nr]", and every line that does not
    // begin with a bracket.
    if (w.size() < 2 || w[0].front() != '[' || w[0] == "[Nr]") continue;
    bool unnamed = w[0] == "[" ? w[2] == "NULL" : w[1] == "NULL";  // "[ 0]" splits in two
    // An index below 10 is padded with a blank: "[ 1] .hash" splits into "[", "1]" and ".hash", so
    // the name is word 2, while in "[10] .text" it is word 1. Section 0 has no name, so its type
    // NULL stands in that place and is turned into an empty name above.
    size_t name = w[0] == "[" ? 2 : 1;
    sections.push_back(unnamed ? "" : w[name]);
  }
  return sections;
}

TEST(ElfFile, ReadsSymbolsRelocationsAndSectionsAsReadelfDoes) {
  // Greeter asks for one version of the C library; the copy that needs the C++ runtime asks for
  // two libraries' versions, numbered in the other order; one has relocations in its code.
  for (const char* name : {"Greeter.so", "greeter_needs_cxx_runtime.so", "greeter_text_relocations.so"}) {
    SCOPED_TRACE(name);
    std::string path = testPlugin(name);
    sim::ElfFile elf = sim::readElf(path);
    // With a problem here there is nothing sound to compare, so the test stops; the three reasons
    // after it concern separate parts of the file.
    ASSERT_EQ(elf.problem, "");
    EXPECT_EQ(elf.symbolProblem, "");
    EXPECT_EQ(elf.lookupProblem, "");
    EXPECT_EQ(elf.sectionProblem, "");
    std::vector<Shown> symbols;
    std::set<std::string> relocated;
    for (const sim::ElfFile::Symbol& s : elf.symbols) {
      symbols.push_back({s.name, s.version, s.defined, s.type, s.size});
      if (s.relocated) relocated.insert(s.name);
    }
    std::vector<Shown> shown = symbolsByReadelf(path);
    // Two empty lists would be equal, so the comparison counts only once readelf has shown some
    // symbols; the check of the relocated names below serves the same end.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(symbols, shown);
    EXPECT_FALSE(relocated.empty());
    EXPECT_EQ(relocated, relocatedByReadelf(path));
    std::vector<std::string> sections;
    for (const sim::ElfFile::Section& s : elf.sections) sections.push_back(s.name);
    EXPECT_EQ(sections, sectionsByReadelf(path));
    ASSERT_NE(elf.section(".dynstr"), nullptr);
    // A string table begins with a zero byte. The length 1 is given because a view made from "\0"
    // alone would be empty.
    EXPECT_EQ(elf.contents(*elf.section(".dynstr")).substr(0, 1), std::string_view("\0", 1));
  }
}

// The first section of a type, by index.
int sectionOfType(const PluginBytes& p, Elf32_Word type) {
  for (int i = 0; i < p.header().e_shnum; ++i)
    if (p.get<Elf32_Shdr>(p.header().e_shoff + i * sizeof(Elf32_Shdr)).sh_type == type) return i;
  // ASSERT cannot be used in a function that returns a value, so a missing section is recorded as
  // a failure and the caller goes on with section 0.
  ADD_FAILURE() << "no section of type " << type;
  return 0;
}
// The offset in the file of a section's header, for get and put; it takes the headers to be of the
// standard size.
size_t sectionHeaderAt(const PluginBytes& p, int index) { return p.header().e_shoff + index * sizeof(Elf32_Shdr); }

// Edits a copy of the header and writes it back at offset 0, where an ELF header lies.
void setHeader(PluginBytes& p, const std::function<void(Elf32_Ehdr&)>& edit) {
  Elf32_Ehdr header = p.header();
  edit(header);
  p.put(0, header);
}

// An edit that the loader's own reading does not see: the file maps as before, and only what the
// edit spoiled is missing, with its reason.
struct Spoiled {
  const char* what;
  std::function<void(PluginBytes&)> edit;
  // Which of the reader's reasons the edit must set; the test also chooses by it what must have
  // stayed whole.
  std::string sim::ElfFile::*problem;
  const char* reason;
};

// In the edits of the dynamic section, + 4 steps over an entry's tag to its value. The table of 4
// GiB shows how a reason gets its number: 0xfffffff8 bytes, at 8 bytes a relocation, are 536870911
// relocations.
const Spoiled kSpoiled[] = {
    {"section headers past the end of the file",
     [](PluginBytes& p) { setHeader(p, [&](Elf32_Ehdr& h) { h.e_shoff = p.bytes.size() - 4; }); },
     &sim::ElfFile::sectionProblem, "its section headers lie outside the file"},
    {"section headers of another size",
     [](PluginBytes& p) { setHeader(p, [](Elf32_Ehdr& h) { h.e_shentsize = sizeof(Elf32_Shdr) + 4; }); },
     &sim::ElfFile::sectionProblem, "its section headers lie outside the file"},
    {"section names in a section that is not there",
     [](PluginBytes& p) { setHeader(p, [](Elf32_Ehdr& h) { h.e_shstrndx = h.e_shnum; }); },
     &sim::ElfFile::sectionProblem, "its section names cannot be read"},
    {"a section name past the end of the names",
     [](PluginBytes& p) {
       Elf32_Shdr names = p.get<Elf32_Shdr>(sectionHeaderAt(p, p.header().e_shstrndx));
       // Section 1, because section 0 is the null one. The name's offset lies 16 bytes past the
       // end of the names.
       p.put<Elf32_Word>(sectionHeaderAt(p, 1) + offsetof(Elf32_Shdr, sh_name), names.sh_size + 16);
     },
     &sim::ElfFile::sectionProblem, "its section names cannot be read"},
    {"the last section name without its end",
     [](PluginBytes& p) {
       Elf32_Shdr names = p.get<Elf32_Shdr>(sectionHeaderAt(p, p.header().e_shstrndx));
       // The table's last byte is the zero that ends its last name; with 'x' in its place that
       // name runs out of the table.
       p.put<char>(names.sh_offset + names.sh_size - 1, 'x');
     },
     &sim::ElfFile::sectionProblem, "its section names cannot be read"},
    {"the section names' table past the end of the file",
     [](PluginBytes& p) {
       // A size this large would wrap in a 32-bit sum: 0x3000 + 0xfffffff0 gives 0x2ff0, which
       // seems to lie inside the file. The reader must refuse it all the same.
       p.put<Elf32_Word>(sectionHeaderAt(p, p.header().e_shstrndx) + offsetof(Elf32_Shdr, sh_size), 0xfffffff0);
     },
     &sim::ElfFile::sectionProblem, "its section names cannot be read"},
    // 4000 sections, each named by the same 8 KiB text.
    {"section names past their bound",
     [](PluginBytes& p) {
       Bytes text(8192, 'x');
       text.push_back(0);
       // The text is appended first because its offset goes into this header. Name offset 0 makes
       // the section's name the whole text, and as a string table the section can also hold the
       // names for all the others.
       Elf32_Shdr names{0, SHT_STRTAB, 0, 0, Elf32_Off(p.append(text)), Elf32_Word(text.size()), 0, 0, 1, 0};
       Bytes headers(4000 * sizeof names);
       // 4000 names of 8192 bytes make 32768000 bytes, past the bound of 16777216, though the file
       // itself grows by less than 200 KB. The bound is thus on the names read, not on the file's
       // size.
       for (size_t i = 0; i < 4000; ++i) memcpy(headers.data() + i * sizeof names, &names, sizeof names);
       size_t at = p.append(headers);
       setHeader(p, [&](Elf32_Ehdr& h) { h.e_shoff = at, h.e_shnum = 4000, h.e_shstrndx = 0; });
     },
     &sim::ElfFile::sectionProblem, "its section names add up to more bytes than the checker's bound of 16 MiB"},
    {"the symbols' versions outside the load segments",
     [](PluginBytes& p) { p.put<Elf32_Addr>(p.dynamicEntryAt(DT_VERSYM) + 4, 0x7ffff000); },
     &sim::ElfFile::lookupProblem, "its symbols' versions at 0x7ffff000 are not in a load segment"},
    {"relocations outside the load segments",
     [](PluginBytes& p) { p.put<Elf32_Addr>(p.dynamicEntryAt(DT_REL) + 4, 0x7ffff000); },
     &sim::ElfFile::lookupProblem, "its relocations at 0x7ffff000 are not in a load segment"},
    {"a relocation table of 4 GiB",
     [](PluginBytes& p) { p.put<Elf32_Word>(p.dynamicEntryAt(DT_PLTRELSZ) + 4, 0xfffffff8); },
     &sim::ElfFile::lookupProblem, "has 536870911 relocations in a table, more than the checker's bound of 1 MiB"},
    {"a relocation of a symbol past the last",
     [](PluginBytes& p) {
       // The symbol's index takes the upper 24 bits of r_info, so 0xffffff, or 16777215, is the
       // largest a relocation can name. The table's address is used as an offset in the file,
       // which holds while its segment is mapped at its own file offset.
       p.put<Elf32_Word>(p.dynamicValue(DT_JMPREL) + offsetof(Elf32_Rel, r_info), ELF32_R_INFO(0xffffff, R_386_JMP_SLOT));
     },
     &sim::ElfFile::lookupProblem, "a relocation names symbol 16777215, past the last dynamic symbol"},
};

TEST(ElfFile, ReadsAroundWhatAnEditSpoiled) {
  PluginBytes original(testPlugin("Greeter.so"));
  sim::ElfFile whole = read(original);
  // The unedited file must read without a problem and with symbols, or the comparisons below would
  // show nothing.
  ASSERT_EQ(whole.problem, "");
  ASSERT_FALSE(whole.symbols.empty());
  for (const Spoiled& s : kSpoiled) {
    SCOPED_TRACE(s.what);
    // Each edit gets a fresh copy, so that one does not add to another.
    PluginBytes plugin = original;
    s.edit(plugin);
    sim::ElfFile elf = read(plugin);
    EXPECT_EQ(elf.problem, "");
    EXPECT_EQ(elf.*s.problem, s.reason);
    EXPECT_EQ(elf.needed, whole.needed);
    // Asserted, because the loop over the names below uses the same index in both lists.
    ASSERT_EQ(elf.symbols.size(), whole.symbols.size());
    // Spoiled section headers leave the symbols wholly as they were, but no section keeps a name,
    // not even one that could be read. A spoiled lookup table leaves the sections alone and may
    // cost the symbols their versions or relocation marks, so only their names are compared.
    if (s.problem == &sim::ElfFile::sectionProblem) {
      EXPECT_EQ(elf.symbols, whole.symbols);
      for (const sim::ElfFile::Section& section : elf.sections) EXPECT_EQ(section.name, "");
    } else {
      EXPECT_EQ(elf.sections, whole.sections);
      for (size_t i = 0; i < elf.symbols.size(); ++i) EXPECT_EQ(elf.symbols[i].name, whole.symbols[i].name);
    }
  }
}

TEST(ElfFile, ReadsAHiddenVersionAsAnyOther) {
  PluginBytes plugin(testPlugin("Greeter.so"));
  sim::ElfFile whole = read(plugin);
  auto import = std::find_if(whole.symbols.begin(), whole.symbols.end(), [](auto& s) { return s.version == "GLIBC_2.0"; });
  ASSERT_NE(import, whole.symbols.end());
  size_t index = import - whole.symbols.begin();
  // The list leaves out symbol 0 but the version table has an entry for it, hence the + 1: the
  // first symbol listed has its version 2 bytes into the table.
  size_t at = plugin.dynamicValue(DT_VERSYM) + (index + 1) * sizeof(Elf32_Versym);  // symbols count from 1
  // The top bit marks a version as hidden and the other 15 hold its number, so 2 becomes 0x8002. A
  // reader that did not mask the bit would look for a version 32770.
  plugin.put<Elf32_Versym>(at, plugin.get<Elf32_Versym>(at) | 0x8000);
  EXPECT_EQ(read(plugin).symbols[index].version, "GLIBC_2.0");
}

// The loader looks symbols up through the GNU hash table where there is one, else the classic
// one; the section headers it never reads.
TEST(ElfFile, CountsTheSymbolsByTheHashTableTheLoaderUses) {
  PluginBytes plugin(testPlugin("Greeter.so"));
  sim::ElfFile whole = read(plugin);
  // Without section headers the number of symbols must come from a hash table. This edit stays for
  // the rest of the test, and each step below builds on the one before.
  setHeader(plugin, [](Elf32_Ehdr& h) { h.e_shnum = 0; });
  EXPECT_EQ(read(plugin).symbols, whole.symbols);
  // The entries' places are taken now, while their tags are still there to be found; the steps
  // below write over the tags.
  size_t classic = plugin.dynamicEntryAt(DT_HASH), gnu = plugin.dynamicEntryAt(DT_GNU_HASH);
  uint32_t classicTable = plugin.dynamicValue(DT_HASH);
  plugin.put<Elf32_Addr>(classic + 4, 0x7ffff000);  // the loader passes over it, and so must the reader
  EXPECT_EQ(read(plugin).symbols, whole.symbols);
  plugin.put<Elf32_Addr>(classic + 4, classicTable);
  // DT_DEBUG takes the entry out of use and keeps its place. DT_NULL would not do, since it ends
  // the dynamic section and would hide the entries after it.
  plugin.put<Elf32_Sword>(gnu, DT_DEBUG);
  EXPECT_EQ(read(plugin).symbols, whole.symbols);
  // With neither, the loader finds no symbol by its name.
  plugin.put<Elf32_Sword>(classic, DT_DEBUG);
  sim::ElfFile unhashed = read(plugin);
  EXPECT_EQ(unhashed.symbolProblem, "has no hash table (DT_GNU_HASH or DT_HASH), so the loader finds none of its symbols");
  EXPECT_TRUE(unhashed.symbols.empty());
  // A table the loader cannot read (outside the load segments): the symbols cannot be read either,
  // which is not the same as a file that has none.
  for (size_t table : {gnu, classic}) {
    // Both entries are taken out of use first and then one gets its tag back, so the table being
    // tried is the only one in the file.
    plugin.put<Elf32_Sword>(classic, DT_DEBUG);
    plugin.put<Elf32_Sword>(gnu, DT_DEBUG);
    plugin.put<Elf32_Sword>(table, table == gnu ? DT_GNU_HASH : DT_HASH);
    plugin.put<Elf32_Addr>(table + 4, 0x7ffff000);
    sim::ElfFile unreadable = read(plugin);
    EXPECT_EQ(unreadable.symbolProblem, "its dynamic symbols cannot be read") << (table == gnu ? "DT_GNU_HASH" : "DT_HASH");
    EXPECT_TRUE(unreadable.symbols.empty());
  }
}

TEST(ElfFile, GivesNoBytesOfASectionOutsideTheFile) {
  PluginBytes plugin(testPlugin("Greeter.so"));
  int strings = sectionOfType(plugin, SHT_STRTAB);
  size_t at = sectionHeaderAt(plugin, strings);
  Elf32_Shdr section = plugin.get<Elf32_Shdr>(at);
  sim::ElfFile whole = read(plugin);
  EXPECT_EQ(whole.contents(whole.sections[strings]), std::string_view(reinterpret_cast<const char*>(
                                                         plugin.bytes.data()) + section.sh_offset, section.sh_size));
  // The first offset makes the section end one byte past the file. The second would wrap in a
  // 32-bit sum: with a size of 0x100 the end would come out as 0xf0, inside the file.
  for (Elf32_Off offset : {Elf32_Off(plugin.bytes.size() - section.sh_size + 1), Elf32_Off(0xfffffff0)}) {
    plugin.put<Elf32_Off>(at + offsetof(Elf32_Shdr, sh_offset), offset);
    sim::ElfFile elf = read(plugin);
    EXPECT_EQ(elf.contents(elf.sections[strings]), "") << offset;
  }
}

// The header check, which the loader and the checker share: each edit gives the checker's reason,
// and the loader's one line.
TEST(ElfFile, TellsASharedObjectForI386ByItsHeader) {
  // The ending that every reason shares; the cases put what is wrong with the header before it.
  const char* plugin = "; a plug-in is an ELF32 i386 shared object";
  struct Case {
    const char* what;
    std::function<void(PluginBytes&)> edit;
    std::string reason;
  };
  const Case cases[] = {
      {"a whole header", [](PluginBytes&) {}, ""},
      {"a header cut short", [](PluginBytes& p) { p.bytes.resize(sizeof(Elf32_Ehdr) - 1); },
       std::string("not an ELF file") + plugin},
      {"another magic number", [](PluginBytes& p) { p.bytes[EI_MAG3] = 'f'; }, std::string("not an ELF file") + plugin},
      {"64 bits", [](PluginBytes& p) { p.bytes[EI_CLASS] = ELFCLASS64; },
       std::string("not a 32-bit ELF file (ELFCLASS32)") + plugin},
      {"big-endian", [](PluginBytes& p) { p.bytes[EI_DATA] = ELFDATA2MSB; }, std::string("not little-endian") + plugin},
      {"x86-64", [](PluginBytes& p) { setHeader(p, [](Elf32_Ehdr& h) { h.e_machine = EM_X86_64; }); },
       std::string("not for i386 (machine 62)") + plugin},
      {"an executable", [](PluginBytes& p) { setHeader(p, [](Elf32_Ehdr& h) { h.e_type = ET_EXEC; }); },
       std::string("not a shared object (ELF type 2)") + plugin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PluginBytes bytes(testPlugin("Greeter.so"));
    c.edit(bytes);
    // The check alone and the whole reader must give the same words. A header one byte short
    // counts as no ELF file, even though its magic number is intact.
    EXPECT_EQ(sim::notASharedObject(bytes.bytes.data(), bytes.bytes.size()), c.reason);
    EXPECT_EQ(read(bytes).problem, c.reason);
    std::string path = bytes.save("header");
    // The loader's line is the same whatever is wrong with the header; the exact reason is left to
    // the checker.
    EXPECT_EQ(sim::notAPlugin(path), c.reason.empty() ? "" : path + ": not a 32-bit x86 plug-in (an ELF32 i386 shared object)");
    if (!c.reason.empty()) {
      sim::PluginLibrary library;
      EXPECT_FALSE(library.load(path));
      EXPECT_EQ(library.error(), sim::notAPlugin(path));
    }
    // Removed only after load and notAPlugin have read it. The checks in this loop are EXPECTs, so
    // a failing one does not skip the removal.
    unlink(path.c_str());
  }
}

}  // namespace

// Which symbols of value 0 the loader's lookup takes: an absolute one and a thread-local one (at
// the start of the TLS block), not one that is merely undefined by its value.
TEST(ElfFile, ASymbolOfValueZeroIsTheLookupsOnlyWhenAbsoluteOrThreadLocal) {
  PluginBytes plugin(testPlugin("Greeter.so"));
  Elf32_Shdr symbols = plugin.get<Elf32_Shdr>(sectionHeaderAt(plugin, sectionOfType(plugin, SHT_DYNSYM)));
  // A symbol table's sh_link is the index of the string table that holds its names.
  Elf32_Shdr names = plugin.get<Elf32_Shdr>(sectionHeaderAt(plugin, int(symbols.sh_link)));
  // 0 stands for not found: the ELF header lies there, so no symbol can.
  size_t entry = 0;
  for (size_t at = symbols.sh_offset; at < symbols.sh_offset + symbols.sh_size; at += sizeof(Elf32_Sym))
    if (std::string(reinterpret_cast<const char*>(plugin.bytes.data()) + names.sh_offset + plugin.get<Elf32_Sym>(at).st_name) ==
        "REALPluginMain")
      entry = at;
  ASSERT_NE(entry, 0u);
  const Elf32_Sym original = plugin.get<Elf32_Sym>(entry);
  // Returns a copy, since the file passed in is a temporary that is gone after the call's full
  // expression. Without the symbol it records a failure and returns an empty one, so the cases
  // still run.
  auto entryPoint = [&](const sim::ElfFile& elf) {
    for (const sim::ElfFile::Symbol& s : elf.symbols)
      if (s.name == "REALPluginMain") return s;
    ADD_FAILURE() << "no REALPluginMain";
    return sim::ElfFile::Symbol{};
  };
  const struct {
    const char* what;
    Elf32_Section section;
    unsigned char type;
    bool global;
  } cases[] = {
      {"absolute", SHN_ABS, STT_FUNC, true},
      {"thread-local", original.st_shndx, STT_TLS, true},
      {"a function", original.st_shndx, STT_FUNC, false},
  };
  for (auto& c : cases) {
    Elf32_Sym changed = original;
    changed.st_value = 0;
    changed.st_shndx = c.section;
    // Only the type changes, in the low 4 bits; the binding in the high 4 is kept. A global symbol
    // (1) made thread-local (6) gets 0x16.
    changed.st_info = ELF32_ST_INFO(ELF32_ST_BIND(original.st_info), c.type);
    plugin.put(entry, changed);
    EXPECT_EQ(entryPoint(read(plugin)).global, c.global) << c.what << " of value 0";
  }
  // Of its value, by its type: the lookup takes data, code and thread-local ones, and passes over
  // a section's, a file's and the reserved types.
  const std::pair<unsigned char, bool> types[] = {{STT_NOTYPE, true}, {STT_OBJECT, true}, {STT_FUNC, true},
                                                 {STT_COMMON, true}, {STT_GNU_IFUNC, true}, {STT_SECTION, false},
                                                 {STT_FILE, false}, {8, false}, {9, false}, {13, false}};
  for (auto [type, global] : types) {
    // Starts from the original again, so the value and section are the file's own and the type
    // alone decides.
    Elf32_Sym changed = original;
    changed.st_info = ELF32_ST_INFO(ELF32_ST_BIND(original.st_info), type);
    plugin.put(entry, changed);
    EXPECT_EQ(entryPoint(read(plugin)).global, global) << "of type " << int(type);
  }
}

// A symbol's name the loader cannot reach spoils every symbol, those read before it too.
TEST(ElfFile, ANameOutsideTheSegmentsLeavesNoSymbols) {
  PluginBytes plugin(testPlugin("Greeter.so"));
  Elf32_Shdr symbols = plugin.get<Elf32_Shdr>(sectionHeaderAt(plugin, sectionOfType(plugin, SHT_DYNSYM)));
  size_t last = symbols.sh_offset + symbols.sh_size - sizeof(Elf32_Sym);
  // There must be symbols before the last one, or the test could not show that those already read
  // are dropped.
  ASSERT_GT(read(plugin).symbols.size(), 2u);
  Elf32_Sym spoiled = plugin.get<Elf32_Sym>(last);
  spoiled.st_name = 0x7ffffff0;
  plugin.put(last, spoiled);
  sim::ElfFile elf = read(plugin);
  // Only the beginning is compared: a reason for the one name follows the colon, and its wording
  // is left open here.
  EXPECT_EQ(elf.symbolProblem.rfind("its dynamic symbols cannot be read: ", 0), 0u) << elf.symbolProblem;
  EXPECT_TRUE(elf.symbols.empty()) << elf.symbols.size() << " symbols kept";
}
