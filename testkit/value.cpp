// Typed values of method calls: reading them from text, converting them to a declared type, and
// showing them.
#include <rbplugin/testkit/value.h>

#include <ctype.h>
#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rbplugin/type_words.h>
#include <rbplugin/testkit/printable.h>
#include <rbplugin/testkit/simhost.h>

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

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = char(tolower((unsigned char)c));
  return out;
}

const char* nameOf(ValueType type) {
  switch (type) {
    case ValueType::kNone: return "nothing";
    case ValueType::kString: return "a string";
    case ValueType::kInteger: return "an integer";
    case ValueType::kDouble: return "a double";
    case ValueType::kSingle: return "a single";
    case ValueType::kBoolean: return "a boolean";
    case ValueType::kInt64: return "an int64";
    case ValueType::kColor: return "a color";
    case ValueType::kObject: return "an object";
  }
  return "?";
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

// A double as a single, rounded to the nearest as the processor rounds it: a double up to halfway
// past the largest single is that single (as its shortest decimal text is); beyond, none.
bool toSingle(double d, float& out) {
  constexpr double kHalfwayPastLargest = 0x1.ffffffp127;
  if (!isfinite(d)) out = float(d);
  else if (fabs(d) >= kHalfwayPastLargest) return false;
  else out = fabs(d) > FLT_MAX ? (d > 0 ? FLT_MAX : -FLT_MAX) : float(d);
  return true;
}

}  // namespace

// The words come from the library's own table, the one method records are written from.
ValueType typeNamed(std::string_view word) {
  std::string w = lower(word);
  if (w.empty()) return ValueType::kNone;
#define RB_KIT_TYPE_NAMED(Type, Word, Kind) \
  if (w == lower(Word)) return ValueType::k##Kind;
  RB_TYPE_WORDS(RB_KIT_TYPE_NAMED)
#undef RB_KIT_TYPE_NAMED
  return ValueType::kObject;
}

bool convert(const Value& value, ValueType type, Value& out, std::string& error) {
  auto refuse = [&](const char* given) {
    error = std::string("cannot pass ") + given + " as " + nameOf(type);
    return false;
  };
  if (const int32_t* i = std::get_if<int32_t>(&value)) {
    switch (type) {
      case ValueType::kInteger: out = *i; return true;
      case ValueType::kInt64: out = int64_t(*i); return true;
      case ValueType::kDouble: out = double(*i); return true;
      case ValueType::kSingle: out = float(*i); return true;
      case ValueType::kColor: out = Color{uint32_t(*i)}; return true;
      default: return refuse("an integer");
    }
  }
  if (const double* d = std::get_if<double>(&value)) {
    float single = 0;
    if (type == ValueType::kDouble) out = *d;
    else if (type == ValueType::kSingle && toSingle(*d, single)) out = single;
    else return refuse(type == ValueType::kSingle ? "a double beyond a single's range" : "a double");
    return true;
  }
  if (std::holds_alternative<Nil>(value)) {
    if (type == ValueType::kString) out = nil;
    else if (type == ValueType::kObject) out = static_cast<REALobjectStruct*>(nullptr);
    else return refuse("nil");
    return true;
  }
  static const ValueType kTypeOf[] = {ValueType::kNone,  ValueType::kString,  ValueType::kInteger,
                                      ValueType::kDouble, ValueType::kSingle, ValueType::kBoolean,
                                      ValueType::kInt64, ValueType::kColor,   ValueType::kObject};
  ValueType given = kTypeOf[value.index()];
  if (given != type) return refuse(nameOf(given));
  out = value;
  return true;
}

bool parseValue(const std::string& text, ValueType type, Value& out, std::string& error) {
  auto refuse = [&](const std::string& why) {
    error = why;
    return false;
  };
  auto notA = [&] { return refuse("\"" + text + "\" is not " + nameOf(type)); };
  long long whole = 0;
  bool overflow = false;
  switch (type) {
    case ValueType::kString: {
      if (text == "nil") {
        out = nil;
        return true;
      }
      // In double quotes; a quote inside is written twice, as the host language writes it.
      if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return refuse(text + " is not a string (write it in double quotes)");
      // A backslash begins one of the escapes the tool shows text with: \n, \t, \r, \\, \xNN.
      std::string inside;
      for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '"' && (i + 2 >= text.size() || text[++i] != '"'))
          return refuse(text + " has a lone quote inside (write a quote as \"\")");
        if (text[i] != '\\') inside += text[i];
        else if (!unescape(text, i, inside))
          return refuse(text + " has a backslash that begins no escape (\\n, \\t, \\r, \\\\ or \\xNN)");
      }
      out = inside;
      return true;
    }
    case ValueType::kBoolean:
      if (text != "true" && text != "false") return refuse(text + " is not a boolean (true or false)");
      out = text == "true";
      return true;
    case ValueType::kInteger:
      if (!wholeNumber(text, whole, overflow)) return notA();
      if (overflow || whole < INT32_MIN || whole > INT32_MAX)
        return refuse(text + " does not fit an integer (32 bits, -2147483648 to 2147483647)");
      out = int32_t(whole);
      return true;
    case ValueType::kColor:
      if (!wholeNumber(text, whole, overflow)) return notA();
      if (overflow || whole < 0 || whole > UINT32_MAX) return refuse(text + " does not fit a color (&h0 to &hFFFFFFFF)");
      out = Color{uint32_t(whole)};
      return true;
    case ValueType::kInt64:
      if (!wholeNumber(text, whole, overflow)) return notA();
      if (overflow) return refuse(text + " does not fit an int64 (64 bits)");
      out = int64_t(whole);
      return true;
    case ValueType::kDouble:
    case ValueType::kSingle: {
      char* end = nullptr;
      errno = 0;
      // A single is read as one, rounded once: the text of a single reads back as that single.
      double d = type == ValueType::kSingle ? strtof(text.c_str(), &end) : strtod(text.c_str(), &end);
      if (text.empty() || *end != 0 || isspace((unsigned char)text[0])) return notA();
      if (errno == ERANGE && isinf(d)) return refuse(text + " does not fit " + nameOf(type));
      if (type == ValueType::kDouble) out = d;
      else out = float(d);
      return true;
    }
    case ValueType::kObject:
      if (text != "nil") return refuse(text + " is not an object (only nil can be written)");
      out = static_cast<REALobjectStruct*>(nullptr);
      return true;
    case ValueType::kNone: break;
  }
  return refuse("nothing can be passed as nothing");
}

std::string show(const Host& host, const Value& value) {
  char text[64];
  switch (value.index()) {
    case 0: return "nothing";
    case 1: {
      // Control characters escaped, and a quote inside written twice: what is shown reads back
      // as the same string.
      std::string text = "\"";
      for (char c : printable(std::get<std::string>(value))) text += c == '"' ? "\"\"" : std::string(1, c);
      return text + "\"";
    }
    case 2: return std::to_string(std::get<int32_t>(value));
    case 3: snprintf(text, sizeof text, "%.17g", std::get<double>(value)); return text;
    case 4: snprintf(text, sizeof text, "%.9g", double(std::get<float>(value))); return text;
    case 5: return std::get<bool>(value) ? "true" : "false";
    case 6: return std::to_string(std::get<int64_t>(value));
    case 7: snprintf(text, sizeof text, "&h%08X", std::get<Color>(value).rgb); return text;
    case 9: return "nil";
    default: {
      REALobjectStruct* object = std::get<REALobjectStruct*>(value);
      if (object == nullptr) return "nil";
      return host.show(handle(uint32_t(uintptr_t(object))));
    }
  }
}

}  // namespace sim
