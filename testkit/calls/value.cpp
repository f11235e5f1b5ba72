// Typed values of method calls: converting them to a declared type, and writing them as the host
// language writes them.
#include <rbplugin/testkit/value.h>

#include <ctype.h>
#include <float.h>
#include <math.h>
#include <stdio.h>

#include <rbplugin/type_words.h>
#include "testkit/calls/encoding_words.h"
#include "testkit/simulated_host/printable.h"
#include "testkit/simulated_host/text_conversion.h"
#include <rbplugin/testkit/host.h>

namespace sim {
namespace {

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = char(tolower((unsigned char)c));
  return out;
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

// Control characters escaped, and a quote inside written twice: what is shown reads back as the
// same bytes.
std::string quoted(std::string_view bytes) {
  std::string text = "\"";
  for (char c : printable(bytes)) text += c == '"' ? "\"\"" : std::string(1, c);
  return text + "\"";
}

// Text in another encoding is shown as its text when its bytes read as text that converts back
// to the very same bytes; else as its bytes.
std::string showEncoded(const EncodedString& string) {
  std::string text, back;
  if (convertText(string.bytes, string.encoding, kEncodingUTF8, text) &&
      convertText(text, kEncodingUTF8, string.encoding, back) && back == string.bytes)
    return encodingWord(string.encoding) + quoted(text);
  return encodingWord(string.encoding) + " bytes" + quoted(string.bytes);
}

}  // namespace

void PrintTo(const EncodedString& string, std::ostream* out) { *out << showEncoded(string); }

EncodedString encodedString(const Value& value) {
  if (auto* text = std::get_if<std::string>(&value)) return {*text, kEncodingUTF8};
  if (auto* encoded = std::get_if<EncodedString>(&value)) return *encoded;
  return {};
}

Value stringValue(std::string bytes, uint32_t encoding) {
  if (encoding == kEncodingUTF8) return bytes;
  return EncodedString{std::move(bytes), encoding};
}

const char* describeType(TypeKind type) {
  switch (type) {
    case TypeKind::None: return "nothing";
    case TypeKind::String: return "a string";
    case TypeKind::Integer: return "an integer";
    case TypeKind::Double: return "a double";
    case TypeKind::Single: return "a single";
    case TypeKind::Boolean: return "a boolean";
    case TypeKind::Int64: return "an int64";
    case TypeKind::Color: return "a color";
    case TypeKind::Object: return "an object";
    case TypeKind::Array: return "an array";
  }
  return "?";
}

// The words come from the library's own table, the one method records are written from.
TypeKind typeNamed(std::string_view word) {
  std::string w = lower(word);
  if (w.empty()) return TypeKind::None;
#define RB_KIT_TYPE_NAMED(Type, Word, Kind) \
  if (w == lower(Word)) return TypeKind::Kind;
  RB_TYPE_WORDS(RB_KIT_TYPE_NAMED)
#undef RB_KIT_TYPE_NAMED
  // Any other word is a class; with "()", an array of that class's objects.
  return elementTypeOf(w) == TypeKind::Object ? TypeKind::Array : TypeKind::Object;
}

TypeKind elementTypeOf(std::string_view word) {
  if (word.size() <= 2 || word.substr(word.size() - 2) != "()") return TypeKind::None;
  return typeNamed(word.substr(0, word.size() - 2));
}

bool isElementType(TypeKind type) {
  return type != TypeKind::None && type != TypeKind::Color && type != TypeKind::Array;
}

namespace {

// Each element as the array's element type takes it; a refusal names the element, from 1.
bool convertArray(const Array& given, TypeKind element, Value& out, std::string& error) {
  Array converted{element, {}};
  converted.elements.resize(given.elements.size());
  for (size_t i = 0; i < given.elements.size(); ++i) {
    std::string why;
    const Value& e = given.elements[i];
    if (std::holds_alternative<Array>(e) || !convert(e, element, converted.elements[i], why)) {
      error = "element " + std::to_string(i + 1) + ": " + (why.empty() ? "an array is no element" : why);
      return false;
    }
  }
  out = std::move(converted);
  return true;
}

}  // namespace

bool convert(const Value& value, TypeKind type, Value& out, std::string& error, TypeKind element) {
  auto refuse = [&](const char* given) {
    error = std::string("cannot pass ") + given + " as " + describeType(type);
    return false;
  };
  if (std::holds_alternative<MemoryBlock>(value)) {
    // (that its parameter is a MemoryBlock is blockFits's to say: a type kind names no class)
    if (type != TypeKind::Object) return refuse("a MemoryBlock");
    out = value;
    return true;
  }
  if (const Array* array = std::get_if<Array>(&value)) {
    if (type != TypeKind::Array) return refuse("an array");
    return convertArray(*array, element, out, error);
  }
  if (const int32_t* i = std::get_if<int32_t>(&value)) {
    switch (type) {
      case TypeKind::Integer: out = *i; return true;
      case TypeKind::Int64: out = int64_t(*i); return true;
      case TypeKind::Double: out = double(*i); return true;
      case TypeKind::Single: out = float(*i); return true;
      case TypeKind::Color: out = Color{uint32_t(*i)}; return true;
      default: return refuse("an integer");
    }
  }
  if (const double* d = std::get_if<double>(&value)) {
    float single = 0;
    if (type == TypeKind::Double) out = *d;
    else if (type == TypeKind::Single && toSingle(*d, single)) out = single;
    else return refuse(type == TypeKind::Single ? "a double beyond a single's range" : "a double");
    return true;
  }
  if (std::holds_alternative<Nil>(value)) {
    if (type == TypeKind::String || type == TypeKind::Array) out = nil;
    else if (type == TypeKind::Object) out = static_cast<REALobjectStruct*>(nullptr);
    else return refuse("nil");
    return true;
  }
  static const TypeKind kTypeOf[] = {TypeKind::None,  TypeKind::String,  TypeKind::Integer,
                                      TypeKind::Double, TypeKind::Single, TypeKind::Boolean,
                                      TypeKind::Int64, TypeKind::Color,   TypeKind::Object,
                                      TypeKind::None,  TypeKind::Array};
  // (a string in any encoding is a string)
  TypeKind given = std::holds_alternative<EncodedString>(value) ? TypeKind::String : kTypeOf[value.index()];
  if (given != type) return refuse(describeType(given));
  out = value;
  return true;
}

std::string showValue(const Host& host, const Value& value) {
  char text[64];
  if (const MemoryBlock* block = std::get_if<MemoryBlock>(&value))
    return "MemoryBlock(" + quoted({reinterpret_cast<const char*>(block->bytes.data()), block->bytes.size()}) + ")";
  if (auto* encoded = std::get_if<EncodedString>(&value))
    return encoded->encoding == kEncodingUTF8 ? quoted(encoded->bytes) : showEncoded(*encoded);
  switch (value.index()) {
    case 0: return "nothing";
    case 1: return quoted(std::get<std::string>(value));
    case 2: return std::to_string(std::get<int32_t>(value));
    case 3: snprintf(text, sizeof text, "%.17g", std::get<double>(value)); return text;
    case 4: snprintf(text, sizeof text, "%.9g", double(std::get<float>(value))); return text;
    case 5: return std::get<bool>(value) ? "true" : "false";
    case 6: return std::to_string(std::get<int64_t>(value));
    case 7: snprintf(text, sizeof text, "&h%08X", std::get<Color>(value).rgb); return text;
    case 9: return "nil";
    case 10: {
      std::string text = "[";
      for (const Value& element : std::get<Array>(value).elements)
        text += (text.size() > 1 ? ", " : "") + showValue(host, element);
      return text + "]";
    }
    default: {
      REALobjectStruct* object = std::get<REALobjectStruct*>(value);
      if (object == nullptr) return "nil";
      return host.showArgument(handle(uint32_t(uintptr_t(object))));
    }
  }
}

}  // namespace sim
