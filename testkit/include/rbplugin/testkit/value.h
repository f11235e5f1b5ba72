// Values that cross a method call, typed as a declaration types them: string, integer, double,
// single, boolean, int64, color, objects (any other type is a class name), and arrays of them
// (the element's word and "()": "double()").
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <rbplugin/contract.h>
#include <rbplugin/type_words.h>

namespace sim {

class Host;

// The kinds of value: the library's own list, from which method records take their type words.
using rb::TypeKind;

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

struct Array;

// A MemoryBlock's bytes, as a plug-in reads them through "memoryBlockGetSize" and
// "memoryBlockGetPtr": all the interface gives of a block. As an argument, a new host block
// holding them; a nil block is a nil object.
struct MemoryBlock {
  std::vector<unsigned char> bytes;
  bool operator==(const MemoryBlock&) const = default;
};
inline void PrintTo(const MemoryBlock& block, std::ostream* out) { *out << "MemoryBlock of " << block.bytes.size() << " bytes"; }

// A string in an encoding other than UTF-8: its bytes as they are (valid in the label or not) and
// its label, a text-encoding code: EncodedString{"\xA9\x03", kEncodingUTF16}.
struct EncodedString {
  std::string bytes;
  uint32_t encoding = 0;
  bool operator==(const EncodedString&) const = default;
};
void PrintTo(const EncodedString& string, std::ostream* out);

// No value (a method without a result), or one value of a declared type. Strings are their text
// (UTF-8), or their bytes and label in any other encoding; arrays their elements; the host makes
// and keeps the string and array objects.
using Value = std::variant<std::monostate, std::string, int32_t, double, float, bool, int64_t, Color,
                           REALobjectStruct*, Nil, Array, MemoryBlock, EncodedString>;

// A host array's elements, each a value of the element type (a string or an object may be nil):
// Array{TypeKind::Double, {1.5, 2.0}}. A nil array is nil.
struct Array {
  TypeKind element = TypeKind::None;
  std::vector<Value> elements;
  bool operator==(const Array&) const = default;
};
// A result is nil, or not: EXPECT_EQ(call("Repeat", {"ab", -1}), sim::nil). The variant's own
// == takes only another variant, and a test should not have to spell sim::Value(sim::nil).
inline bool operator==(const Value& value, const Nil&) { return std::holds_alternative<Nil>(value); }

// An argument of a call: a value, or a fresh instance of the parameter's class, made where the
// call runs and lent to the method.
struct Argument {
  Value value;
  bool fresh = false;

  Argument() = default;
  Argument(Value v, bool isFresh) : value(std::move(v)), fresh(isFresh) {}
  // Any value is an argument: call(method, {"ab", -1}, self).
  template <typename T, typename = std::enable_if_t<std::is_constructible_v<Value, T&&> &&
                                                    !std::is_same_v<std::decay_t<T>, Argument>>>
  Argument(T&& v) : value(std::forward<T>(v)) {}
  bool operator==(const Argument&) const = default;
};


// The type a declaration's type word names (read without regard to case); an empty word is kNone.
TypeKind typeNamed(std::string_view word);
// The element type of an array's word ("double()": Double, "Picture()": Object); None for a word
// that is no array's.
TypeKind elementTypeOf(std::string_view word);
// Whether the host has arrays of that element type (all but colors and nothing).
bool isElementType(TypeKind type);

// The value as `type` takes it: an integer also serves as an int64, double, single or color, and a
// double as a single; an array's elements as its `element` type takes them. False, with a
// one-line reason, when it does not fit.
bool convert(const Value& value, TypeKind type, Value& out, std::string& error, TypeKind element = TypeKind::None);

// The type as a reason names it: "a string", "an integer", "nothing".
const char* describeType(TypeKind type);

// A string of either kind as the host gets it: its bytes and its label.
EncodedString encodedString(const Value& value);
// A string with that label as a value: text (std::string) when it is UTF-8, else an EncodedString.
Value stringValue(std::string bytes, uint32_t encoding);

// The value as the host language would write it: "text", utf16"Ω≈", windows1252 bytes"\x81", 42, 2.5,
// true, &h00FF8000, Graphics#3, [1.5, 2] (an array's elements, each so), MemoryBlock("\x00ab") (a
// block's bytes, as a string's).
// A quote inside a string is written twice, and what printable() escapes is written as its
// escape (\n, \t, \r, \\, \xNN). Numbers are written with digits enough to read back to the bit:
// the largest and the smallest, and -0.
std::string showValue(const Host& host, const Value& value);

}  // namespace sim
