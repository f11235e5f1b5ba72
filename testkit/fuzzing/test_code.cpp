// Values as C++ a fixture's call takes: each written so that it converts to the same Value.
#include "testkit/fuzzing/test_code.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>

namespace sim {
namespace {

// A C++ string literal; bytes that are not printable as octal escapes, which unlike \x take at
// most three digits and so cannot run into the text after them.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  out += '"';
  // A NUL inside ends a plain literal: the length says where it ends.
  if (text.find('\0') != std::string::npos) return "std::string(" + out + ", " + std::to_string(text.size()) + ")";
  return out;
}

std::string floating(double d, const char* suffix, const char* type) {
  if (isnan(d)) return std::string(signbit(d) ? "-" : "") + "std::numeric_limits<" + type + ">::quiet_NaN()";
  if (isinf(d)) return std::string(d < 0 ? "-" : "") + "std::numeric_limits<" + type + ">::infinity()";
  char text[40];
  snprintf(text, sizeof text, "%.17g", d);
  std::string out = text;
  // A literal without a point or an exponent would be an integer.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out + suffix;
}

// A label as the interface names it: kEncodingUTF16; any other code as a number.
std::string encodingCode(uint32_t encoding) {
  switch (encoding) {
    case kEncodingMacRoman: return "kEncodingMacRoman";
    case kEncodingUTF16: return "kEncodingUTF16";
    case kEncodingWindowsLatin1: return "kEncodingWindowsLatin1";
    case kEncodingASCII: return "kEncodingASCII";
    case kEncodingUTF8: return "kEncodingUTF8";
    case kEncodingUTF32: return "kEncodingUTF32";
  }
  char text[16];
  snprintf(text, sizeof text, "0x%X", encoding);
  return text;
}

std::string code(const Value& v, const std::string& type) {
  if (auto* s = std::get_if<std::string>(&v)) return literal(*s);
  if (auto* e = std::get_if<EncodedString>(&v))
    return "sim::EncodedString{" + literal(e->bytes) + ", " + encodingCode(e->encoding) + "}";
  if (auto* i = std::get_if<int32_t>(&v)) return *i == INT32_MIN ? "INT32_MIN" : std::to_string(*i);
  if (auto* i = std::get_if<int64_t>(&v)) return *i == INT64_MIN ? "INT64_MIN" : "int64_t(" + std::to_string(*i) + ")";
  if (auto* d = std::get_if<double>(&v)) return floating(*d, "", "double");
  if (auto* f = std::get_if<float>(&v)) return floating(*f, "f", "float");
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto* c = std::get_if<Color>(&v)) {
    char text[32];
    snprintf(text, sizeof text, "sim::Color{0x%08X}", c->rgb);
    return text;
  }
  if (std::holds_alternative<REALobjectStruct*>(v) && std::get<REALobjectStruct*>(v) == nullptr)
    return "static_cast<REALobjectStruct*>(nullptr)";
  if (std::holds_alternative<Nil>(v)) return "sim::nil";
  if (auto* block = std::get_if<MemoryBlock>(&v)) {
    std::string out = "sim::MemoryBlock{{";
    char text[8];
    for (size_t i = 0; i < block->bytes.size(); ++i) {
      snprintf(text, sizeof text, "%s0x%02X", i ? ", " : "", block->bytes[i]);
      out += text;
    }
    return out + "}}";
  }
  return "instance(\"" + type + "\")";  // an object: a fresh one of the parameter's class
}

// The variable that holds the object a class's methods run on: the class's name, lowered.
std::string selfName(const std::string& className) {
  std::string name = className;
  if (!name.empty()) name[0] = char(tolower((unsigned char)name[0]));
  return name;
}

}  // namespace

std::string testCode(const Method& method, const std::vector<Argument>& arguments) {
  const Declaration& d = method.declaration;
  std::string name = method.global() ? d.name : method.className + "." + d.name;
  // A class extension's method runs on a new object of its class, as call() makes one.
  bool shared = !method.global() && !method.extension;
  std::string out = shared ? "callOn(" + selfName(method.className) + ", \"" + name + "\"" : "call(\"" + name + "\"";
  if (!arguments.empty()) {
    out += ", {";
    for (size_t i = 0; i < arguments.size(); ++i) {
      std::string type = i < d.parameters.size() ? d.parameters[i].type : "";
      out += (i ? ", " : "") + (arguments[i].fresh ? "instance(\"" + type + "\")" : code(arguments[i].value, type));
    }
    out += "}";
  }
  return out + ");";
}

std::string testCodeOfSelf(const std::string& className) {
  return "REALobjectStruct* " + selfName(className) + " = instance(\"" + className + "\");";
}

}  // namespace sim
