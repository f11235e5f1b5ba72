/*
 * Splits call text such as Name(1, 2.5) and declarations such as Name(a as Integer) into a method
 * name and its parts. Both parsers cut at the first '(' and the last ')' and trim spaces and tabs
 * from what they keep. parseCall explains a refusal in error; parseDeclaration only returns false.
 */
#include "tools/call_parser.h"

#include <ctype.h>

#include <algorithm>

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
  std::string inside = text.substr(open + 1, text.rfind(')') - open - 1);
  std::string current;
  bool quoted = false, any = false;
  for (char c : inside) {
    // Quotes stay in the argument, and a comma between them does not split: 1, "a,b" gives 1 and
    // "a,b".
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
  // Without a comma, blank text means no arguments, so F() passes; after one, F(1,) pushes an
  // empty argument and is refused below.
  if (any || !trim(current).empty()) call.arguments.push_back(trim(current));
  for (auto& a : call.arguments)
    if (a.empty()) {
      error = "an empty argument in: " + text;
      return false;
    }
  return true;
}

bool parseDeclaration(const std::string& declaration, std::string& method, std::vector<Parameter>& parameters) {
  size_t open = declaration.find('('), close = declaration.rfind(')');
  method = trim(declaration.substr(0, open));
  // No '(' at all is a method without parameters; a '(' lacking a ')' after it is refused.
  if (open == std::string::npos || close == std::string::npos || close < open) return open == std::string::npos;
  std::string list = declaration.substr(open + 1, close - open - 1);
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    std::string one = trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    size_t as = one.find(" as ");
    if (as == std::string::npos) return false;
    std::string type = trim(one.substr(as + 4));
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return tolower(c); });
    parameters.push_back({trim(one.substr(0, as)), type});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}
