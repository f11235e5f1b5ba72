// Values that cross a method call, typed as a declaration types them: string, integer, double,
// single, boolean, int64, color, and objects (any other type is a class name).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include <rbplugin/contract.h>

namespace sim {

class Host;

struct Color {
  uint32_t rgb;
  bool operator==(const Color&) const = default;
};
// How a test framework prints a color (GoogleTest finds it by its name).
inline void PrintTo(const Color& color, std::ostream* out) {
  char text[16];
  snprintf(text, sizeof text, "&h%08X", color.rgb);
  *out << text;
}

// No string at all: a nil string argument reaches the method as a null handle, and a method that
// returns none gives this, told apart from "". As an object argument it is nil too.
struct Nil {
  bool operator==(const Nil&) const = default;
};
inline constexpr Nil nil{};
inline void PrintTo(const Nil&, std::ostream* out) { *out << "nil"; }

// No value (a method without a result), or one value of a declared type. Strings are their text;
// the host makes and keeps the string objects.
using Value = std::variant<std::monostate, std::string, int32_t, double, float, bool, int64_t, Color,
                           REALobjectStruct*, Nil>;

enum class ValueType { kNone, kString, kInteger, kDouble, kSingle, kBoolean, kInt64, kColor, kObject };

// The type a declaration's type word names (read without regard to case); an empty word is kNone.
ValueType typeNamed(std::string_view word);

// The value as `type` takes it: an integer also serves as an int64, double, single or color, and a
// double as a single. False, with a one-line reason, when it does not fit.
bool convert(const Value& value, ValueType type, Value& out, std::string& error);

// A value written as the demo tool takes it: "text", 42, -7, 2.5, true, false, &hFF8000 (a
// color), nil (no string, or no object). False, with a one-line reason, when the text is not a value of the
// type or does not fit it (4294967296 as an integer, 1e999 as a double).
bool parseValue(const std::string& text, ValueType type, Value& out, std::string& error);

// The value as the host language would write it: "text", 42, 2.5, true, &h00FF8000, Graphics#3.
// Every value but an object other than nil reads back (parseValue, as its type) as itself, to the
// bit: the largest and the smallest numbers, -0, and a quote inside a string.
std::string show(const Host& host, const Value& value);

}  // namespace sim
