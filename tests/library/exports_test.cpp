// The built file: what it exports, what it needs, and the data it carries.
#include <elf.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "testkit/loading/elf_file.h"

#include "tests/library/expected_exports.h"
#include "tests/library/library_fixtures.h"

namespace {

// The built file, read once; its symbols by the names they have in source.
struct BuiltFile : sim::ElfFile {
  BuiltFile() : sim::ElfFile(sim::readElf(PLUGIN_PATH)) {
    for (Symbol& s : symbols) s.name = sim::demangled(s.name);
  }
  const Symbol& symbol(const std::string& name) const {
    auto found = std::find_if(symbols.begin(), symbols.end(), [&](auto& s) { return s.name == name; });
    if (found == symbols.end()) throw std::runtime_error("no symbol " + name);
    return *found;
  }
};

const BuiltFile& builtFile() {
  static const BuiltFile file;
  return file;
}

}  // namespace

TEST(BuiltPlugin, IsA32BitX86SharedObject) {
  const BuiltFile& image = builtFile();
  EXPECT_EQ(image.problem, "");
  // Read whole: the symbols, their versions and relocations, and the sections.
  EXPECT_EQ(image.symbolProblem, "");
  EXPECT_EQ(image.lookupProblem, "");
  EXPECT_EQ(image.sectionProblem, "");
}

TEST(BuiltPlugin, ExportsExactlyTheInterface) {
  const BuiltFile& image = builtFile();
  std::set<std::string> exported;
  for (auto& s : image.symbols)
    if (s.defined) exported.insert(s.name);
  std::set<std::string> expected(std::begin(kExpectedExports), std::end(kExpectedExports));
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(), std::back_inserter(missing));
  std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_THAT(missing, ::testing::IsEmpty());
  EXPECT_THAT(extra, ::testing::IsEmpty());
}

TEST(BuiltPlugin, NeedsNothingButTheCLibraryAtItsOldestVersion) {
  const BuiltFile& image = builtFile();
  EXPECT_EQ(image.needed, std::vector<std::string>{"libc.so.6"});
  std::vector<std::string> imports;
  for (auto& s : image.symbols) {
    if (s.defined || s.name.empty()) continue;
    imports.push_back(s.name);
    EXPECT_EQ(s.version, "GLIBC_2.0") << s.name;  // loads with any glibc since 2.0
  }
  EXPECT_FALSE(imports.empty());
  // A loader that predates the GNU hash table finds the symbols through the classic one.
  EXPECT_NE(image.section(".hash"), nullptr);
}

TEST(BuiltPlugin, BindsItsOwnSymbolsToItself) {
  // No relocation names a symbol of its own: nothing of the binding layer is looked up in the
  // host process at load, and nothing the host defines can stand in for it.
  const BuiltFile& image = builtFile();
  std::set<std::string> exported(std::begin(kExpectedExports), std::end(kExpectedExports));
  std::vector<std::string> relocatedSymbols;
  for (auto& s : image.symbols)
    if (s.relocated) relocatedSymbols.push_back(s.name);
  EXPECT_FALSE(relocatedSymbols.empty());
  for (auto& name : relocatedSymbols) {
    EXPECT_EQ(exported.count(name), 0u) << name;
  }
}

TEST(BuiltPlugin, ExportsItsDataWithTheirSizes) {
  const BuiltFile& image = builtFile();
  EXPECT_EQ(image.symbol("GraphicsClass").size, 100u);
  EXPECT_EQ(image.symbol("GraphicsClass").type, STT_OBJECT);
  EXPECT_EQ(image.symbol("gResolver").size, 4u);
  EXPECT_EQ(image.symbol("rbversion_rbversion").size, 8u);
  EXPECT_EQ(image.symbol("REALPluginMain").type, STT_FUNC);
}

TEST(BuiltPlugin, CarriesTheVersionMarkerInReadOnlyData) {
  const BuiltFile& image = builtFile();
  const std::string marker = "$$ Plugin version: 11.2 (2011) $$";
  const sim::ElfFile::Section* rodata = image.section(".rodata");
  ASSERT_NE(rodata, nullptr);
  EXPECT_NE(image.contents(*rodata).find(marker), std::string_view::npos);
}

TEST(BuiltPlugin, RunsNoCodeAtLoad) {
  const BuiltFile& image = builtFile();
  EXPECT_EQ(image.section(".init_array"), nullptr);
  EXPECT_EQ(image.section(".init"), nullptr);
}

TEST(BuiltPlugin, ImportsOnlyTheCLibrarysOutputFunctions) {
  // Text is measured and copied inside the library: every import is a symbol the loader looks up
  // at each start-up, and a compiler may bring in memcpy, memset or strlen of its own accord.
  const BuiltFile& image = builtFile();
  std::set<std::string> imports;
  for (auto& s : image.symbols)
    if (!s.defined && !s.name.empty()) imports.insert(s.name);
  EXPECT_EQ(imports, (std::set<std::string>{"fflush", "fprintf", "stderr"}));
}
