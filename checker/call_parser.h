// Reading a method call written as the host language would write it: Name(45, "Hello", 10, 20),
// and each of its arguments as its declared type.
#pragma once

#include <string>
#include <vector>

#include <rbplugin/testkit/value.h>

struct CallText {
  std::string method;
  std::vector<std::string> arguments;  // string literals keep their quotes
};

// False, with a one-line reason, when the text is not a call.
bool parseCall(const std::string& text, CallText& call, std::string& error);

// One argument as the test kit writes it (sim::showValue): "text", 42, -7, 2.5, true, false,
// &hFF8000 (a color), nil (no string, or no object). False, with a one-line reason, when the text
// is not a value of the type or does not fit it (4294967296 as an integer, 1e999 as a double).
// What showValue writes of any value but an object other than nil reads back as that value.
bool parseValue(const std::string& text, sim::ValueType type, sim::Value& out, std::string& error);
