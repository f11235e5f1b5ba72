// Reading a method call written as the host language would write it: Name(45, "Hello", 10, 20).
#pragma once

#include <string>
#include <vector>

struct CallText {
  std::string method;
  std::vector<std::string> arguments;  // string literals keep their quotes
};

// False, with a one-line reason, when the text is not a call.
bool parseCall(const std::string& text, CallText& call, std::string& error);
