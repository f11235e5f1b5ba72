// A fuzz input's bytes as arguments: every edge value one choice byte away, the values past them
// read little-endian from the bytes after the choice, and what the text of the call reads back to
// the same bits (what plugin-host --replay calls is what the fuzzer called).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "testkit/fuzzing/fuzz_bytes.h"
#include "testkit/fuzzing/fuzz_values.h"
#include <rbplugin/testkit/host.h>
#include "testkit/calls/call_notation.h"

namespace {

using sim::Argument;
using sim::Value;
using Bytes = std::vector<uint8_t>;

sim::Declaration declared(std::vector<std::string> types) {
  sim::Declaration d{"Method", {}, "integer"};
  for (size_t i = 0; i < types.size(); ++i) d.parameters.push_back({"p" + std::to_string(i), types[i]});
  return d;
}

std::vector<Argument> decoded(const sim::Declaration& d, const Bytes& bytes) {
  return sim::argumentsFromBytes(d, bytes.data(), bytes.size());
}

// Equal to the bit, so that a NaN equals itself.
bool sameBits(const Argument& a, const Argument& b) {
  if (auto* x = std::get_if<double>(&a.value); x && std::holds_alternative<double>(b.value))
    return memcmp(x, &std::get<double>(b.value), sizeof *x) == 0;
  if (auto* x = std::get_if<float>(&a.value); x && std::holds_alternative<float>(b.value))
    return memcmp(x, &std::get<float>(b.value), sizeof *x) == 0;
  return a == b;
}

const char* const kTypes[] = {"string", "integer", "double", "single", "boolean", "int64", "color", "Picture", "integer()", "MemoryBlock"};

TEST(FuzzBytes, EveryEdgeValueIsOneChoiceByteAway) {
  for (const char* type : kTypes) {
    sim::Declaration d = declared({type, "integer"});
    const auto& edges = sim::edgeValues(type);
    ASSERT_FALSE(edges.empty()) << type;
    for (size_t i = 0; i < edges.size(); ++i) {
      auto arguments = decoded(d, {uint8_t(i), 4});
      ASSERT_EQ(arguments.size(), 2u);
      EXPECT_TRUE(sameBits(arguments[0], edges[i])) << type << " edge " << i;
      EXPECT_EQ(arguments[1].value, Value(INT32_MAX)) << type << " edge " << i << ": the next parameter's choice";
    }
    // The empty input is the first edge of each parameter.
    auto empty = decoded(d, {});
    EXPECT_TRUE(sameBits(empty[0], edges[0])) << type;
    EXPECT_EQ(empty[1].value, Value(int32_t(0))) << type;
  }
  // Booleans and objects are nothing but edges: a high choice wraps round them.
  EXPECT_EQ(decoded(declared({"boolean"}), {0xFF})[0], sim::edgeValues("boolean")[1]);
  EXPECT_EQ(decoded(declared({"Picture"}), {0xFF})[0], sim::edgeValues("Picture")[1]);
}

TEST(FuzzBytes, ValuesPastTheEdgesReadTheBytesAfterTheChoice) {
  std::string ramp(300, ' ');
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = char(i);
  Bytes longString{0xFF, 0x81, 0x2C};  // 0x12C = 300 bytes
  longString.insert(longString.end(), ramp.begin(), ramp.end());
  struct Case {
    const char* type;
    Bytes bytes;
    Value value;
  } cases[] = {
      {"integer", {0xFF, 0x78, 0x56, 0x34, 0x12}, int32_t(0x12345678)},
      {"integer", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, int32_t(-2)},
      {"integer", {0xFF, 0x01}, int32_t(1)},  // the missing bytes read as 0
      {"int64", {0xFF, 1, 2, 3, 4, 5, 6, 7, 0x80}, int64_t(0x8007060504030201ull)},
      {"color", {0xFF, 0x00, 0x80, 0xFF, 0x01}, sim::Color{0x01FF8000}},
      {"double", {0xFF, 0, 0, 0, 0, 0, 0, 0x04, 0x40}, 2.5},
      {"single", {0xFF, 0x00, 0x00, 0x20, 0xC0}, -2.5f},
      {"string", {0xFF, 3, 'a', 0, 'c', 'd'}, std::string("a\0c", 3)},
      {"string", {0xFF, 5, 'a', 'b'}, std::string("ab")},  // the input ended first
      {"string", {0xFF}, std::string()},
      {"string", longString, ramp},
      // A block's bytes as a string's: its length, then as many bytes.
      {"MemoryBlock", {0xFF, 3, 0xFF, 0, 'a', 'b'}, sim::MemoryBlock{{0xFF, 0, 'a'}}},
      {"MemoryBlock", {0xFF}, sim::MemoryBlock{}},
  };
  for (const Case& c : cases) {
    auto arguments = decoded(declared({c.type}), c.bytes);
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_FALSE(arguments[0].fresh);
    EXPECT_EQ(arguments[0].value, c.value) << c.type << " from " << c.bytes.size() << " bytes";
  }
  // The first choice past the edges reads a value already, as the highest does.
  for (const char* type : {"string", "integer", "double", "single", "int64", "color", "MemoryBlock"}) {
    Bytes bytes{0, 3, 'a', 'b', 'c', 0x40, 0x40, 0x40};
    bytes[0] = uint8_t(sim::edgeValues(type).size());
    Bytes highest = bytes;
    highest[0] = 0xFF;
    EXPECT_TRUE(sameBits(decoded(declared({type}), bytes)[0], decoded(declared({type}), highest)[0])) << type;
  }
  // Each parameter reads on from where the one before it stopped.
  auto two = decoded(declared({"string", "integer"}), {0xFF, 1, 'z', 0xFF, 7, 0, 0, 0});
  EXPECT_EQ(two[0].value, Value(std::string("z")));
  EXPECT_EQ(two[1].value, Value(int32_t(7)));
}

// A NaN's payload does not survive its text: the decoding makes it plain, so that the call the
// text reads back to (as the checker reads it) has the same bits as the call the fuzzer made.
TEST(FuzzBytes, ADecodedCallReadsBackToTheSameBits) {
  sim::Host& host = sim::host();
  const uint64_t doubles[] = {0x7FF0000000000001ull, 0xFFF8000000000123ull, 0x8000000000000000ull, 0x0000000000000001ull};
  for (uint64_t bits : doubles) {
    Bytes bytes{0xFF};
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(bits >> (8 * i)));
    Value value = decoded(declared({"double"}), bytes)[0].value;
    Value back;
    std::string error;
    ASSERT_TRUE(sim::parseValue(sim::showValue(host, value), sim::TypeKind::Double, back, error)) << error;
    EXPECT_EQ(memcmp(&std::get<double>(back), &std::get<double>(value), 8), 0) << std::hex << bits;
    EXPECT_EQ(signbit(std::get<double>(value)), bool(bits >> 63)) << std::hex << bits;
  }
  const uint32_t singles[] = {0x7F800001u, 0xFFC00001u};
  for (uint32_t bits : singles) {
    Bytes bytes{0xFF, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    Value value = decoded(declared({"single"}), bytes)[0].value;
    Value back;
    std::string error;
    ASSERT_TRUE(sim::parseValue(sim::showValue(host, value), sim::TypeKind::Single, back, error)) << error;
    EXPECT_EQ(memcmp(&std::get<float>(back), &std::get<float>(value), 4), 0) << std::hex << bits;
  }
}

}  // namespace
