// A fuzzed call as a fixture test's statement: each value written as C++ that the fixture's call
// takes as the same value, a class's method on the object the statement before it makes.
#include <gtest/gtest.h>

#include <limits>

#include "testkit/fuzzing/test_code.h"

namespace {

sim::Method method(std::string className, std::vector<std::string> types) {
  sim::Method m;
  m.className = std::move(className);
  m.registeredAlone = m.className.empty();
  m.declaration.name = "Take";
  for (auto& t : types) m.declaration.parameters.push_back({"p", t});
  return m;
}

TEST(TestCode, EachValueIsWrittenAsTheCxxThatMakesIt) {
  struct Case {
    sim::Argument argument;
    std::string type, code;
  };
  const Case cases[] = {
      {{std::string("Ann")}, "string", R"("Ann")"},
      {{std::string("say \"hi\"\\\n")}, "string", R"("say \"hi\"\\\012")"},
      // An octal escape takes no more than three digits: the 7 after it stays a 7.
      {{std::string("\xE9" "7")}, "string", R"("\3517")"},
      {{std::string("a\0b", 3)}, "string", R"(std::string("a\000b", 3))"},
      {{sim::nil}, "string", "sim::nil"},
      {{sim::EncodedString{std::string("\xA9\x03", 2), kEncodingUTF16}}, "string", R"(sim::EncodedString{"\251\003", kEncodingUTF16})"},
      {{sim::EncodedString{"x", 0xFFFF}}, "string", R"(sim::EncodedString{"x", 0xFFFF})"},
      {{int32_t(-6)}, "integer", "-6"},
      {{INT32_MIN}, "integer", "INT32_MIN"},
      {{int64_t(5)}, "int64", "int64_t(5)"},
      {{6.0}, "double", "6.0"},
      {{-0.5}, "double", "-0.5"},
      {{std::numeric_limits<double>::infinity()}, "double", "std::numeric_limits<double>::infinity()"},
      {{1.5f}, "single", "1.5f"},
      {{true}, "boolean", "true"},
      {{sim::Color{0xFF8000}}, "color", "sim::Color{0x00FF8000}"},
      {{static_cast<REALobjectStruct*>(nullptr)}, "Greeter", "static_cast<REALobjectStruct*>(nullptr)"},
      {{sim::Value(), true}, "Greeter", R"(instance("Greeter"))"},
      {{sim::MemoryBlock{{0xFF, 'a', 0}}}, "MemoryBlock", "sim::MemoryBlock{{0xFF, 0x61, 0x00}}"},
      {{sim::MemoryBlock{}}, "MemoryBlock", "sim::MemoryBlock{{}}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sim::testCode(method("", {c.type}), {c.argument}), "call(\"Take\", {" + c.code + "});") << c.code;
  EXPECT_EQ(sim::testCode(method("", {}), {}), "call(\"Take\");");
}

TEST(TestCode, AClassMethodRunsOnTheObjectMadeBeforeIt) {
  EXPECT_EQ(sim::testCodeOfSelf("Greeter"), "REALobjectStruct* greeter = instance(\"Greeter\");");
  EXPECT_EQ(sim::testCode(method("Greeter", {"integer", "integer"}), {{int32_t(1)}, {int32_t(2)}}),
            "callOn(greeter, \"Greeter.Take\", {1, 2});");
}

}  // namespace
