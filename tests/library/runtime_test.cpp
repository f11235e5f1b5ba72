// Variants, strings, classes, exceptions, host methods, run mode and services.
#include <string.h>

#include <functional>

#include "tests/library/pass_through_rows.h"

namespace {


int marker;
const uint32_t kMarker = uint32_t(uintptr_t(&marker));
const char* const kName = "Name";
const uint32_t kNameWord = uint32_t(uintptr_t(kName));
auto* const kObject = reinterpret_cast<REALobjectStruct*>(&marker);
auto* const kString = reinterpret_cast<REALstringStruct*>(&marker);

// Every pass-through row, called with distinct arguments.
const std::vector<PassThroughRow> kPassThroughRows = {
    {"REALBuildString", [] { return word(originalREALBuildString(kName, -3)); }, {kNameWord, 0xFFFFFFFD}},
    {"REALConvertString", [] { return word(REALConvertString(kString, 0xFFFFFFFF)); }, {kMarker, 0xFFFFFFFF}},
    {"REALSetStringEncoding", [] { REALSetStringEncoding(kString, 0x500); return 0u; }, {kMarker, 0x500}},
    {"REALGetFontEncoding", [] { return uint32_t(REALGetFontEncoding(kName)); }, {kNameWord}},
    {"StringToVariant", [] { return word(REALNewVariantString(kString)); }, {kMarker}},
    {"Int32ToVariant", [] { return word(REALNewVariantInteger(-2)); }, {0xFFFFFFFE}},
    {"UInt32ToVariant", [] { return word(REALNewVariantUInt32(0x80000000ul)); }, {0x80000000}},
    {"Int64ToVariant", [] { return word(REALNewVariantInt64(-2)); }, {0xFFFFFFFFFFFFFFFEull}},
    {"UInt64ToVariant", [] { return word(REALNewVariantUInt64(0x123456789ABCDEF0ull)); }, {0x123456789ABCDEF0ull}},
    {"SingleToVariant", [] { return word(REALNewVariantSingle(1.5f)); }, {0x3FC00000}},
    {"DoubleToVariant", [] { return word(REALNewVariantDouble(-2.0)); }, {0xC000000000000000ull}},
    {"BooleanToVariant", [] { return word(REALNewVariantBoolean(255)); }, {255}},
    {"ColorToVariant", [] { return word(REALNewVariantColor(0x00FF8000)); }, {0x00FF8000}},
    {"pluginObjectType", [] { return word(REALGetClassRef(kName)); }, {kNameWord}},
    {"CreateInstance", [] { return word(REALnewInstance(reinterpret_cast<REALclassRefStruct*>(&marker))); }, {kMarker}},
    {"PluginNewInstance", [] { return word(REALnewInstance(kName)); }, {kNameWord}},
    {"RuntimeRaiseException", [] { REALRaiseException(nullptr); return 0u; }, {0}},
    {"REALLoadGlobalMethod", [] { return word(REALLoadFrameworkMethod(kName)); }, {0, kNameWord}},
    {"REALLoadObjectMethod", [] { return word(REALLoadObjectMethod(kObject, kName)); }, {kMarker, kNameWord}},
    {"REALYieldToRB", [] { REALYieldToRB(); return 0u; }, {}},
    {"RuntimeMsgBox", [] { REALMessageBox(nullptr); return 0u; }, {0}},
    {"REALpathFromFolderItem", [] { return word(REALpathFromFolderItem(reinterpret_cast<REALfolderItemStruct*>(&marker))); }, {kMarker}},
};

}  // namespace

class RuntimeEntriesTest : public StartedLibraryTest {};

TEST_F(RuntimeEntriesTest, RuntimeRowsPassTheirArgumentsAndResultsThroughUnchanged) {
  expectRowsPassThrough(host, kPassThroughRows);
  // The raise row passes nil, which the host takes for a fault of the plug-in: twice, expected.
  EXPECT_EQ(host.takeFaults(), std::vector<std::string>(2, "RuntimeRaiseException was given nil, not an exception object"));
}

// Each starts the library itself, on a host without the entries it tests.
class RuntimeWithoutEntriesTest : public UnstartedLibraryTest {};

TEST_F(RuntimeWithoutEntriesTest, RuntimeRowsGiveNullAndDoNothingWithoutTheirEntries) {
  host.hideAll();
  start();
  expectRowsUnresolved(host, kPassThroughRows);
  EXPECT_EQ(REALinRuntime(), 0u);
  EXPECT_EQ(REALInDebugMode(), 0u);
  EXPECT_TRUE(host.calls().empty());
}

TEST_F(RuntimeEntriesTest, NewInstanceWithANullClassReferenceResolvesButCallsNothing) {
  EXPECT_EQ(REALnewInstance(static_cast<REALclassRefStruct*>(nullptr)), nullptr);
  EXPECT_EQ(host.lookups("CreateInstance"), 1);
  EXPECT_EQ(host.callCount("CreateInstance"), 0);

  REALclassRefStruct* ref = REALGetClassRef("Dictionary");
  REALobjectStruct* instance = REALnewInstance(ref);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(host.object(instance).kind, "Dictionary");
  EXPECT_EQ(host.lookups("CreateInstance"), 1);  // the first call had cached it
  REALUnlockObject(instance);
}

TEST_F(RuntimeEntriesTest, NewInstanceWithANullClassReferenceAsksAgainWhileTheHostLacksTheEntry) {
  host.hide("CreateInstance");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(REALnewInstance(static_cast<REALclassRefStruct*>(nullptr)), nullptr);
  EXPECT_EQ(host.lookups("CreateInstance"), 3);
}

TEST_F(RuntimeEntriesTest, BooleansAndSinglesCrossAsTheirExactBits) {
  // Called with junk above the byte, as a caller may leave it in the argument's stack slot.
  using RawWordCall = REALobjectStruct* (*)(uint32_t);
  auto booleanVariant = reinterpret_cast<RawWordCall>(&REALNewVariantBoolean);
  auto singleVariant = reinterpret_cast<RawWordCall>(&REALNewVariantSingle);
  using RawDoubleCall = REALobjectStruct* (*)(uint64_t);
  auto doubleVariant = reinterpret_cast<RawDoubleCall>(&REALNewVariantDouble);
  for (uint32_t raw : {0xABCDEF01u, 0x000000FFu, 0x12345600u}) REALUnlockObject(booleanVariant(raw));
  REALUnlockObject(singleVariant(0x7F800001u));  // a signalling NaN
  REALUnlockObject(doubleVariant(0x7FF0000000000001ull));
  auto calls = host.calls();
  std::vector<uint64_t> seen;
  for (auto& c : calls)
    if (c.name != "REALUnlockObject") seen.push_back(c.args.at(0));
  EXPECT_EQ(seen, (std::vector<uint64_t>{0x01, 0xFF, 0x00, 0x7F800001u, 0x7FF0000000000001ull}));
}

TEST_F(RuntimeEntriesTest, RunModeQueriesKeepOnlyTheLowByte) {
  struct Case { uint32_t raw, expected; };
  for (Case c : {Case{256, 0}, Case{0x101, 1}, Case{0xFFFFFF02, 2}, Case{1, 1}}) {
    host.setResult("REALinRuntime", c.raw);
    host.setResult("REALInDebugMode", c.raw);
    EXPECT_EQ(REALinRuntime(), c.expected) << c.raw;
    EXPECT_EQ(REALInDebugMode(), c.expected) << c.raw;
  }
}

TEST_F(RuntimeEntriesTest, WithoutTheirEntriesNothingIsRaisedOrRelabelled) {
  host.hide("RuntimeRaiseException");
  host.hide("REALSetStringEncoding");
  REALobjectStruct* exception = host.newObject("RuntimeException");
  REALstringStruct* string = host.newString("text", kEncodingUTF8);
  REALRaiseException(exception);
  REALSetStringEncoding(string, kEncodingASCII);
  EXPECT_TRUE(host.raised.empty());
  EXPECT_EQ(reinterpret_cast<sim::HostString*>(string)->encoding, kEncodingUTF8);
}
