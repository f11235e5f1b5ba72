// The call notation, as the host language writes a call: Name(45, "Hello", 10, 20). The kit
// writes its calls and values in it (the checker's lines, the fuzz run's failing call) and reads
// them back (--call, --set), so that what one writes the other reads as the same call.
#pragma once

#include <string>
#include <vector>

#include <rbplugin/testkit/method.h>
#include <rbplugin/testkit/value.h>

namespace sim {

struct CallText {
  std::string text;    // as given
  std::string shown;   // as given, on one line: bytes that are no text shown as the notation writes them
  std::string method;    // "Name", or "Class.Name" when the call names its object's class
  std::string receiver;  // that class, or empty: a call that names it runs on a new object of it
  std::vector<std::string> arguments;  // string literals keep their quotes
};

// A call's text as given, on one line: the bytes that are not text (a control byte, a byte of no
// UTF-8) escaped as the notation writes them, so that it reads back as the same call.
std::string shownCall(std::string_view text);

// False, with a one-line reason, when the text is not a call.
bool parseCall(const std::string& text, CallText& call, std::string& error);

// One argument as the test kit writes it (showValue): "text", 42, -7, 2.5, true, false,
// &hFF8000 (a color), nil (no string, or no object). False, with a one-line reason, when the text
// is not a value of the type or does not fit it (4294967296 as an integer, 1e999 as a double);
// `outOfRange`, when given, tells the second from the first.
// An array (TypeKind::Array) is its elements of type `element` in brackets, [1.5, 2] or [], or nil.
// What showValue writes of any value but an object other than nil reads back as that value.
bool parseValue(const std::string& text, TypeKind type, Value& out, std::string& error, bool* outOfRange = nullptr,
                TypeKind element = TypeKind::None);

// The call in call notation, each value as showValue writes it (to the bit), a fresh instance as
// new: Name("a\x00b", -1, nil, new).
std::string callText(const Host& host, const Declaration& declaration, const std::vector<Argument>& arguments);
// The same, named with its class for a method of a class extension, whose calls each run on a
// new object of that class: Graphics.Underline("a").
std::string callText(const Host& host, const Method& method, const std::vector<Argument>& arguments);

}  // namespace sim
