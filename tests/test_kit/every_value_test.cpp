// The fixture on one plug-in with a method for every kind of value (tests/plugins/every_value.cpp):
// arrays of each element type, text in another encoding, memory blocks with content, an object of
// another class, and a method of an extension of Graphics, each called with a value of its kind;
// then every method fuzzed.
#include <rbplugin/testkit/plugin_test.h>

namespace {

using sim::Array;
using sim::TypeKind;
using sim::Value;

class EveryValueTest : public sim::PluginFixture {
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/EveryValue.so"; }
};

TEST_F(EveryValueTest, EachKindOfValueReachesItsMethodAndComesBack) {
  struct Case {
    const char* method;
    std::vector<Value> arguments;
    Value result;
  };
  const Case cases[] = {
      {"Total", {Array{TypeKind::Int64, {int64_t(1) << 40, int64_t(-1)}}}, int64_t((int64_t(1) << 40) - 1)},
      {"Sum", {Array{TypeKind::Integer, {int32_t(2), int32_t(-5)}}}, int32_t(-3)},
      {"CountTrue", {Array{TypeKind::Boolean, {true, false, true}}}, int32_t(2)},
      {"Largest", {Array{TypeKind::Single, {1.5f, -2.0f}}}, 1.5f},
      {"Mean", {Array{TypeKind::Double, {1.5, 2.0}}}, 1.75},
      {"TotalLength", {Array{TypeKind::String, {std::string("ab"), sim::nil, std::string("c")}}}, int32_t(3)},
      {"Halves", {Array{TypeKind::Double, {1.0, 3.0}}}, Array{TypeKind::Double, {0.5, 1.5}}},
      // "café" in Windows-1252 is four characters in four bytes, in UTF-16 four in eight.
      {"Characters", {sim::EncodedString{"caf\xE9", kEncodingWindowsLatin1}}, int32_t(4)},
      {"Characters", {sim::EncodedString{std::string("c\0a\0f\0\xE9\0", 8), kEncodingUTF16}}, int32_t(4)},
      {"InUTF16", {std::string("\xCE\xA9")}, sim::EncodedString{"\xA9\x03", kEncodingUTF16}},
      {"Checksum", {sim::MemoryBlock{{0x00, 'a', 'b'}}}, int32_t(0x61 + 0x62)},
      {"Reversed", {sim::MemoryBlock{{'a', 'b', 0xFF}}}, sim::MemoryBlock{{0xFF, 'b', 'a'}}},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.method, c.arguments), c.result) << c.method;
}

TEST_F(EveryValueTest, AGraphicsArgumentAndACallOnGraphicsDrawOnTheirObjects) {
  REALobjectStruct* given = instance("Graphics");
  EXPECT_EQ(call("Frame", {given, 3}), Value(int32_t(4)));
  EXPECT_EQ(host.object(given).drawn.size(), 4u) << "Frame draws the four sides on the Graphics object it is given";
  REALobjectStruct* graphics = instance("Graphics");
  callOn(graphics, "Graphics.Underline", {"Hi", 3, 4});
  EXPECT_EQ(host.object(graphics).drawn, (std::vector<std::string>{"string Hi with 3, 4, 0", "line 3,5 to 5,5"}));
}

// A block's bytes go only where a MemoryBlock goes: given to a Graphics parameter they are refused,
// and nothing is called.
TEST_F(EveryValueTest, ABlockGivenForAnotherClassIsRefused) {
  sim::JudgedCall judged = session.call(*session.find("Frame"), {sim::MemoryBlock{{1, 2}}, 2}, instance("Sketch"));
  EXPECT_FALSE(judged.made);
  EXPECT_EQ(judged.refusal, "argument 1 (g as Graphics): cannot pass a MemoryBlock's bytes as Graphics");
}

TEST_F(EveryValueTest, EveryMethodFuzzesClean) {
  for (const sim::Method& m : session.methods()) EXPECT_EQ(fuzz(m.declaration.name, 200), 200) << m.declaration.name;
}

}  // namespace
