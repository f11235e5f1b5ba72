// The arguments of fuzzed calls: edge values first, the same draws for the same seed, and a call
// text that reads back to the same bits.
#include <gtest/gtest.h>
#include <float.h>
#include <string.h>

#include <limits>

#include "greedy_shrink.h"
#include "testkit/fuzzing/fuzz_encodings.h"
#include "testkit/fuzzing/fuzz_values.h"
#include <rbplugin/testkit/fuzz.h>
#include <rbplugin/testkit/host.h>
#include "testkit/calls/call_notation.h"

namespace {

using sim::Argument;
using sim::Value;

sim::Declaration declared(std::vector<std::string> types) {
  sim::Declaration d{"Method", {}, "integer"};
  for (size_t i = 0; i < types.size(); ++i) d.parameters.push_back({"p" + std::to_string(i), types[i]});
  return d;
}

TEST(FuzzValues, EachParameterGetsEachEdgeValueInTurnFirst) {
  sim::Declaration d = declared({"string", "integer"});
  const auto& strings = sim::edgeValues("string");
  const auto& integers = sim::edgeValues("integer");
  ASSERT_EQ(strings.front().value, Value(sim::nil));
  for (size_t i = 0; i < strings.size(); ++i) EXPECT_EQ(sim::fuzzArguments(d, 1, long(i))[0], strings[i]) << i;
  for (size_t i = 0; i < integers.size(); ++i)
    EXPECT_EQ(sim::fuzzArguments(d, 1, long(strings.size() + i))[1], integers[i]) << i;
  EXPECT_EQ(integers[3].value, Value(INT32_MIN));
}

TEST(FuzzValues, TheSameSeedDrawsTheSameAndAnotherSeedOthers) {
  sim::Declaration d = declared({"string", "double", "int64", "color"});
  sim::Host& host = sim::host();
  auto drawn = [&](uint64_t seed, long i) { return sim::callText(host, d, sim::fuzzArguments(d, seed, i)); };
  int differ = 0;
  for (long i = 40; i < 140; ++i) {
    EXPECT_EQ(drawn(7, i), drawn(7, i)) << i;
    differ += drawn(7, i) != drawn(8, i);
  }
  EXPECT_GT(differ, 90);
}

// What the call text says is what the call had: every drawn argument reads back to its bits.
TEST(FuzzValues, TheCallTextReadsBackToTheSameBits) {
  sim::Declaration d = declared({"string", "integer", "double", "single", "boolean", "int64", "color"});
  sim::Host& host = sim::host();
  for (long i = 0; i < 3000; ++i) {
    std::vector<Argument> arguments = sim::fuzzArguments(d, 3, i);
    std::string text = sim::callText(host, d, arguments);
    for (size_t p = 0; p < arguments.size(); ++p) {
      std::string shown = sim::showValue(host, arguments[p].value), error;
      Value back;
      ASSERT_TRUE(sim::parseValue(shown, sim::typeNamed(d.parameters[p].type), back, error)) << shown << ": " << error;
      ASSERT_EQ(back.index(), arguments[p].value.index()) << shown;
      if (auto* x = std::get_if<double>(&back)) EXPECT_EQ(memcmp(x, &std::get<double>(arguments[p].value), 8), 0) << shown;
      else if (auto* f = std::get_if<float>(&back)) EXPECT_EQ(memcmp(f, &std::get<float>(arguments[p].value), 4), 0) << shown;
      else EXPECT_EQ(back, arguments[p].value) << shown;
      EXPECT_NE(text.find(shown), std::string::npos);
    }
  }
}

TEST(FuzzValues, SimplerArgumentsAreShorterOrNearerZero) {
  sim::Declaration d = declared({"string", "integer"});
  auto candidates = sim::simplerArguments(d, {{std::string("abcd")}, {int32_t(-9)}});
  ASSERT_FALSE(candidates.empty());
  for (auto& c : candidates) {
    bool shorter = std::get<std::string>(c[0].value).size() < 4 || std::get<std::string>(c[0].value) != "abcd";
    bool nearer = std::abs(std::get<int32_t>(c[1].value)) < 9;
    EXPECT_TRUE(shorter != nearer) << "one argument simpler at a time";
  }
  EXPECT_TRUE(sim::simplerArguments(d, {{sim::nil}, {int32_t(0)}}).empty());
}

// A fault that needs some of a text, wherever it stands in it (here: four words, more than 20
// bytes in all), shrinks to little more than what it needs, as the fuzzer's loop shrinks it.
TEST(FuzzValues, ShrinkingKeepsOnlyWhatTheFaultNeeds) {
  auto fails = [](const std::string& text) {
    int words = 0;
    for (size_t i = 0; i < text.size(); ++i) words += text[i] != ' ' && (i == 0 || text[i - 1] == ' ');
    return words == 4 && text.size() > 20;
  };
  std::string text;
  for (int i = 0; i < 700; ++i) text += char('!' + (i * 37) % 90);  // no spaces
  text.replace(100, 1, " ").replace(300, 1, " ").replace(650, 1, " ");
  ASSERT_TRUE(fails(text));
  sim::Declaration d = declared({"string"});
  std::vector<Argument> current = {{text}};
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (auto& candidate : sim::simplerArguments(d, current))
      if (fails(std::get<std::string>(candidate[0].value))) {
        current = candidate;
        smaller = true;
        break;
      }
  }
  EXPECT_LE(std::get<std::string>(current[0].value).size(), 24u) << std::get<std::string>(current[0].value);
}

// A failing value bisected as the fuzzer's shrinking does, from the simplest of its kind: the
// value it ends at, and how many tries that took.
template <typename Fails>
std::pair<Value, int> bisected(Value failing, Fails fails) {
  int tries = 0;
  std::optional<Value> passing = sim::simplestOf(failing);
  for (std::optional<Value> next = passing; next; next = sim::between(*passing, failing)) {
    ++tries;
    if (fails(*next)) failing = *next;
    else passing = next;
  }
  return {failing, tries};
}

// A text in another encoding shrinks in it, whole units at a time: a fault that needs a UTF-16
// text holding one character past the basic plane (a surrogate pair) keeps exactly that pair.
TEST(FuzzValues, AnEncodedTextShrinksInItsEncodingByWholeUnits) {
  const std::string pair("\x3D\xD8\x00\xDE", 4);  // U+1F600
  auto fails = [&](const Value& v) {
    auto* e = std::get_if<sim::EncodedString>(&v);
    return e && e->encoding == kEncodingUTF16 && e->bytes.find(pair) != std::string::npos;
  };
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string{char('a' + i % 26), '\0'};
  text.insert(2 * 123, pair);
  sim::Declaration d = declared({"string"});
  std::vector<Argument> current = {{sim::EncodedString{text, kEncodingUTF16}}};
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (auto& candidate : sim::simplerArguments(d, current)) {
      if (auto* e = std::get_if<sim::EncodedString>(&candidate[0].value)) {
        EXPECT_EQ(e->bytes.size() % 2, 0u) << "whole units";
      }
      if (fails(candidate[0].value)) {
        current = candidate;
        smaller = true;
        break;
      }
    }
  }
  EXPECT_EQ(current[0].value, Value(sim::EncodedString{pair, kEncodingUTF16}));
  // Bisected, a UTF-32 text ends at the shortest that fails, its label kept.
  // Bisected, a UTF-16 or UTF-32 text ends at the shortest that fails, in whole units, its label kept.
  for (uint32_t encoding : {kEncodingUTF16, kEncodingUTF32}) {
    size_t unit = encoding == kEncodingUTF16 ? 2 : 4;
    for (size_t n : {0, 1, 5, 37, 150}) {
      auto longer = [&](const Value& v) { return std::get<sim::EncodedString>(v).bytes.size() > unit * n; };
      auto [shortest, tries] = bisected(Value(sim::EncodedString{std::string(unit * 200, 'x'), encoding}), longer);
      EXPECT_EQ(shortest, Value(sim::EncodedString{std::string(unit * (n + 1), 'x'), encoding})) << unit << "-byte units, " << n;
      EXPECT_LE(tries, 10) << unit << "-byte units, " << n;
    }
  }
}

// Whatever a fault needs of a string, "" in UTF-8 is tried first: a call that fails with any
// string shrinks to it, whatever encoding the string was found in.
TEST(FuzzValues, AnEncodedTextThatAnyStringFailsWithShrinksToThePlainEmptyString) {
  sim::Declaration d{"Method", {{"text", "string"}}, ""};
  auto fails = [](const std::vector<sim::Argument>& a) { return !std::holds_alternative<sim::Nil>(a[0].value); };
  for (const sim::Argument& edge : sim::encodedEdges()) {
    std::vector<sim::Argument> current = {edge};
    current = shrunkGreedily(d, current, fails);
    EXPECT_EQ(current[0].value, Value(std::string())) << sim::showValue(sim::host(), edge.value);
  }
}

// The megabyte string stays the last of a string's edges: random draws that take an edge leave it out.
TEST(FuzzValues, TheMegabyteIsTheLastEdgeOfAString) {
  const std::vector<sim::Argument>& edges = sim::edgeValues("string");
  ASSERT_FALSE(edges.empty());
  const std::string* last = std::get_if<std::string>(&edges.back().value);
  ASSERT_NE(last, nullptr);
  EXPECT_GE(last->size(), size_t(1) << 20);
}

// A fault past a threshold ends at the value nearest 0 that fails, from the farthest edge value,
// in few tries; a text within twice the shortest length that fails (exactly it, when short).
TEST(FuzzValues, BisectionEndsAtTheThresholdInFewTries) {
  for (int64_t n : {int64_t(0), int64_t(1), int64_t(7), int64_t(1000), int64_t(65535), int64_t(123456789)}) {
    SCOPED_TRACE("threshold " + std::to_string(n));
    auto [below, tries] = bisected(Value(INT32_MIN), [&](const Value& v) { return std::get<int32_t>(v) < -n; });
    EXPECT_EQ(below, Value(int32_t(-n - 1)));
    EXPECT_LE(tries, 33);
    auto [above, longTries] = bisected(Value(INT64_MAX), [&](const Value& v) { return std::get<int64_t>(v) > n; });
    EXPECT_EQ(above, Value(int64_t(n + 1)));
    EXPECT_LE(longTries, 65);
    // A threshold on either side of 0: a huge double of either sign bisects on its own side.
    for (double edge : {DBL_MAX, std::numeric_limits<double>::infinity(), -DBL_MAX, -std::numeric_limits<double>::infinity()}) {
      double side = edge > 0 ? 1 : -1;
      auto [d, doubleTries] = bisected(Value(edge), [&](const Value& v) { return side * std::get<double>(v) > double(n); });
      EXPECT_EQ(d, Value(side * double(n + 1))) << edge;
      EXPECT_LE(doubleTries, 70) << edge;
    }
    auto [single, singleTries] = bisected(Value(FLT_MAX), [&](const Value& v) { return std::get<float>(v) > float(n); });
    EXPECT_GT(std::get<float>(single), float(n));
    EXPECT_LE(std::get<float>(single), 2 * float(n + 1));
    EXPECT_LE(singleTries, 70);
    auto [color, colorTries] = bisected(Value(sim::Color{0xFFFFFFFF}), [&](const Value& v) { return std::get<sim::Color>(v).rgb > n; });
    EXPECT_EQ(color, Value(sim::Color{uint32_t(n + 1)}));
    EXPECT_LE(colorTries, 33);
    if (n > 1 << 20) continue;
    auto [text, textTries] = bisected(Value(std::string(1 << 20, 'x')), [&](const Value& v) { return std::get<std::string>(v).size() > size_t(n); });
    size_t length = std::get<std::string>(text).size();
    EXPECT_GT(length, size_t(n));
    EXPECT_LT(length, size_t(2 * (n + 1)));
    if (n <= 1024) {
      EXPECT_EQ(length, size_t(n + 1));
    }
    EXPECT_LE(textTries, 21);
    // A block's length bisects as a text's does.
    auto [block, blockTries] = bisected(Value(sim::MemoryBlock{std::vector<unsigned char>(1 << 16, 'x')}),
                                        [&](const Value& v) { return std::get<sim::MemoryBlock>(v).bytes.size() > size_t(n); });
    size_t blockLength = std::get<sim::MemoryBlock>(block).bytes.size();
    if (n < 1 << 16) {
      EXPECT_GT(blockLength, size_t(n));
      EXPECT_LT(blockLength, size_t(2 * (n + 1)));
    }
    if (n <= 1024) {
      EXPECT_EQ(blockLength, size_t(n + 1));
    }
    EXPECT_LE(blockTries, 17);
  }
  // Nothing to bisect: the simplest value already, and the kinds that have no halfway.
  for (Value v : {Value(int32_t(0)), Value(std::string()), Value(sim::nil), Value(true), Value(0.0)})
    EXPECT_FALSE(sim::simplestOf(v)) << v.index();
  EXPECT_FALSE(sim::between(Value(0.0), Value(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace

namespace {

// Two faults are the same fault when they differ only in what varies from run to run.
TEST(FuzzValues, AFaultsShapeLeavesOutTextsNumbersAddressesAndTheFramesBelowTheInnermost) {
  const std::string crash = "the plug-in crashed in Count: SIGSEGV (Segmentation fault), a write to 0xff4e6ffc, "
                            "past the end of the stack: a stack overflow, at count.cpp:19 in deep(int)";
  EXPECT_EQ(sim::faultShape(crash), sim::faultShape("the plug-in crashed in Count: SIGSEGV (Segmentation fault), "
                                                    "a write to 0xab12, past the end of the stack: a stack overflow, "
                                                    "at count.cpp:21 in deep(int), from count.cpp:30 in Count()"));
  EXPECT_EQ(sim::faultShape("after Greet: String#4 \"abc\" still has 1 reference(s)"),
            sim::faultShape("after Greet: String#12 \"\" still has 1 reference(s)"));
  EXPECT_NE(sim::faultShape(crash), sim::faultShape("the plug-in crashed in Count: SIGBUS (Bus error), at count.cpp:19 in deep(int)"));
  EXPECT_NE(sim::faultShape(crash), sim::faultShape("the plug-in did not finish Count within 5 s, at count.cpp:19 in deep(int)"));
}

}  // namespace
