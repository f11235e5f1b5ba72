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
using sim::TypeKind;

// A Value compares equal only when it holds the same alternative as well as the same content, so
// each row fixes the type that comes out too: "nil" must become a null object pointer for Object
// and sim::nil for String.
TEST(Values, TextIsReadAsTheDeclaredTypeWhenItFits) {
  // Inside a string a quote is written twice, so the text "say ""hi""" reads as say "hi". A quoted
  // "nil" is the three letters, while nil without quotes is no string at all. The integer rows sit
  // on the first and last value of their range.
  const std::tuple<const char*, TypeKind, Value> cases[] = {
      {"\"Hello, world\"", TypeKind::String, std::string("Hello, world")},
      {"\"\"", TypeKind::String, std::string()},
      {"\"say \"\"hi\"\"\"", TypeKind::String, std::string("say \"hi\"")},
      {"42", TypeKind::Integer, int32_t(42)},
      {"-2147483648", TypeKind::Integer, INT32_MIN},
      {"2147483647", TypeKind::Integer, INT32_MAX},
      {"&h7FFFFFFF", TypeKind::Integer, INT32_MAX},
      {"0x10", TypeKind::Integer, int32_t(16)},
      {"-9223372036854775808", TypeKind::Int64, INT64_MIN},
      {"4294967296", TypeKind::Int64, int64_t(4294967296)},
      {"2.5", TypeKind::Double, 2.5},
      {"-0.1", TypeKind::Single, -0.1f},
      {"3.40282347e+38", TypeKind::Single, FLT_MAX},  // FLT_MAX as the tool shows it, above it as a double
      {"-3.40282347e+38", TypeKind::Single, -FLT_MAX},
      {"1.7976931348623157e+308", TypeKind::Double, DBL_MAX},
      {"true", TypeKind::Boolean, true},
      {"false", TypeKind::Boolean, false},
      {"&hFF8000", TypeKind::Color, sim::Color{0xFF8000}},
      {"&hFFFFFFFF", TypeKind::Color, sim::Color{0xFFFFFFFF}},
      {"nil", TypeKind::Object, static_cast<REALobjectStruct*>(nullptr)},
      {"nil", TypeKind::String, sim::nil},
      {"\"nil\"", TypeKind::String, std::string("nil")},
  };
  for (auto& [text, type, expected] : cases) {
    // Both are made anew for each row, so what one row read cannot stand in for a later row that
    // wrote nothing.
    Value v;
    std::string error;
    EXPECT_TRUE(sim::parseValue(text, type, v, error)) << text << ": " << error;
    EXPECT_EQ(v, expected) << text;
  }
}

// A refusal has three parts here: false, the exact message, and an output left as it was. Text in
// the type's form but out of range "does not fit"; other text "is not" the type. Messages are
// compared whole, so rewording one in the parser means changing its row.
TEST(Values, TextThatIsNotTheTypeOrDoesNotFitIsRefused) {
  // 99999999999999999999 is too big even for 64 bits, yet must get the same message as 2147483648.
  // For a single, the bound is the midpoint between FLT_MAX and 2^128, about 3.40282357e38:
  // 3.40282347e+38 rounds down to FLT_MAX and is read, 3.4028236e38 lies past the midpoint and is
  // refused. In the last string row the final quote closes the text, which leaves one unpaired
  // quote after the a.
  const std::tuple<const char*, TypeKind, const char*> cases[] = {
      {"4294967296", TypeKind::Integer, "4294967296 does not fit an integer (32 bits, -2147483648 to 2147483647)"},
      {"2147483648", TypeKind::Integer, "2147483648 does not fit an integer (32 bits, -2147483648 to 2147483647)"},
      {"-2147483649", TypeKind::Integer, "-2147483649 does not fit an integer (32 bits, -2147483648 to 2147483647)"},
      {"99999999999999999999", TypeKind::Integer, "99999999999999999999 does not fit an integer (32 bits, -2147483648 to 2147483647)"},
      {"9223372036854775808", TypeKind::Int64, "9223372036854775808 does not fit an int64 (64 bits)"},
      {"&h100000000", TypeKind::Color, "&h100000000 does not fit a color (&h0 to &hFFFFFFFF)"},
      {"-1", TypeKind::Color, "-1 does not fit a color (&h0 to &hFFFFFFFF)"},
      {"1e999", TypeKind::Double, "1e999 does not fit a double"},
      {"-1e999", TypeKind::Double, "-1e999 does not fit a double"},
      {"1e39", TypeKind::Single, "1e39 does not fit a single"},
      {"3.4028236e38", TypeKind::Single, "3.4028236e38 does not fit a single"},  // past halfway to the next power of 2
      {"1.7976931348623159e308", TypeKind::Double, "1.7976931348623159e308 does not fit a double"},
      {"2.5", TypeKind::Integer, "\"2.5\" is not an integer"},
      {"12abc", TypeKind::Integer, "\"12abc\" is not an integer"},
      {"", TypeKind::Integer, "\"\" is not an integer"},
      {" 1", TypeKind::Double, "\" 1\" is not a double"},
      {"x", TypeKind::Double, "\"x\" is not a double"},
      {"1", TypeKind::Boolean, "1 is not a boolean (true or false)"},
      {"True", TypeKind::Boolean, "True is not a boolean (true or false)"},
      {"Hello", TypeKind::String, "Hello is not a string (write it in double quotes)"},
      {"\"", TypeKind::String, "\" is not a string (write it in double quotes)"},
      {"\"a\"b\"", TypeKind::String, "\"a\"b\" has a lone quote inside (write a quote as \"\")"},
      {"\"a\"\"", TypeKind::String, "\"a\"\" has a lone quote inside (write a quote as \"\")"},
      {"0", TypeKind::Object, "0 is not an object (only nil can be written)"},
  };
  for (auto& [text, type, expected] : cases) {
    // The 7 marks the output: a parser that stores a partial result before it finds the error
    // would overwrite it and fail the last check.
    Value v = int32_t(7);
    std::string error;
    EXPECT_FALSE(sim::parseValue(text, type, v, error)) << text;
    EXPECT_EQ(error, expected) << text;
    EXPECT_EQ(v, Value(int32_t(7))) << "a refused value leaves the output alone: " << text;
  }
}

// A word that names no built-in type is not an error but an Object, and the empty word is None.
TEST(Values, TypeWordsAreReadWithoutRegardToCaseAndOtherWordsAreClassesOrTheirArrays) {
  // The trailing () decides before the word in front of it does: double() is an Array, not a
  // Double.
  const std::pair<const char*, TypeKind> cases[] = {
      {"String", TypeKind::String}, {"INTEGER", TypeKind::Integer}, {"double", TypeKind::Double},
      {"Single", TypeKind::Single}, {"Boolean", TypeKind::Boolean}, {"Int64", TypeKind::Int64},
      {"Color", TypeKind::Color},   {"Graphics", TypeKind::Object}, {"Greeter", TypeKind::Object},
      {"", TypeKind::None},
      // Arrays: of each of the kit's element types, and of a class's objects.
      {"double()", TypeKind::Array}, {"Object()", TypeKind::Array}, {"Picture()", TypeKind::Array},
      {"Greeter()", TypeKind::Array},
  };
  for (auto [word, type] : cases) EXPECT_EQ(sim::typeNamed(word), type) << word;
}

// Whether a conversion is allowed depends on the two types, not on whether the value would fit:
// int64 1 is refused as an integer. A double given as a single is the case where the value counts
// as well.
TEST(Values, AnIntegerWidensAndADoubleNarrowsToASingleButNothingElseConverts) {
  // The expected side has the target's type, so an int32 -3 passed as a Double must come out
  // holding the double -3.0, not the integer unchanged.
  const std::tuple<Value, TypeKind, Value> converted[] = {
      {int32_t(-3), TypeKind::Int64, int64_t(-3)},
      {int32_t(-3), TypeKind::Double, -3.0},
      {int32_t(3), TypeKind::Single, 3.0f},
      {int32_t(0xFF8000), TypeKind::Color, sim::Color{0xFF8000}},
      {0.1, TypeKind::Single, 0.1f},
      {3.40282347e38, TypeKind::Single, FLT_MAX},  // rounds to the largest single
      {-0x1.fffffefffffffp127, TypeKind::Single, -FLT_MAX},  // the last double below halfway
      {std::string("a"), TypeKind::String, std::string("a")},
  };
  for (auto& [given, type, expected] : converted) {
    Value out;
    std::string error;
    EXPECT_TRUE(sim::convert(given, type, out, error)) << error;
    EXPECT_EQ(out, expected);
  }
  // 0x1.ffffffp127 is exactly halfway between FLT_MAX and 2^128. Rounding to even would take it up
  // to infinity, so the midpoint itself is already out of range, while the double just below it
  // converts in the table above.
  const std::tuple<Value, TypeKind, const char*> refused[] = {
      {std::string("1"), TypeKind::Integer, "cannot pass a string as an integer"},
      {2.5, TypeKind::Integer, "cannot pass a double as an integer"},
      {1e300, TypeKind::Single, "cannot pass a double beyond a single's range as a single"},
      {0x1.ffffffp127, TypeKind::Single, "cannot pass a double beyond a single's range as a single"},  // halfway
      {-0x1.ffffffp127, TypeKind::Single, "cannot pass a double beyond a single's range as a single"},
      {true, TypeKind::Integer, "cannot pass a boolean as an integer"},
      {int32_t(1), TypeKind::Boolean, "cannot pass an integer as a boolean"},
      {int64_t(1), TypeKind::Integer, "cannot pass an int64 as an integer"},
      {int32_t(1), TypeKind::Object, "cannot pass an integer as an object"},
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
  // The longest text is "double " with 16 hex digits and the final NUL, 24 bytes in all.
  char text[32];
  if (const float* f = std::get_if<float>(&v)) {
    uint32_t bits;
    // Copying the bytes keeps the exact pattern, which a numeric cast would not: 0.0f gives
    // "single 00000000" and -0.0f gives "single 80000000".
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
  // Values of other types all give the same empty text, so this can compare two values only where
  // at least one is known to be a float or a double.
  return "";
}

// Each value goes through showValue and back through parseValue, so the two must agree on digits,
// escapes and quoting; a change to one has to be matched in the other.
TEST(Values, EveryValueTheToolShowsReadsBackAsItself) {
  using F = std::numeric_limits<float>;
  using D = std::numeric_limits<double>;
  // The floating rows are those that too few digits would spoil: neighbours of 1, 1000 and the
  // limits, and subnormals down to the smallest. nextafter(1.0, 2) needs 17 digits to differ from
  // 1. The string with a NUL is built with its length, 3, or it would end after the a.
  const std::pair<Value, TypeKind> cases[] = {
      {INT32_MIN, TypeKind::Integer}, {INT32_MAX, TypeKind::Integer}, {int32_t(0), TypeKind::Integer},
      {int32_t(-1), TypeKind::Integer},
      {INT64_MIN, TypeKind::Int64}, {INT64_MAX, TypeKind::Int64}, {int64_t(-1), TypeKind::Int64},
      {FLT_MAX, TypeKind::Single}, {-FLT_MAX, TypeKind::Single}, {nextafterf(FLT_MAX, 0), TypeKind::Single},
      {FLT_MIN, TypeKind::Single}, {F::denorm_min(), TypeKind::Single}, {-3 * F::denorm_min(), TypeKind::Single},
      {nextafterf(FLT_MIN, 0), TypeKind::Single}, {-0.0f, TypeKind::Single}, {0.0f, TypeKind::Single},
      {0.1f, TypeKind::Single}, {1 / 3.0f, TypeKind::Single}, {16777216.0f, TypeKind::Single},
      {0x1.f40002p+9f, TypeKind::Single},  // 1000.00006: 9 digits, as few as tell it from 1000.0001
      {F::infinity(), TypeKind::Single}, {-F::infinity(), TypeKind::Single}, {F::quiet_NaN(), TypeKind::Single},
      {DBL_MAX, TypeKind::Double}, {-DBL_MAX, TypeKind::Double}, {nextafter(DBL_MAX, 0), TypeKind::Double},
      {DBL_MIN, TypeKind::Double}, {D::denorm_min(), TypeKind::Double}, {-7 * D::denorm_min(), TypeKind::Double},
      {nextafter(DBL_MIN, 0), TypeKind::Double}, {-0.0, TypeKind::Double}, {0.1, TypeKind::Double},
      {1 / 3.0, TypeKind::Double}, {nextafter(1.0, 2), TypeKind::Double}, {nextafter(1000.0, 2000), TypeKind::Double}, {9007199254740993.0, TypeKind::Double},
      {double(FLT_MAX), TypeKind::Double}, {D::infinity(), TypeKind::Double}, {-D::infinity(), TypeKind::Double},
      {D::quiet_NaN(), TypeKind::Double},
      {sim::Color{0}, TypeKind::Color}, {sim::Color{0xFFFFFFFF}, TypeKind::Color},
      {sim::Color{0x00FF8000}, TypeKind::Color},
      {true, TypeKind::Boolean}, {false, TypeKind::Boolean},
      {std::string(), TypeKind::String}, {std::string("say \"hi\""), TypeKind::String},
      {std::string("\""), TypeKind::String}, {std::string("\"\"x\"\""), TypeKind::String},
      {std::string("two\nlines, \ttab"), TypeKind::String}, {std::string("C:\\temp\\"), TypeKind::String},
      {std::string("\x01\x7F\xFF\r"), TypeKind::String},
      {static_cast<REALobjectStruct*>(nullptr), TypeKind::Object},
      {sim::nil, TypeKind::String}, {std::string("a\0b", 3), TypeKind::String},
  };
  sim::Host& host = sim::host();
  for (auto& [value, type] : cases) {
    std::string text = sim::showValue(host, value), error;
    Value back;
    // ASSERT ends the whole test at the first text that cannot be read, since back would then hold
    // nothing worth comparing.
    ASSERT_TRUE(sim::parseValue(text, type, back, error)) << text << ": " << error;
    EXPECT_EQ(back.index(), value.index()) << text;
    // Plain equality fails both ways for floating values: a NaN never equals itself, and -0.0
    // equals 0.0, so a lost sign would pass. Hence the bits.
    if (std::holds_alternative<float>(value) || std::holds_alternative<double>(value))
      EXPECT_EQ(bitsOf(back), bitsOf(value)) << text;
    else
      EXPECT_EQ(back, value) << text;
  }
}

// A backslash in a text argument begins one of the escapes the tool shows text with, and nothing
// else: a backslash that begins none is refused, not taken as it stands.
TEST(Values, ATextArgumentReadsTheEscapesTheToolWritesAndRefusesOthers) {
  // With the C++ escaping removed, the first text is a, a backslash, n and b between quotes. \x
  // takes two hex digits, so \x41\xff is the letter A and then the byte 0xFF.
  const std::pair<const char*, const char*> read[] = {
      {"\"a\\nb\"", "a\nb"}, {"\"\\t\\r\"", "\t\r"}, {"\"\\\\\"", "\\"}, {"\"\\x41\\xff\"", "A\xFF"}};
  for (auto& [text, expected] : read) {
    Value v;
    std::string error;
    ASSERT_TRUE(sim::parseValue(text, TypeKind::String, v, error)) << text << ": " << error;
    EXPECT_EQ(v, Value(std::string(expected))) << text;
  }
  // In turn: \d is no escape, \x4 has one digit before the closing quote, G is no hex digit, and
  // the last backslash has only the closing quote after it.
  for (const char* text : {"\"C:\\data\"", "\"\\x4\"", "\"\\xG0\"", "\"end\\\""}) {
    Value v;
    std::string error;
    EXPECT_FALSE(sim::parseValue(text, TypeKind::String, v, error)) << text;
    // Only this part of the message is fixed, so the words around it may change freely.
    EXPECT_NE(error.find("has a backslash that begins no escape"), std::string::npos) << text << ": " << error;
  }
}

}  // namespace

namespace {

// A call's text is split at the commas between its arguments, never at one inside a string.
TEST(Values, ACallIsItsNameAndItsArgumentsAndWhatIsNotOneIsRefused) {
  // Spaces around the name and the arguments are dropped, but arguments keep their quotes, the
  // form in which parseValue reads a string. Total() has no arguments, not one empty one. In the
  // Say row the doubled quotes leave the string open, so the comma before c does not split it.
  const std::pair<const char*, std::vector<std::string>> calls[] = {
      {"Greet(\"Smith, Ann\")", {"Greet", "\"Smith, Ann\""}},
      {" Add ( 1 ,2 ) ", {"Add", "1", "2"}},
      {"Total()", {"Total"}},
      {"Say(\"a \"\"b\"\", c\", nil)", {"Say", "\"a \"\"b\"\", c\"", "nil"}},
  };
  for (auto& [text, parts] : calls) {
    sim::CallText call;
    std::string error;
    ASSERT_TRUE(sim::parseCall(text, call, error)) << text << ": " << error;
    // With the name put in front of the arguments, one comparison covers the name and the
    // arguments' number, order and text.
    std::vector<std::string> read = {call.method};
    read.insert(read.end(), call.arguments.begin(), call.arguments.end());
    EXPECT_EQ(read, parts) << text;
    // The call also keeps its text exactly as given, with the outer spaces that the parts have
    // lost.
    EXPECT_EQ(call.text, text);
  }
  // In turn: no parentheses, no name, nothing after a comma, a string left open, and a missing
  // closing parenthesis. Each must give some message, whose wording is left free.
  for (const char* text : {"Greet", "(1)", "Add(1,)", "Greet(\"Ann)", "Add(1, 2"}) {
    sim::CallText call;
    std::string error;
    EXPECT_FALSE(sim::parseCall(text, call, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
