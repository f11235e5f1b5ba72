// Arrays across the kit: a method on an array of each element type called through the fixture
// (tests/plugins/arrays.cpp), and an array shown in call notation reading back as itself, for
// every array the fuzz run makes.
#include <string.h>

#include <set>

#include <rbplugin/testkit/plugin_test.h>

#include "greedy_shrink.h"
#include "testkit/calls/array_values.h"
#include "testkit/calls/call_notation.h"
#include "testkit/fuzzing/fuzz_values.h"

namespace {

using sim::Array;
using sim::TypeKind;
using sim::Value;
const Value nil = static_cast<REALobjectStruct*>(nullptr);  // a nil object

class ArraysTest : public sim::PluginFixture {
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/Arrays.so"; }
};

TEST_F(ArraysTest, EachElementTypeCrossesTheCallAndAnArrayComesBackAsTheResult) {
  REALobjectStruct* other = instance("Arrays");
  const std::tuple<const char*, Value, Value> cases[] = {
      {"Total", Array{TypeKind::Int64, {int64_t(1), INT64_MAX}}, INT64_MIN},  // 64-bit elements, wrapping
      {"Total", Array{TypeKind::Int64, {int64_t(0x100000000), -1}}, int64_t(0xFFFFFFFF)},
      {"Sum", Array{TypeKind::Integer, {1, 2, 3}}, int32_t(6)},
      {"Sum", Array{TypeKind::Integer, {}}, int32_t(0)},
      {"Sum", sim::nil, int32_t(0)},
      {"CountTrue", Array{TypeKind::Boolean, {true, false, true, true}}, int32_t(3)},
      {"Largest", Array{TypeKind::Single, {1.5f, -2.0f, 3.25f}}, 3.25f},
      {"Mean", Array{TypeKind::Double, {1.5, 2}}, 1.75},  // an integer element serves as a double
      {"TotalLength", Array{TypeKind::String, {"ab", sim::nil, std::string("c\0d", 3)}}, int32_t(5)},
      {"NilCount", Array{TypeKind::Object, {nil, other, nil}}, int32_t(2)},
      {"Halves", Array{TypeKind::Double, {3.0, -1.0}}, Array{TypeKind::Double, {1.5, -0.5}}},
      {"Halves", Array{TypeKind::Double, {}}, Array{TypeKind::Double, {}}},
      {"Halves", sim::nil, sim::nil},
  };
  for (auto& [method, argument, expected] : cases)
    EXPECT_EQ(call(method, {argument}), expected) << method << "(" << sim::showValue(host, argument) << ")";
}

TEST_F(ArraysTest, AnArrayOfAnotherElementTypeOrAValueThatIsNoArrayIsRefused) {
  const std::tuple<const char*, Value, const char*> cases[] = {
      {"Sum", Array{TypeKind::String, {"a"}}, "argument 1 (values() as integer): element 1: cannot pass a string as an integer"},
      {"Mean", Array{TypeKind::Double, {1.5, "2"}}, "argument 1 (values() as double): element 2: cannot pass a string as a double"},
      {"Mean", 1.5, "argument 1 (values() as double): cannot pass a double as an array"},
      {"Sum", Array{TypeKind::Integer, {Array{TypeKind::Integer, {1}}}}, "argument 1 (values() as integer): element 1: an array is no element"},
  };
  for (auto& [method, argument, refusal] : cases) {
    sim::JudgedCall judged = session.call(*session.find(method), {argument}, instance("Arrays"));
    EXPECT_FALSE(judged.made) << method;
    EXPECT_EQ(judged.refusal, refusal) << method;
  }
}

TEST_F(ArraysTest, TheFuzzRunCallsEveryArrayMethodWithoutAFault) {
  for (const sim::Method& m : session.methods()) EXPECT_EQ(fuzz(m.declaration.name, 300), 300) << m.declaration.name;
}

// Equal to the bit: a NaN is its bits, as -0 is.
bool same(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (auto* x = std::get_if<Array>(&a)) {
    const Array& y = std::get<Array>(b);
    if (x->element != y.element || x->elements.size() != y.elements.size()) return false;
    for (size_t i = 0; i < x->elements.size(); ++i)
      if (!same(x->elements[i], y.elements[i])) return false;
    return true;
  }
  if (auto* d = std::get_if<double>(&a)) return memcmp(d, &std::get<double>(b), sizeof *d) == 0;
  if (auto* f = std::get_if<float>(&a)) return memcmp(f, &std::get<float>(b), sizeof *f) == 0;
  return a == b;
}

TEST(ArrayValues, EveryArrayTheFuzzRunMakesIsShownInAFormThatReadsBackAsItself) {
  sim::Host& host = sim::host();
  int arrays = 0;
  for (const char* type : {"int64()", "integer()", "boolean()", "single()", "double()", "string()", "Object()"}) {
    sim::Declaration d{"Method", {{"values", type}}, ""};
    TypeKind element = sim::elementTypeOf(type);
    for (long i = 0; i < 400; ++i) {
      Value value = sim::fuzzArguments(d, 3, i)[0].value;
      std::string text = sim::showValue(host, value), error;
      Value back;
      ASSERT_TRUE(sim::parseValue(text, TypeKind::Array, back, error, nullptr, element)) << type << " " << text << ": " << error;
      EXPECT_TRUE(same(back, value)) << type << ": " << text.substr(0, 200) << " reads back as "
                                     << sim::showValue(host, back).substr(0, 200);
      arrays += std::holds_alternative<Array>(value);
    }
  }
  EXPECT_GT(arrays, 7 * 350) << "nearly all are arrays (nil is the first edge)";
}

// Strings in an array keep their labels both ways: lent, each element is a host string of its
// own encoding, and read back, each is again the string it was.
TEST(ArrayValues, AnArraysStringsCrossWithTheirEncodings) {
  sim::Host& host = sim::host();
  host.reset();
  Array strings{TypeKind::String, {sim::EncodedString{"\xA9\x03", kEncodingUTF16}, sim::EncodedString{"\x81", kEncodingWindowsLatin1},
                                   std::string("\xC3\xA9"), sim::nil}};
  REALarrayStruct* lent = sim::lendArray(host, strings);
  Array read;
  std::string error;
  ASSERT_TRUE(sim::arrayOf(host, lent, TypeKind::String, read, error)) << error;
  EXPECT_EQ(read, strings) << sim::showValue(host, read);
  host.reset();
}

// An array crosses to the plug-in and back unchanged: every array the fuzz run makes of each
// element type, and each made of another element type and converted to it first, is the host's
// array of the declared element type once lent, and reads back as the converted array.
TEST(ArrayValues, EveryArrayLentToTheHostReadsBackAsTheArrayOfItsDeclaredElements) {
  sim::Host& host = sim::host();
  const char* types[] = {"int64()", "integer()", "boolean()", "single()", "double()", "string()", "Object()"};
  int converted = 0;
  for (const char* givenType : types) {
    sim::Declaration d{"Method", {{"values", givenType}}, ""};
    for (long i = 0; i < 100; ++i) {
      Value given = sim::fuzzArguments(d, 3, i)[0].value;
      if (!std::holds_alternative<Array>(given)) continue;
      for (const char* declared : types) {
        TypeKind element = sim::elementTypeOf(declared);
        Value passed;
        std::string error;
        if (!sim::convert(given, TypeKind::Array, passed, error, element)) continue;  // not every kind converts
        converted += declared != givenType;
        const Array& array = std::get<Array>(passed);
        ASSERT_EQ(array.element, element) << givenType << " as " << declared;
        for (size_t e = 0; e < array.elements.size(); ++e) {
          Value one;
          ASSERT_TRUE(sim::convert(std::get<Array>(given).elements[e], element, one, error)) << error;
          ASSERT_TRUE(same(array.elements[e], one)) << givenType << " as " << declared << ", element " << e + 1;
        }
        host.reset();
        REALarrayStruct* lent = sim::lendArray(host, array);
        Array read;
        ASSERT_TRUE(sim::arrayOf(host, lent, element, read, error)) << givenType << " as " << declared << ": " << error;
        Value back = read;
        EXPECT_TRUE(same(back, passed)) << givenType << " as " << declared << ": " << sim::showValue(host, passed).substr(0, 200)
                                        << " reads back as " << sim::showValue(host, back).substr(0, 200);
      }
    }
  }
  host.reset();
  EXPECT_GT(converted, 100) << "arrays of integers, int64s and singles are passed as arrays of other numbers";
}

// The fuzz run passes each kind of array a plug-in may mishandle, for every element type: nil,
// an empty one, a large one (past any fixed buffer of a thousand), and random ones of many lengths.
TEST(ArrayValues, TheFuzzRunPassesNilEmptyLargeAndRandomArraysOfEachElementType) {
  for (const char* type : {"int64()", "integer()", "boolean()", "single()", "double()", "string()", "Object()"}) {
    sim::Declaration d{"Method", {{"values", type}}, ""};
    int nils = 0, empties = 0, large = 0;
    std::set<size_t> lengths;
    for (long i = 0; i < 400; ++i) {
      Value value = sim::fuzzArguments(d, 3, i)[0].value;
      if (!std::holds_alternative<Array>(value)) {
        nils += value == Value(sim::nil);
        continue;
      }
      size_t length = std::get<Array>(value).elements.size();
      empties += length == 0;
      large += length > 1000;
      lengths.insert(length);
    }
    EXPECT_GT(nils, 0) << type;
    EXPECT_GT(empties, 0) << type;
    EXPECT_GT(large, 0) << type;
    EXPECT_GT(lengths.size(), 10u) << type;
  }
}

// A fault that any element brings shrinks, from every non-empty array the fuzz run makes, to one
// element that nothing is simpler than: every element, the first too, is made simpler in turn.
TEST(ArrayValues, AnArrayFaultShrinksToOneSimplestElement) {
  for (const char* type : {"int64()", "integer()", "boolean()", "single()", "double()", "string()", "Object()"}) {
    sim::Declaration d{"Method", {{"values", type}}, ""};
    for (long i = 0; i < 60; ++i) {
      std::vector<sim::Argument> current = sim::fuzzArguments(d, 3, i);
      auto fails = [](const std::vector<sim::Argument>& arguments) {
        const Array* array = std::get_if<Array>(&arguments[0].value);
        return array && !array->elements.empty();
      };
      if (!fails(current)) continue;
      current = shrunkGreedily(d, current, fails);
      const Array& shrunk = std::get<Array>(current[0].value);
      ASSERT_EQ(shrunk.elements.size(), 1u) << type << " call " << i;
      EXPECT_FALSE(sim::simplestOf(shrunk.elements[0])) << type << " call " << i << ": shrunk to "
                                                        << sim::showValue(sim::host(), current[0].value);
    }
  }
}

TEST(ArrayValues, AnArrayIsWrittenInBracketsAndWhatIsNotOneIsRefused) {
  sim::CallText call;
  std::string error;
  ASSERT_TRUE(sim::parseCall("Pack([1.5, 2], \"a, [b\", [], [\"x]\", nil])", call, error)) << error;
  EXPECT_EQ(call.arguments, (std::vector<std::string>{"[1.5, 2]", "\"a, [b\"", "[]", "[\"x]\", nil]"}));
  const std::tuple<const char*, TypeKind, const char*> refused[] = {
      {"[1, ]", TypeKind::Integer, "element 2 of [1, ]: empty"},
      {"[1, 2", TypeKind::Integer, "[1, 2 is not an array (write its elements in brackets: [1, 2], [] or nil)"},
      {"1", TypeKind::Integer, "1 is not an array (write its elements in brackets: [1, 2], [] or nil)"},
      {"[[1]]", TypeKind::Integer, "[[1]] is not an array (write its elements in brackets: [1, 2], [] or nil)"},
      {"[1, 4294967296]", TypeKind::Integer,
       "element 2 of [1, 4294967296]: 4294967296 does not fit an integer (32 bits, -2147483648 to 2147483647)"},
      {"[\"a\"]", TypeKind::Object, "element 1 of [\"a\"]: \"a\" is not an object (only nil can be written)"},
      {"[&hFF]", TypeKind::Color, "an array of a color cannot be written"},
  };
  for (auto& [text, element, why] : refused) {
    Value v;
    EXPECT_FALSE(sim::parseValue(text, TypeKind::Array, v, error, nullptr, element)) << text;
    EXPECT_EQ(error, why) << text;
  }
}

// A fuzz run's host frees what each call was lent: an array goes with the strings its elements
// held, unless the plug-in kept a reference to it.
TEST(ArrayValues, AnArrayLentToACallGoesAfterItWithItsStringsUnlessItIsKept) {
  sim::Host& host = sim::host();
  host.reset();
  long first = host.nextObjectId();
  REALarrayStruct* lent = sim::lendArray(host, Array{TypeKind::String, {"a", sim::nil, "b"}});
  REALarrayStruct* kept = host.handOut(sim::lendArray(host, Array{TypeKind::String, {"c"}}));
  auto elementOf = [&](REALarrayStruct* array, size_t i) {
    void* handle;
    memcpy(&handle, host.elements(array) + 4 * i, 4);
    return handle;
  };
  void* a = elementOf(lent, 0);
  void* c = elementOf(kept, 0);
  host.freeUnheldSince(first);
  EXPECT_EQ(host.find(lent), nullptr);
  EXPECT_EQ(host.find(a), nullptr) << "the string only the lent array held";
  ASSERT_NE(host.find(kept), nullptr);
  EXPECT_NE(host.find(c), nullptr) << "the string the kept array holds";
  host.release(kept);
  EXPECT_EQ(host.ledgerReport(), "");
  host.reset();
}

}  // namespace
