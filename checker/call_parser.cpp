#include "call_parser.h"

namespace {
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}
}  // namespace

bool parseCall(const std::string& text, CallText& call, std::string& error) {
  size_t open = text.find('(');
  std::string body = trim(text);
  if (open == std::string::npos || body.empty() || body.back() != ')') {
    error = "a call looks like Name(1, \"text\", 2.5); got: " + text;
    return false;
  }
  call.method = trim(text.substr(0, open));
  if (call.method.empty()) {
    error = "the call names no method: " + text;
    return false;
  }
  // The last ')' is the one that body ends with, so any parentheses inside the arguments stay in
  // the text.
  std::string inside = text.substr(open + 1, text.rfind(')') - open - 1);
  std::string current;
  bool quoted = false, any = false;
  for (char c : inside) {
    // A doubled quote flips the state twice, so in F("a""b, c") the comma still counts as quoted
    // and the argument stays whole.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      call.arguments.push_back(trim(current));
      current.clear();
      any = true;
      continue;
    }
    current += c;
  }
  if (quoted) {
    error = "unterminated string in: " + text;
    return false;
  }
  // F() gives no arguments, but after a comma the last piece is kept even when blank, so F(1,) is
  // refused below.
  if (any || !trim(current).empty()) call.arguments.push_back(trim(current));
  for (auto& a : call.arguments)
    if (a.empty()) {
      error = "an empty argument in: " + text;
      return false;
    }
  return true;
}
