// The test code of every edge value and of drawn ones, read back as C++ reads it, is the value
// the fuzzed call had: what fails when pasted is what failed.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <limits>

#include "testkit/fuzzing/fuzz_values.h"
#include "testkit/fuzzing/test_code.h"

namespace {

using sim::Value;

// A string literal as C++ reads it: an octal escape takes up to three digits, and the literal
// ends at its first NUL unless std::string(literal, length) gives the length.
std::optional<std::string> stringRead(const std::string& code) {
  std::string_view rest(code);
  bool lengthGiven = rest.substr(0, 12) == "std::string(";
  if (lengthGiven) rest.remove_prefix(12);
  if (rest.empty() || rest[0] != '"') return std::nullopt;
  std::string bytes;
  size_t i = 1;
  for (; i < rest.size() && rest[i] != '"'; ++i) {
    if (rest[i] != '\\') {
      bytes += rest[i];
    } else if (i + 1 < rest.size() && (rest[i + 1] == '\\' || rest[i + 1] == '"')) {
      bytes += rest[++i];
    } else {
      int c = 0, digits = 0;
      for (; digits < 3 && i + 1 < rest.size() && rest[i + 1] >= '0' && rest[i + 1] <= '7'; ++digits) c = c * 8 + (rest[++i] - '0');
      if (digits == 0) return std::nullopt;
      bytes += char(c);
    }
  }
  std::string after(rest.substr(i + 1));
  if (!lengthGiven) return after.empty() ? std::optional(bytes.substr(0, bytes.find('\0'))) : std::nullopt;
  if (after.substr(0, 2) != ", " || after.back() != ')') return std::nullopt;
  size_t length = strtoul(after.c_str() + 2, nullptr, 10);
  return length <= bytes.size() ? std::optional(bytes.substr(0, length)) : std::nullopt;
}

// A floating literal or limit as C++ reads it; a single's literal must carry its f, a double's
// must not, or the fixture's Value would take it as the other type.
std::optional<double> floatingRead(std::string code, bool single) {
  bool negative = !code.empty() && code[0] == '-';
  std::string limits = std::string("std::numeric_limits<") + (single ? "float" : "double") + ">::";
  std::string body = code.substr(negative ? 1 : 0);
  if (body == limits + "infinity()") return negative ? -INFINITY : INFINITY;
  if (body == limits + "quiet_NaN()") return copysign(NAN, negative ? -1.0 : 1.0);
  if (single != (!code.empty() && code.back() == 'f')) return std::nullopt;
  if (single) code.pop_back();
  char* end;
  double d = single ? strtof(code.c_str(), &end) : strtod(code.c_str(), &end);
  if (*end || code.find_first_of(".e") == std::string::npos) return std::nullopt;  // no point: an integer
  return d;
}

// A string in another encoding: sim::EncodedString{LITERAL, kEncodingNAME or 0xCODE}.
std::optional<Value> encodedStringRead(const std::string& code) {
  const std::string head = "sim::EncodedString{";
  size_t comma = code.rfind(", ");
  if (code.compare(0, head.size(), head) != 0 || code.back() != '}' || comma == std::string::npos) return std::nullopt;
  std::optional<std::string> bytes = stringRead(code.substr(head.size(), comma - head.size()));
  std::string label = code.substr(comma + 2, code.size() - comma - 3);
  const std::pair<const char*, uint32_t> named[] = {{"kEncodingMacRoman", kEncodingMacRoman}, {"kEncodingUTF16", kEncodingUTF16},
                                                    {"kEncodingWindowsLatin1", kEncodingWindowsLatin1}, {"kEncodingASCII", kEncodingASCII},
                                                    {"kEncodingUTF8", kEncodingUTF8}, {"kEncodingUTF32", kEncodingUTF32}};
  std::optional<uint32_t> encoding;
  for (auto& [name, value] : named)
    if (label == name) encoding = value;
  if (label.compare(0, 2, "0x") == 0) encoding = uint32_t(strtoul(label.c_str() + 2, nullptr, 16));
  if (!bytes || !encoding) return std::nullopt;
  return Value(sim::EncodedString{*bytes, *encoding});
}

// The value of a statement's one argument, read as C++ would: nothing for code it does not read.
std::optional<Value> read(const std::string& code, const std::string& type) {
  if (type == "string") {
    if (code == "sim::nil") return Value(sim::nil);
    if (auto s = stringRead(code)) return Value(*s);
    if (auto e = encodedStringRead(code)) return e;
  } else if (type == "integer") {
    if (code == "INT32_MIN") return Value(INT32_MIN);
    char* end;
    long n = strtol(code.c_str(), &end, 10);
    if (!*end && !code.empty() && n > INT32_MIN && n <= INT32_MAX) return Value(int32_t(n));
  } else if (type == "int64") {
    if (code == "INT64_MIN") return Value(INT64_MIN);
    if (code.substr(0, 8) == "int64_t(" && code.back() == ')') return Value(int64_t(strtoll(code.c_str() + 8, nullptr, 10)));
  } else if (type == "double" || type == "single") {
    if (auto d = floatingRead(code, type == "single")) return type == "single" ? Value(float(*d)) : Value(*d);
  } else if (type == "boolean") {
    if (code == "true" || code == "false") return Value(code == "true");
  } else if (type == "color") {
    if (code.substr(0, 13) == "sim::Color{0x" && code.back() == '}') return Value(sim::Color{uint32_t(strtoul(code.c_str() + 13, nullptr, 16))});
  }
  return std::nullopt;
}

// The same value, to the bit: a NaN's sign and a zero's sign count.
bool sameBits(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (auto* d = std::get_if<double>(&a)) return memcmp(d, &std::get<double>(b), sizeof *d) == 0 || (isnan(*d) && isnan(std::get<double>(b)) && signbit(*d) == signbit(std::get<double>(b)));
  if (auto* f = std::get_if<float>(&a)) return memcmp(f, &std::get<float>(b), sizeof *f) == 0 || (isnan(*f) && isnan(std::get<float>(b)) && signbit(*f) == signbit(std::get<float>(b)));
  return a == b;
}

TEST(TestCodeRoundTrip, EveryEdgeValueAndDrawnValueReadsBackAsItWas) {
  const std::vector<std::string> types = {"string", "integer", "int64", "double", "single", "boolean", "color"};
  sim::Method method;
  method.registeredAlone = true;
  method.declaration.name = "Take";
  for (const std::string& type : types) {
    method.declaration.parameters = {{"p", type}};
    std::vector<sim::Argument> values = sim::edgeValues(type);
    for (uint64_t seed : {1ull, 2ull, 77ull})
      for (long i = long(values.size()); i < 400; ++i) values.push_back(sim::fuzzArguments(method.declaration, seed, i)[0]);
    for (const sim::Argument& argument : values) {
      std::string statement = sim::testCode(method, {argument});
      const std::string head = "call(\"Take\", {", tail = "});";
      ASSERT_EQ(statement.substr(0, head.size()), head) << statement;
      ASSERT_EQ(statement.substr(statement.size() - tail.size()), tail) << statement;
      std::string code = statement.substr(head.size(), statement.size() - head.size() - tail.size());
      std::optional<Value> back = read(code, type);
      ASSERT_TRUE(back) << type << ": " << code;
      EXPECT_TRUE(sameBits(*back, argument.value)) << type << ": " << code;
    }
  }
}

}  // namespace
