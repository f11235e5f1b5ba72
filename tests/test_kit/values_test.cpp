// Values written as text, read as the declared type, and values converted to a parameter's type.
#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>

#include <rbplugin/testkit/host.h>
#include <rbplugin/testkit/value.h>
#include "testkit/calls/call_notation.h"

namespace {

using sim::Value;
using sim::ValueType;

TEST(Values, TextIsReadAsTheDeclaredTypeWhenItFits) {
  const std::tuple<const char*, ValueType, Value> cases[] = {
      {"\"Hello, world\"", ValueType::kString, std::string("Hello, world")},
      {"\"\"", ValueType::kString, std::string()},
      {"\"say \"\"hi\"\"\"", ValueType::kString, std::string("say \"hi\"")},
      {"42", ValueType::kInteger, int32_t(42)},
      {"-2147483648", ValueType::kInteger, INT32_MIN},
      {"2147483647", ValueType::kInteger, INT32_MAX},
      {"&h7FFFFFFF", ValueType::kInteger, INT32_MAX},
      {"0x10", ValueType::kInteger, int32_t(16)},
      {"-9223372036854775808", ValueType::kInt64, INT64_MIN},
      {"4294967296", ValueType::kInt64, int64_t(4294967296)},
      {"2.5", ValueType::kDouble, 2.5},
      {"-0.1", ValueType::kSingle, -0.1f},
      {"3.40282347e+38", ValueType::kSingle, FLT_MAX},  // FLT_MAX as the tool shows it, above it as a double
      {"-3.40282347e+38", ValueType::kSingle, -FLT_MAX},
      {"1.7976931348623157e+308", ValueType::kDouble, DBL_MAX},
      {"true", ValueType::kBoolean, true},
      {"false", ValueType::kBoolean, false},
      {"&hFF8000", ValueType::kColor, sim::Color{0xFF8000}},
      {"&hFFFFFFFF", ValueType::kColor, sim::Color{0xFFFFFFFF}},
      {"nil", ValueType::kObject, static_cast<REALobjectStruct*>(nullptr)},
      {"nil", ValueType::kString, sim::nil},
      {"\"nil\"", ValueType::kString, std::string("nil")},
  };
  for (auto& [text, type, expected] : cases) {
    Value v;
    std::string error;
    EXPECT_TRUE(sim::parseValue(text, type, v, error)) << text << ": " << error;
    EXPECT_EQ(v, expected) << text;
  }
}

TEST(Values, TextThatIsNotTheTypeOrDoesNotFitIsRefused) {
  const std::tuple<const char*, ValueType, const char*> cases[] = {
      {"4294967296", ValueType::kInteger, "4294967296 does not fit an integer (32 bits, -2147483648 to 2147483647)"},
      {"2147483648", ValueType::kInteger, "2147483648 does not fit an integer (32 bits, -2147483648 to 2147483647)"},
      {"-2147483649", ValueType::kInteger, "-2147483649 does not fit an integer (32 bits, -2147483648 to 2147483647)"},
      {"99999999999999999999", ValueType::kInteger, "99999999999999999999 does not fit an integer (32 bits, -2147483648 to 2147483647)"},
      {"9223372036854775808", ValueType::kInt64, "9223372036854775808 does not fit an int64 (64 bits)"},
      {"&h100000000", ValueType::kColor, "&h100000000 does not fit a color (&h0 to &hFFFFFFFF)"},
      {"-1", ValueType::kColor, "-1 does not fit a color (&h0 to &hFFFFFFFF)"},
      {"1e999", ValueType::kDouble, "1e999 does not fit a double"},
      {"-1e999", ValueType::kDouble, "-1e999 does not fit a double"},
      {"1e39", ValueType::kSingle, "1e39 does not fit a single"},
      {"3.4028236e38", ValueType::kSingle, "3.4028236e38 does not fit a single"},  // past halfway to the next power of 2
      {"1.7976931348623159e308", ValueType::kDouble, "1.7976931348623159e308 does not fit a double"},
      {"2.5", ValueType::kInteger, "\"2.5\" is not an integer"},
      {"12abc", ValueType::kInteger, "\"12abc\" is not an integer"},
      {"", ValueType::kInteger, "\"\" is not an integer"},
      {" 1", ValueType::kDouble, "\" 1\" is not a double"},
      {"x", ValueType::kDouble, "\"x\" is not a double"},
      {"1", ValueType::kBoolean, "1 is not a boolean (true or false)"},
      {"True", ValueType::kBoolean, "True is not a boolean (true or false)"},
      {"Hello", ValueType::kString, "Hello is not a string (write it in double quotes)"},
      {"\"", ValueType::kString, "\" is not a string (write it in double quotes)"},
      {"\"a\"b\"", ValueType::kString, "\"a\"b\" has a lone quote inside (write a quote as \"\")"},
      {"\"a\"\"", ValueType::kString, "\"a\"\" has a lone quote inside (write a quote as \"\")"},
      {"0", ValueType::kObject, "0 is not an object (only nil can be written)"},
  };
  for (auto& [text, type, expected] : cases) {
    Value v = int32_t(7);
    std::string error;
    EXPECT_FALSE(sim::parseValue(text, type, v, error)) << text;
    EXPECT_EQ(error, expected) << text;
    EXPECT_EQ(v, Value(int32_t(7))) << "a refused value leaves the output alone: " << text;
  }
}

TEST(Values, TypeWordsAreReadWithoutRegardToCaseAndOtherWordsAreClasses) {
  const std::pair<const char*, ValueType> cases[] = {
      {"String", ValueType::kString}, {"INTEGER", ValueType::kInteger}, {"double", ValueType::kDouble},
      {"Single", ValueType::kSingle}, {"Boolean", ValueType::kBoolean}, {"Int64", ValueType::kInt64},
      {"Color", ValueType::kColor},   {"Graphics", ValueType::kObject}, {"Greeter", ValueType::kObject},
      {"", ValueType::kNone},
  };
  for (auto [word, type] : cases) EXPECT_EQ(sim::typeNamed(word), type) << word;
}

TEST(Values, AnIntegerWidensAndADoubleNarrowsToASingleButNothingElseConverts) {
  const std::tuple<Value, ValueType, Value> converted[] = {
      {int32_t(-3), ValueType::kInt64, int64_t(-3)},
      {int32_t(-3), ValueType::kDouble, -3.0},
      {int32_t(3), ValueType::kSingle, 3.0f},
      {int32_t(0xFF8000), ValueType::kColor, sim::Color{0xFF8000}},
      {0.1, ValueType::kSingle, 0.1f},
      {3.40282347e38, ValueType::kSingle, FLT_MAX},  // rounds to the largest single
      {-0x1.fffffefffffffp127, ValueType::kSingle, -FLT_MAX},  // the last double below halfway
      {std::string("a"), ValueType::kString, std::string("a")},
  };
  for (auto& [given, type, expected] : converted) {
    Value out;
    std::string error;
    EXPECT_TRUE(sim::convert(given, type, out, error)) << error;
    EXPECT_EQ(out, expected);
  }
  const std::tuple<Value, ValueType, const char*> refused[] = {
      {std::string("1"), ValueType::kInteger, "cannot pass a string as an integer"},
      {2.5, ValueType::kInteger, "cannot pass a double as an integer"},
      {1e300, ValueType::kSingle, "cannot pass a double beyond a single's range as a single"},
      {0x1.ffffffp127, ValueType::kSingle, "cannot pass a double beyond a single's range as a single"},  // halfway
      {-0x1.ffffffp127, ValueType::kSingle, "cannot pass a double beyond a single's range as a single"},
      {true, ValueType::kInteger, "cannot pass a boolean as an integer"},
      {int32_t(1), ValueType::kBoolean, "cannot pass an integer as a boolean"},
      {int64_t(1), ValueType::kInteger, "cannot pass an int64 as an integer"},
      {int32_t(1), ValueType::kObject, "cannot pass an integer as an object"},
  };
  for (auto& [given, type, expected] : refused) {
    Value out;
    std::string error;
    EXPECT_FALSE(sim::convert(given, type, out, error));
    EXPECT_EQ(error, expected);
  }
}

// A value as its bits, so that -0 is told from 0 and a NaN from another NaN.
std::string bitsOf(const Value& v) {
  char text[32];
  if (const float* f = std::get_if<float>(&v)) {
    uint32_t bits;
    memcpy(&bits, f, sizeof bits);
    snprintf(text, sizeof text, "single %08x", bits);
    return text;
  }
  if (const double* d = std::get_if<double>(&v)) {
    uint64_t bits;
    memcpy(&bits, d, sizeof bits);
    snprintf(text, sizeof text, "double %016llx", (unsigned long long)bits);
    return text;
  }
  return "";
}

TEST(Values, EveryValueTheToolShowsReadsBackAsItself) {
  using F = std::numeric_limits<float>;
  using D = std::numeric_limits<double>;
  const std::pair<Value, ValueType> cases[] = {
      {INT32_MIN, ValueType::kInteger}, {INT32_MAX, ValueType::kInteger}, {int32_t(0), ValueType::kInteger},
      {int32_t(-1), ValueType::kInteger},
      {INT64_MIN, ValueType::kInt64}, {INT64_MAX, ValueType::kInt64}, {int64_t(-1), ValueType::kInt64},
      {FLT_MAX, ValueType::kSingle}, {-FLT_MAX, ValueType::kSingle}, {nextafterf(FLT_MAX, 0), ValueType::kSingle},
      {FLT_MIN, ValueType::kSingle}, {F::denorm_min(), ValueType::kSingle}, {-3 * F::denorm_min(), ValueType::kSingle},
      {nextafterf(FLT_MIN, 0), ValueType::kSingle}, {-0.0f, ValueType::kSingle}, {0.0f, ValueType::kSingle},
      {0.1f, ValueType::kSingle}, {1 / 3.0f, ValueType::kSingle}, {16777216.0f, ValueType::kSingle},
      {0x1.f40002p+9f, ValueType::kSingle},  // 1000.00006: 9 digits, as few as tell it from 1000.0001
      {F::infinity(), ValueType::kSingle}, {-F::infinity(), ValueType::kSingle}, {F::quiet_NaN(), ValueType::kSingle},
      {DBL_MAX, ValueType::kDouble}, {-DBL_MAX, ValueType::kDouble}, {nextafter(DBL_MAX, 0), ValueType::kDouble},
      {DBL_MIN, ValueType::kDouble}, {D::denorm_min(), ValueType::kDouble}, {-7 * D::denorm_min(), ValueType::kDouble},
      {nextafter(DBL_MIN, 0), ValueType::kDouble}, {-0.0, ValueType::kDouble}, {0.1, ValueType::kDouble},
      {1 / 3.0, ValueType::kDouble}, {nextafter(1.0, 2), ValueType::kDouble}, {nextafter(1000.0, 2000), ValueType::kDouble}, {9007199254740993.0, ValueType::kDouble},
      {double(FLT_MAX), ValueType::kDouble}, {D::infinity(), ValueType::kDouble}, {-D::infinity(), ValueType::kDouble},
      {D::quiet_NaN(), ValueType::kDouble},
      {sim::Color{0}, ValueType::kColor}, {sim::Color{0xFFFFFFFF}, ValueType::kColor},
      {sim::Color{0x00FF8000}, ValueType::kColor},
      {true, ValueType::kBoolean}, {false, ValueType::kBoolean},
      {std::string(), ValueType::kString}, {std::string("say \"hi\""), ValueType::kString},
      {std::string("\""), ValueType::kString}, {std::string("\"\"x\"\""), ValueType::kString},
      {std::string("two\nlines, \ttab"), ValueType::kString}, {std::string("C:\\temp\\"), ValueType::kString},
      {std::string("\x01\x7F\xFF\r"), ValueType::kString},
      {static_cast<REALobjectStruct*>(nullptr), ValueType::kObject},
      {sim::nil, ValueType::kString}, {std::string("a\0b", 3), ValueType::kString},
  };
  sim::Host& host = sim::host();
  for (auto& [value, type] : cases) {
    std::string text = sim::showValue(host, value), error;
    Value back;
    ASSERT_TRUE(sim::parseValue(text, type, back, error)) << text << ": " << error;
    EXPECT_EQ(back.index(), value.index()) << text;
    if (std::holds_alternative<float>(value) || std::holds_alternative<double>(value))
      EXPECT_EQ(bitsOf(back), bitsOf(value)) << text;
    else
      EXPECT_EQ(back, value) << text;
  }
}

// A backslash in a text argument begins one of the escapes the tool shows text with, and nothing
// else: a backslash that begins none is refused, not taken as it stands.
TEST(Values, ATextArgumentReadsTheEscapesTheToolWritesAndRefusesOthers) {
  const std::pair<const char*, const char*> read[] = {
      {"\"a\\nb\"", "a\nb"}, {"\"\\t\\r\"", "\t\r"}, {"\"\\\\\"", "\\"}, {"\"\\x41\\xff\"", "A\xFF"}};
  for (auto& [text, expected] : read) {
    Value v;
    std::string error;
    ASSERT_TRUE(sim::parseValue(text, ValueType::kString, v, error)) << text << ": " << error;
    EXPECT_EQ(v, Value(std::string(expected))) << text;
  }
  for (const char* text : {"\"C:\\data\"", "\"\\x4\"", "\"\\xG0\"", "\"end\\\""}) {
    Value v;
    std::string error;
    EXPECT_FALSE(sim::parseValue(text, ValueType::kString, v, error)) << text;
    EXPECT_NE(error.find("has a backslash that begins no escape"), std::string::npos) << text << ": " << error;
  }
}

}  // namespace
