// Values written as text, read as the declared type, and values converted to a parameter's type.
#include <gtest/gtest.h>
#include <stdint.h>

#include "simhost/value.h"

namespace {

using sim::Value;
using sim::ValueType;

TEST(Values, TextIsReadAsTheDeclaredTypeWhenItFits) {
  const std::tuple<const char*, ValueType, Value> cases[] = {
      {"\"Hello, world\"", ValueType::kString, std::string("Hello, world")},
      {"\"\"", ValueType::kString, std::string()},
      {"42", ValueType::kInteger, int32_t(42)},
      {"-2147483648", ValueType::kInteger, INT32_MIN},
      {"2147483647", ValueType::kInteger, INT32_MAX},
      {"&h7FFFFFFF", ValueType::kInteger, INT32_MAX},
      {"0x10", ValueType::kInteger, int32_t(16)},
      {"-9223372036854775808", ValueType::kInt64, INT64_MIN},
      {"4294967296", ValueType::kInt64, int64_t(4294967296)},
      {"2.5", ValueType::kDouble, 2.5},
      {"-0.1", ValueType::kSingle, -0.1f},
      {"true", ValueType::kBoolean, true},
      {"false", ValueType::kBoolean, false},
      {"&hFF8000", ValueType::kColor, sim::Color{0xFF8000}},
      {"&hFFFFFFFF", ValueType::kColor, sim::Color{0xFFFFFFFF}},
      {"nil", ValueType::kObject, static_cast<REALobjectStruct*>(nullptr)},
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
      {"2.5", ValueType::kInteger, "\"2.5\" is not an integer"},
      {"12abc", ValueType::kInteger, "\"12abc\" is not an integer"},
      {"", ValueType::kInteger, "\"\" is not an integer"},
      {" 1", ValueType::kDouble, "\" 1\" is not a double"},
      {"x", ValueType::kDouble, "\"x\" is not a double"},
      {"1", ValueType::kBoolean, "1 is not a boolean (true or false)"},
      {"True", ValueType::kBoolean, "True is not a boolean (true or false)"},
      {"Hello", ValueType::kString, "Hello is not a string (write it in double quotes)"},
      {"\"", ValueType::kString, "\" is not a string (write it in double quotes)"},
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

}  // namespace
