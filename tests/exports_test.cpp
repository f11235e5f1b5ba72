// The built file: what it exports, what it needs, and the data it carries.
#include <algorithm>
#include <set>

#include "tests/elf_image.h"
#include "tests/expected_exports.h"
#include "tests/plugin_fixture.h"

TEST(BuiltPlugin, IsA32BitX86SharedObject) {
  ElfImage image(PLUGIN_PATH);
  EXPECT_TRUE(image.is32BitX86());
}

TEST(BuiltPlugin, ExportsExactlyTheInterface) {
  ElfImage image(PLUGIN_PATH);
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
  ElfImage image(PLUGIN_PATH);
  EXPECT_EQ(image.needed, std::vector<std::string>{"libc.so.6"});
  std::vector<std::string> imports;
  for (auto& s : image.symbols) {
    if (s.defined || s.name.empty()) continue;
    imports.push_back(s.name);
    EXPECT_EQ(s.version, "GLIBC_2.0") << s.name;  // loads with any glibc since 2.0
  }
  EXPECT_FALSE(imports.empty());
  // A loader that predates the GNU hash table finds the symbols through the classic one.
  EXPECT_GE(image.sectionNamed(".hash"), 0);
}

TEST(BuiltPlugin, BindsItsOwnSymbolsToItself) {
  // No relocation names a symbol of its own: nothing of the binding layer is looked up in the
  // host process at load, and nothing the host defines can stand in for it.
  ElfImage image(PLUGIN_PATH);
  std::set<std::string> exported(std::begin(kExpectedExports), std::end(kExpectedExports));
  EXPECT_FALSE(image.relocatedSymbols.empty());
  for (auto& name : image.relocatedSymbols) {
    EXPECT_EQ(exported.count(name), 0u) << name;
  }
}

TEST(BuiltPlugin, ExportsItsDataWithTheirSizes) {
  ElfImage image(PLUGIN_PATH);
  auto find = [&](const std::string& name) {
    return *std::find_if(image.symbols.begin(), image.symbols.end(), [&](auto& s) { return s.name == name; });
  };
  EXPECT_EQ(find("GraphicsClass").size, 100u);
  EXPECT_EQ(find("GraphicsClass").type, STT_OBJECT);
  EXPECT_EQ(find("gResolver").size, 4u);
  EXPECT_EQ(find("rbversion_rbversion").size, 8u);
  EXPECT_EQ(find("REALPluginMain").type, STT_FUNC);
}

TEST(BuiltPlugin, CarriesTheVersionMarkerInReadOnlyData) {
  ElfImage image(PLUGIN_PATH);
  const std::string marker = "$$ Plugin version: 11.2 (2011) $$";
  int rodata = image.sectionNamed(".rodata");
  ASSERT_GE(rodata, 0);
  auto bytes = image.bytesAt(image.section(rodata).sh_offset, image.section(rodata).sh_size);
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()), bytes.end());
}

TEST(BuiltPlugin, RunsNoCodeAtLoad) {
  ElfImage image(PLUGIN_PATH);
  EXPECT_LT(image.sectionNamed(".init_array"), 0);
  EXPECT_LT(image.sectionNamed(".init"), 0);
}

TEST(BuiltPlugin, ImportsOnlyTheCLibrarysOutputFunctions) {
  // Text is measured and copied inside the library: every import is a symbol the loader looks up
  // at each start-up, and a compiler may bring in memcpy, memset or strlen of its own accord.
  ElfImage image(PLUGIN_PATH);
  std::set<std::string> imports;
  for (auto& s : image.symbols)
    if (!s.defined && !s.name.empty()) imports.insert(s.name);
  EXPECT_EQ(imports, (std::set<std::string>{"fflush", "fprintf", "stderr"}));
}
