// Memory blocks across the kit: methods that read and make blocks called through the fixture
// (tests/plugins/blocks.cpp), a result read as a plug-in reads a block, and every block the fuzz
// run makes shown in call notation reading back as itself.
#include <set>

#include <rbplugin/testkit/plugin_test.h>

#include "greedy_shrink.h"
#include "testkit/calls/block_values.h"
#include "testkit/calls/call_notation.h"
#include "testkit/fuzzing/fuzz_values.h"

namespace {

using sim::MemoryBlock;
using sim::TypeKind;
using sim::Value;

MemoryBlock block(std::string_view bytes) { return MemoryBlock{{bytes.begin(), bytes.end()}}; }
const Value nilObject = static_cast<REALobjectStruct*>(nullptr);

class BlocksTest : public sim::PluginFixture {
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/Blocks.so"; }
};

TEST_F(BlocksTest, ABlocksBytesReachTheMethodAndABlockComesBackAsItsBytes) {
  using namespace std::string_view_literals;
  const std::tuple<const char*, std::vector<Value>, Value> cases[] = {
      {"Checksum", {block("\x00\x01\xFF"sv)}, int32_t(256)},
      {"Checksum", {block("")}, int32_t(0)},
      {"Checksum", {nilObject}, int32_t(-1)},
      {"Reversed", {block("ab\x00\x80"sv)}, block("\x80\x00" "ba"sv)},
      {"Reversed", {block("")}, block("")},
      {"Reversed", {nilObject}, nilObject},
      {"Filled", {3, 0x1FF}, block("\xFF\xFF\xFF")},
      {"Filled", {-1, 0}, nilObject},
  };
  for (auto& [method, arguments, expected] : cases) {
    EXPECT_EQ(call(method, arguments), expected) << method << "(" << sim::showValue(host, arguments[0]) << ")";
  }
}

TEST_F(BlocksTest, AResultIsReadThroughTheEntriesAPlugInHasAndTheRecordKeepsOnlyThePlugInsCalls) {
  call("Reversed", {block("abc")});
  EXPECT_EQ(host.callCount("memoryBlockGetSize"), 1) << "the plug-in's own, of the block it was given";
  EXPECT_EQ(host.callCount("memoryBlockGetPtr"), 2) << "the plug-in's own, of each block";
  // An empty one the plug-in made without asking anything of it: the kit's size query, the only
  // one it makes of an empty block, is not the plug-in's either.
  EXPECT_EQ(call("Filled", {0, 7}), Value(block("")));
  EXPECT_EQ(host.callCount("memoryBlockGetSize"), 1) << "none made by Filled";
  // A host that cannot give a block's bytes leaves the result a handle: nothing else is read of it.
  host.hide("memoryBlockGetPtr");
  sim::JudgedCall judged = session.call(*session.find("Filled"), {2, 7}, instance("Blocks"));
  ASSERT_TRUE(judged.made) << judged.refusal;
  EXPECT_TRUE(std::holds_alternative<REALobjectStruct*>(judged.result));
}

TEST_F(BlocksTest, ABlocksBytesGoOnlyToAMemoryBlock) {
  sim::JudgedCall judged = session.call(*session.find("Filled"), {block("a"), 1}, instance("Blocks"));
  EXPECT_FALSE(judged.made);
  EXPECT_EQ(judged.refusal, "argument 1 (size as integer): cannot pass a MemoryBlock as an integer");
  std::string error;
  EXPECT_FALSE(sim::blockFits("Picture", block("a"), error));
  EXPECT_EQ(error, "cannot pass a MemoryBlock's bytes as Picture");
  EXPECT_TRUE(sim::blockFits("memoryblock", block("a"), error));
}

TEST_F(BlocksTest, TheFuzzRunCallsEveryBlockMethodWithoutAFault) {
  for (const sim::Method& m : session.methods()) EXPECT_EQ(fuzz(m.declaration.name, 300), 300) << m.declaration.name;
}

TEST(BlockValues, EveryBlockTheFuzzRunMakesIsShownInAFormThatReadsBackAsItself) {
  sim::Host& host = sim::host();
  sim::Declaration d{"Method", {{"block", "MemoryBlock"}}, ""};
  std::set<size_t> sizes;
  std::set<int> oneByte;
  for (long i = 0; i < 600; ++i) {
    Value value = sim::fuzzArguments(d, 5, i)[0].value;
    const MemoryBlock* made = std::get_if<MemoryBlock>(&value);
    if (made == nullptr) continue;  // nil, or a new block
    std::string text = sim::showValue(host, value), error;
    Value back;
    ASSERT_TRUE(sim::parseValue(text, TypeKind::Object, back, error)) << text.substr(0, 200) << ": " << error;
    EXPECT_EQ(back, value) << text.substr(0, 200);
    sizes.insert(made->bytes.size());
    if (made->bytes.size() == 1) oneByte.insert(made->bytes[0]);
  }
  // The edges are among them: no bytes, one, a large block, and each byte's edges alone.
  ASSERT_FALSE(sizes.empty()) << "no block with bytes";
  EXPECT_TRUE(sizes.count(0) && sizes.count(1)) << "blocks of 0 and 1 bytes";
  EXPECT_GE(*sizes.rbegin(), size_t(1) << 16) << "a large block";
  for (int edge : {0x00, 0x01, 0x7F, 0x80, 0xFF}) EXPECT_TRUE(oneByte.count(edge)) << "the byte " << edge;
  EXPECT_GT(sizes.size(), size_t(20)) << "draws of many sizes";
}

TEST(BlockValues, ABlockIsWrittenAsAStringsBytesAndWhatIsNotOneIsRefused) {
  sim::CallText call;
  std::string error;
  ASSERT_TRUE(sim::parseCall("Pack(MemoryBlock(\"a, )\"), MemoryBlock(\"\"))", call, error)) << error;
  EXPECT_EQ(call.arguments, (std::vector<std::string>{"MemoryBlock(\"a, )\")", "MemoryBlock(\"\")"}));
  for (const char* text : {"MemoryBlock(1)", "MemoryBlock(nil)", "MemoryBlock(\"\\q\")", "MemoryBlock(\"a\"", "MemoryBlock()",
                           "MemoryBlock(utf16\"ab\")", "MemoryBlock(windows1252 bytes\"\\x81\")"}) {
    Value v;
    EXPECT_FALSE(sim::parseValue(text, TypeKind::Object, v, error)) << text;
  }
}

TEST(BlockValues, ALongBlockResultIsCutSayingSo) {
  sim::Host& host = sim::host();
  EXPECT_EQ(sim::shownBlock(host, block(std::string_view("a\0", 2))), "MemoryBlock(\"a\\x00\"), 2 bytes");
  EXPECT_EQ(sim::shownBlock(host, block("x"), 1), "MemoryBlock(\"x\"), 1 byte");
  EXPECT_EQ(sim::shownBlock(host, block("abcd"), 2), "a MemoryBlock of 4 bytes, cut to the first 2: \"ab\"");
}

}  // namespace

// The fuzz run passes each kind of block a plug-in may mishandle: nil, a new one the host made,
// an empty one, one of each byte's edges, and a large one, besides random ones of many lengths.
TEST(BlockValues, TheFuzzRunPassesNilNewEmptyEdgeAndLargeBlocks) {
  sim::Declaration d{"Method", {{"block", "MemoryBlock"}}, ""};
  int nils = 0, fresh = 0, empties = 0, large = 0;
  std::set<unsigned> edgeBytes;
  std::set<size_t> lengths;
  for (long i = 0; i < 400; ++i) {
    sim::Argument argument = sim::fuzzArguments(d, 3, i)[0];
    fresh += argument.fresh;
    if (auto* object = std::get_if<REALobjectStruct*>(&argument.value)) nils += *object == nullptr;
    const MemoryBlock* block = std::get_if<MemoryBlock>(&argument.value);
    if (block == nullptr) continue;
    empties += block->bytes.empty();
    large += block->bytes.size() >= 65536;
    if (block->bytes.size() == 1) edgeBytes.insert(block->bytes[0]);
    lengths.insert(block->bytes.size());
  }
  EXPECT_GT(nils, 0);
  EXPECT_GT(fresh, 0);
  EXPECT_GT(empties, 0);
  EXPECT_GT(large, 0);
  for (unsigned edge : {0x00u, 0x01u, 0x7Fu, 0x80u, 0xFFu}) EXPECT_TRUE(edgeBytes.count(edge)) << "a block of the byte " << edge;
  EXPECT_GT(lengths.size(), 10u);
}

// A fault that any block brings shrinks, from every block the fuzz run makes, to the empty one.
TEST(BlockValues, ABlockFaultShrinksToTheEmptyBlock) {
  sim::Declaration d{"Method", {{"block", "MemoryBlock"}}, ""};
  auto fails = [](const std::vector<sim::Argument>& arguments) { return std::holds_alternative<MemoryBlock>(arguments[0].value); };
  for (long i = 0; i < 60; ++i) {
    std::vector<sim::Argument> current = sim::fuzzArguments(d, 3, i);
    if (!fails(current)) continue;
    current = shrunkGreedily(d, current, fails);
    EXPECT_EQ(std::get<MemoryBlock>(current[0].value), MemoryBlock{}) << "call " << i;
  }
}
