// Reading and writing calls in call notation.
#include "testkit/calls/call_notation.h"

#include "testkit/calls/encoding_words.h"
#include "testkit/simulated_host/printable.h"
#include "testkit/simulated_host/text_conversion.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace sim {
namespace {

// The escape that begins at text[at], a backslash inside a quoted text, appended to `out`; `at`
// left on its last character. False when the backslash begins none of the escapes that
// printable() writes.
bool unescape(const std::string& text, size_t& at, std::string& out) {
  size_t end = text.size() - 1;  // the closing quote
  char next = at + 1 < end ? text[at + 1] : '\0';
  switch (next) {
    case 'n': out += '\n'; break;
    case 't': out += '\t'; break;
    case 'r': out += '\r'; break;
    case '\\': out += '\\'; break;
    case 'x': {
      auto hex = [&](size_t i) { return i < end && isxdigit((unsigned char)text[i]); };
      if (!hex(at + 2) || !hex(at + 3)) return false;
      out += char(strtol(text.substr(at + 2, 2).c_str(), nullptr, 16));
      at += 3;
      return true;
    }
    default: return false;
  }
  at += 1;
  return true;
}

// A whole number in decimal, or in hex after &h or 0x; false when it is not one or overflows.
bool wholeNumber(const std::string& text, long long& out, bool& overflow) {
  std::string digits = text;
  int base = 10;
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (digits.size() > 2 && (digits.compare(0, 2, "&h") == 0 || digits.compare(0, 2, "&H") == 0 ||
                            digits.compare(0, 2, "0x") == 0 || digits.compare(0, 2, "0X") == 0)) {
    digits.erase(0, 2);
    base = 16;
  }
  if (digits.empty() || !isxdigit((unsigned char)digits[0])) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long magnitude = strtoull(digits.c_str(), &end, base);
  if (*end != 0) return false;
  overflow = errno == ERANGE || magnitude > (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull);
  out = negative ? (long long)(0 - magnitude) : (long long)magnitude;
  return true;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}
}  // namespace

std::string shownCall(std::string_view text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    size_t slash = std::min(text.find('\\', at), text.size());
    shown += printable(text.substr(at, slash - at));
    if (slash == text.size()) break;
    // A backslash and the ASCII characters of its escape (\n, \\, \x41) stay as they were given.
    size_t most = slash + 1 < text.size() && text[slash + 1] == 'x' ? 4 : 2, length = 1;
    while (length < most && slash + length < text.size() && text[slash + length] >= 0x20 && text[slash + length] < 0x7F)
      ++length;
    shown += text.substr(slash, length);
    at = slash + length;
  }
  return shown;
}

bool parseCall(const std::string& text, CallText& call, std::string& error) {
  call.text = text;
  call.shown = shownCall(text);
  size_t open = text.find('(');
  std::string body = trim(text);
  if (open == std::string::npos || body.empty() || body.back() != ')') {
    error = "a call looks like Name(1, \"text\", 2.5); got: " + call.shown;
    return false;
  }
  call.method = trim(text.substr(0, open));
  if (call.method.empty()) {
    error = "the call names no method: " + call.shown;
    return false;
  }
  if (size_t dot = call.method.find('.'); dot != std::string::npos) call.receiver = trim(call.method.substr(0, dot));
  std::string inside = text.substr(open + 1, text.rfind(')') - open - 1);
  std::string current;
  bool quoted = false, any = false;
  int brackets = 0;  // an array's commas are its own
  for (char c : inside) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '[' || c == ']')) brackets += c == '[' ? 1 : -1;
    if (c == ',' && !quoted && brackets == 0) {
      call.arguments.push_back(trim(current));
      current.clear();
      any = true;
      continue;
    }
    current += c;
  }
  if (quoted) {
    error = "unterminated string in: " + call.shown;
    return false;
  }
  if (any || !trim(current).empty()) call.arguments.push_back(trim(current));
  for (auto& a : call.arguments)
    if (a.empty()) {
      error = "an empty argument in: " + call.shown;
      return false;
    }
  return true;
}

namespace {

// The elements between an array's brackets, split at the commas outside quotes; false when a
// bracket or quote is left open.
bool arrayElements(const std::string& text, std::vector<std::string>& elements) {
  std::string inside = trim(text.substr(1, text.size() - 2)), current;
  bool quoted = false;
  for (char c : inside) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '[' || c == ']')) return false;
    if (c == ',' && !quoted) {
      elements.push_back(trim(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!inside.empty()) elements.push_back(trim(current));
  return !quoted;
}

bool parseArray(const std::string& text, TypeKind element, Value& out, std::string& error, bool* outOfRange) {
  if (text == "nil") {
    out = nil;
    return true;
  }
  std::vector<std::string> elements;
  if (text.size() < 2 || text.front() != '[' || text.back() != ']' || !arrayElements(text, elements)) {
    error = text + " is not an array (write its elements in brackets: [1, 2], [] or nil)";
    return false;
  }
  Array array{element, std::vector<Value>(elements.size())};
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].empty() || !parseValue(elements[i], element, array.elements[i], error, outOfRange)) {
      error = "element " + std::to_string(i + 1) + " of " + text + ": " + (elements[i].empty() ? "empty" : error);
      return false;
    }
  }
  out = std::move(array);
  return true;
}

// The bytes of a string literal: in double quotes, a quote inside written twice, as the host
// language writes it; a backslash begins one of the escapes text is shown with.
bool unquoted(const std::string& text, std::string& inside, std::string& error) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    error = text + " is not a string (write it in double quotes)";
    return false;
  }
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '"' && (i + 2 >= text.size() || text[++i] != '"')) {
      error = text + " has a lone quote inside (write a quote as \"\")";
      return false;
    }
    if (text[i] != '\\') inside += text[i];
    else if (!unescape(text, i, inside)) {
      error = text + " has a backslash that begins no escape (\\n, \\t, \\r, \\\\ or \\xNN)";
      return false;
    }
  }
  return true;
}

// A string: a literal, UTF-8 text; or a literal after the word of its encoding, text converted to
// it (utf16"Ω≈"), or, after the word and "bytes", its bytes as they are (utf16 bytes"\x00\xD8").
bool parseString(const std::string& text, Value& out, std::string& error) {
  size_t quote = text.find('"');
  std::string prefix = trim(text.substr(0, std::min(quote, text.size())));
  std::string bytes, literal = quote == std::string::npos ? text : text.substr(quote);
  if (prefix.empty() || quote == std::string::npos) {
    if (!unquoted(literal, bytes, error)) return false;
    out = bytes;
    return true;
  }
  size_t space = prefix.find_first_of(" \t");
  std::string word = prefix.substr(0, space), rest = space == std::string::npos ? "" : trim(prefix.substr(space));
  uint32_t encoding = 0;
  if (!encodingNamed(word, encoding) || (!rest.empty() && rest != "bytes")) {
    error = text + " is not a string (write it in double quotes, after the word of its encoding if it is not "
                   "UTF-8: utf16\"text\", windows1252 bytes\"\\x81\")";
    return false;
  }
  if (!unquoted(literal, bytes, error)) return false;
  if (rest.empty() && encoding != kEncodingUTF8) {
    std::string converted;
    if (!convertText(bytes, kEncodingUTF8, encoding, converted)) {
      error = text + " is not UTF-8 text that " + word + " can write (its bytes as they are: " + word + " bytes\"...\")";
      return false;
    }
    bytes = converted;
  }
  out = stringValue(std::move(bytes), encoding);
  return true;
}

}  // namespace

std::string notABlock(const std::string& text) {
  return shownCall(text) + " is not a MemoryBlock (write its bytes as a string: MemoryBlock(\"\\x00ab\"), or new, or nil)";
}

namespace {

bool readValue(const std::string& text, TypeKind type, Value& out, std::string& error, bool* outOfRange,
               TypeKind element) {
  if (outOfRange) *outOfRange = false;
  if (type == TypeKind::Array) {
    if (isElementType(element)) return parseArray(text, element, out, error, outOfRange);
    error = std::string("an array of ") + describeType(element) + " cannot be written";
    return false;
  }
  auto refuse = [&](const std::string& why) {
    error = why;
    return false;
  };
  auto misfit = [&](const std::string& why) {
    if (outOfRange) *outOfRange = true;
    return refuse(why);
  };
  auto notA = [&] { return refuse("\"" + text + "\" is not " + describeType(type)); };
  long long whole = 0;
  bool overflow = false;
  switch (type) {
    case TypeKind::String: {
      if (text == "nil") {
        out = nil;
        return true;
      }
      return parseString(text, out, error);
    }
    case TypeKind::Boolean:
      if (text != "true" && text != "false") return refuse(text + " is not a boolean (true or false)");
      out = text == "true";
      return true;
    case TypeKind::Integer:
      if (!wholeNumber(text, whole, overflow)) return notA();
      if (overflow || whole < INT32_MIN || whole > INT32_MAX)
        return misfit(text + " does not fit an integer (32 bits, -2147483648 to 2147483647)");
      out = int32_t(whole);
      return true;
    case TypeKind::Color:
      if (!wholeNumber(text, whole, overflow)) return notA();
      if (overflow || whole < 0 || whole > UINT32_MAX) return misfit(text + " does not fit a color (&h0 to &hFFFFFFFF)");
      out = Color{uint32_t(whole)};
      return true;
    case TypeKind::Int64:
      if (!wholeNumber(text, whole, overflow)) return notA();
      if (overflow) return misfit(text + " does not fit an int64 (64 bits)");
      out = int64_t(whole);
      return true;
    case TypeKind::Double:
    case TypeKind::Single: {
      char* end = nullptr;
      errno = 0;
      // A single is read as one, rounded once: the text of a single reads back as that single.
      double d = type == TypeKind::Single ? strtof(text.c_str(), &end) : strtod(text.c_str(), &end);
      if (text.empty() || *end != 0 || isspace((unsigned char)text[0])) return notA();
      if (errno == ERANGE && isinf(d)) return misfit(text + " does not fit " + describeType(type));
      if (type == TypeKind::Double) out = d;
      else out = float(d);
      return true;
    }
    case TypeKind::Object: {
      // A block's bytes are written as a string's: MemoryBlock("\x00ab").
      static const std::string kBlock = "MemoryBlock(";
      if (text.size() > kBlock.size() && text.compare(0, kBlock.size(), kBlock) == 0 && text.back() == ')') {
        Value bytes;
        std::string inside = trim(text.substr(kBlock.size(), text.size() - kBlock.size() - 1));
        // (a block's bytes carry no encoding: a string with one is no block's)
        if (inside == "nil" || !parseValue(inside, TypeKind::String, bytes, error) ||
            !std::holds_alternative<std::string>(bytes))
          return refuse(notABlock(text));
        const std::string& b = std::get<std::string>(bytes);
        out = MemoryBlock{{b.begin(), b.end()}};
        return true;
      }
      if (text != "nil") return refuse(text + " is not an object (only nil can be written)");
      out = static_cast<REALobjectStruct*>(nullptr);
      return true;
    }
    case TypeKind::Array:  // (read above)
    case TypeKind::None: break;
  }
  return refuse("nothing can be passed as nothing");
}

}  // namespace

// A refusal quotes the text as it was given: shown on one line, as the call is.
bool parseValue(const std::string& text, TypeKind type, Value& out, std::string& error, bool* outOfRange,
                TypeKind element) {
  if (readValue(text, type, out, error, outOfRange, element)) return true;
  error = shownCall(error);
  return false;
}

std::string callText(const Host& host, const Declaration& declaration, const std::vector<Argument>& arguments) {
  std::string text = declaration.name + "(";
  for (size_t i = 0; i < arguments.size(); ++i)
    text += (i ? ", " : "") + (arguments[i].fresh ? std::string("new") : showValue(host, arguments[i].value));
  return text + ")";
}

std::string callText(const Host& host, const Method& method, const std::vector<Argument>& arguments) {
  std::string text = callText(host, method.declaration, arguments);
  return method.extension ? method.className + "." + text : text;
}

}  // namespace sim
