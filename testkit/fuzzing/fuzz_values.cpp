// Edge values per declared type, random draws, simpler values for shrinking, and the call's text.
#include "testkit/fuzzing/fuzz_values.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <limits>

#include "testkit/calls/block_values.h"
#include "testkit/fuzzing/fuzz_arrays.h"
#include "testkit/fuzzing/fuzz_blocks.h"
#include "testkit/fuzzing/fuzz_encodings.h"

namespace sim {
namespace {

// A small fast generator whose whole state is one number: a call's draws follow from its seed.
struct Draw {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return uint32_t(next() % n); }
};

uint64_t nameHash(const std::string& name) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// A NaN as its text reads back: the quiet NaN of its sign, without a payload.
double plainNaN(double d) { return isnan(d) ? copysign(std::numeric_limits<double>::quiet_NaN(), d) : d; }

Argument plainValue(TypeKind type) {
  switch (type) {
    case TypeKind::String: return {std::string("text")};
    case TypeKind::Integer: return {int32_t(1)};
    case TypeKind::Int64: return {int64_t(1)};
    case TypeKind::Double: return {1.5};
    case TypeKind::Single: return {1.5f};
    case TypeKind::Boolean: return {false};
    case TypeKind::Color: return {Color{0x00FF8000}};
    case TypeKind::Object: return {Value(), true};
    case TypeKind::Array:  // (an array's plain value is made from its element's: plainArgument)
    case TypeKind::None: break;
  }
  return {};
}

std::string randomText(Draw& draw) {
  uint32_t kind = draw.below(8);
  size_t length = kind < 6 ? draw.below(16) : kind == 6 ? 16 + draw.below(284) : 300 + draw.below(3700);
  std::string text(length, ' ');
  for (char& c : text) c = char(draw.below(4) ? 0x20 + draw.below(95) : draw.below(256));
  return text;
}

Argument randomValue(TypeKind type, Draw& draw) {
  uint32_t kind = draw.below(3);
  uint64_t bits = draw.next();
  switch (type) {
    case TypeKind::String: {
      // One string in three in another encoding, its characters made from a text's bytes.
      std::string text = randomText(draw);
      if (draw.below(3)) return {text};
      return {randomEncoded(text, [&](uint32_t n) { return draw.below(n); })};
    }
    case TypeKind::Integer:
      if (kind == 0) return {int32_t(draw.below(256)) - 128};
      if (kind == 1) return {int32_t(uint32_t(bits))};
      return {int32_t((uint32_t(1) << draw.below(32)) + draw.below(3) - 1)};
    case TypeKind::Int64:
      if (kind == 0) return {int64_t(draw.below(256)) - 128};
      if (kind == 1) return {int64_t(bits)};
      return {int64_t((uint64_t(1) << draw.below(64)) + draw.below(3) - 1)};
    case TypeKind::Double: {
      double d;
      memcpy(&d, &bits, sizeof d);
      if (kind == 0) return {double(int32_t(draw.below(2001)) - 1000)};
      if (kind == 1) return {plainNaN(d)};
      return {double(int32_t(uint32_t(bits))) / 1000};
    }
    case TypeKind::Single: {
      float f;
      uint32_t word = uint32_t(bits);
      memcpy(&f, &word, sizeof f);
      if (kind == 0) return {float(int32_t(draw.below(2001)) - 1000)};
      if (kind == 1) return {float(plainNaN(f))};
      return {float(int32_t(word) % 1000000) / 1000};
    }
    case TypeKind::Boolean: return {bool(bits & 1)};
    case TypeKind::Color: return {Color{uint32_t(bits)}};
    case TypeKind::Object: return kind == 0 ? Argument{static_cast<REALobjectStruct*>(nullptr)} : Argument{Value(), true};
    case TypeKind::Array:  // (randomArgument)
    case TypeKind::None: break;
  }
  return {};
}

bool isZero(double d) { return d == 0 && !signbit(d); }

// Whole numbers between 0 and v, nearest 0 first: 0, then v less a half, a quarter, ... of it,
// down to v less 1. Taking the first that still fails, again and again, bisects toward the value
// nearest 0 that fails, a few dozen tries for any 64-bit value.
template <typename Whole>
std::vector<Whole> simplerWholes(Whole v) {
  if (v == 0) return {};
  std::vector<Whole> out{0};
  for (Whole part = v / 2; part != 0; part /= 2) out.push_back(v - part);
  return out;
}

// Simpler doubles: 0; for a NaN, 1; for a fraction, its whole part; for a whole number, those
// nearer 0 as for integers (from 2^53 for one past it or an infinity, where doubles stop being
// every whole number).
std::vector<double> simplerDoubles(double d) {
  constexpr double kWholeDoubles = 9007199254740992.0;  // 2^53
  std::vector<double> out;
  if (!isZero(d)) out.push_back(0.0);
  if (isnan(d)) {
    out.push_back(1.0);
  } else if (fabs(d) > kWholeDoubles) {
    out.push_back(copysign(kWholeDoubles, d));
  } else if (trunc(d) != d) {
    out.push_back(trunc(d));
  } else {
    for (int64_t w : simplerWholes(int64_t(d)))
      if (w != 0) out.push_back(double(w));
  }
  return out;
}

// The length a long text is cut by at the least, for the reason simplerTexts gives.
size_t finestCut(size_t length) { return length > 1024 ? length / 64 : 1; }

// Shorter texts (the first part, the last part), then, for a short one, one unit made plain.
// Texts are cut at whole units of `unit` bytes (a UTF-16 text at its 16-bit units), a last part
// unit counting as one.
std::vector<std::string> simplerTexts(const std::string& s, size_t unit = 1, const std::string& plain = "a") {
  std::vector<std::string> out;
  if (s.empty()) return out;
  out.push_back("");
  size_t units = (s.size() + unit - 1) / unit;
  auto first = [&](size_t n) { return s.substr(0, n * unit); };
  auto from = [&](size_t n) { return n * unit < s.size() ? s.substr(n * unit) : std::string(); };
  // A long text is not cut by less than a 64th of it: a fault that takes a long text (a deep
  // recursion, say) fails from a length that moves with how deep the call sits, and the shortest
  // that failed here may not fail in the process that runs the printed call.
  size_t finest = finestCut(units);
  for (size_t cut = units / 2; cut >= finest && cut > 0; cut /= 2) out.push_back(first(units - cut));
  if (units > 1) out.push_back(from(units / 2));
  // Pieces cut out anywhere, the largest first: what fails only with some of the text keeps it.
  // (A long text is first cut from its end; this many candidates of it would cost too much.)
  for (size_t piece = units <= 1024 ? units / 2 : 0; piece > 0; piece /= 2)
    for (size_t at = 0; at + piece <= units; at += piece) out.push_back(first(at) + from(at + piece));
  if (units <= 32)
    for (size_t i = 0; i < units; ++i)
      if (s.substr(i * unit, unit) != plain) out.push_back(first(i) + plain + from(i + 1));
  return out;
}

template <typename T>
void add(std::vector<Value>& out, T value) {
  out.emplace_back(std::in_place_type<T>, std::move(value));
}

std::vector<Value> simplerValues(const Value& v) {
  std::vector<Value> out;
  if (auto* s = std::get_if<std::string>(&v))
    for (auto& t : simplerTexts(*s)) add(out, t);
  // Text in another encoding: first the plainest string, "" in UTF-8; then shorter and plainer
  // ones in its own encoding, which a fault that takes the encoding keeps.
  if (auto* e = std::get_if<EncodedString>(&v)) {
    add(out, std::string());
    for (auto& t : simplerTexts(e->bytes, unitOf(e->encoding), plainUnit(e->encoding))) add(out, EncodedString{t, e->encoding});
  }
  if (auto* i = std::get_if<int32_t>(&v))
    for (auto w : simplerWholes(*i)) add(out, w);
  if (auto* i = std::get_if<int64_t>(&v))
    for (auto w : simplerWholes(*i)) add(out, w);
  if (auto* d = std::get_if<double>(&v))
    for (double s : simplerDoubles(*d)) add(out, s);
  if (auto* f = std::get_if<float>(&v))
    for (double s : simplerDoubles(*f)) add(out, float(s));
  if (auto* c = std::get_if<Color>(&v))
    for (auto w : simplerWholes(int64_t(c->rgb))) add(out, Color{uint32_t(w)});
  if (auto* b = std::get_if<bool>(&v); b && *b) add(out, false);
  // A single's candidates are doubles rounded to it: one may round back to the value itself
  // (to the bit: -0 is simpler as 0).
  if (auto* f = std::get_if<float>(&v))
    std::erase_if(out, [&](const Value& c) { return std::get<float>(c) == *f && signbit(std::get<float>(c)) == signbit(*f); });
  if (auto* a = std::get_if<Array>(&v))
    for (Array& s : simplerArrays(*a, simplerValues)) add(out, std::move(s));
  if (auto* b = std::get_if<MemoryBlock>(&v))
    for (MemoryBlock& s : simplerBlocks(*b, [](const std::string& bytes) { return simplerTexts(bytes); })) add(out, std::move(s));
  return out;
}

}  // namespace

namespace {

std::vector<Argument> edgesOf(TypeKind type) {
  using D = std::numeric_limits<double>;
  using F = std::numeric_limits<float>;
  switch (type) {
    case TypeKind::String:
      return {{nil},
              {std::string()},
              {std::string("a")},
              {std::string("caf\xE9 na\xEFve \x80")},  // Windows-1252 bytes, not UTF-8
              {std::string("\xC3\x28 \xFF\xFE \xED\xA0\x80")},  // no UTF-8 reads these
              {std::string("a\0b", 3)},
              // (the megabyte stays last: see fuzzArguments)
              {std::string(1 << 20, 'x')}};
    case TypeKind::Integer:
      return {{int32_t(0)}, {int32_t(1)}, {int32_t(-1)}, {INT32_MIN}, {INT32_MAX}};
    case TypeKind::Int64:
      return {{int64_t(0)}, {int64_t(1)}, {int64_t(-1)}, {INT64_MIN}, {INT64_MAX}, {int64_t(INT32_MIN)}, {int64_t(INT32_MAX)}};
    case TypeKind::Double:
      return {{0.0}, {-0.0}, {D::quiet_NaN()}, {D::infinity()}, {-D::infinity()}, {D::denorm_min()},
              {DBL_MIN}, {DBL_MAX}, {-DBL_MAX}};
    case TypeKind::Single:
      return {{0.0f}, {-0.0f}, {F::quiet_NaN()}, {F::infinity()}, {-F::infinity()}, {F::denorm_min()},
              {FLT_MIN}, {FLT_MAX}, {-FLT_MAX}};
    case TypeKind::Color:
      return {{Color{0}}, {Color{0xFFFFFF}}, {Color{0xFFFFFFFF}}, {Color{0xFF000000}}};
    case TypeKind::Boolean: return {{true}, {false}};
    case TypeKind::Object: return {{static_cast<REALobjectStruct*>(nullptr)}, {Value(), true}};
    case TypeKind::Array:  // (arrayEdgeValues)
    case TypeKind::None: break;
  }
  return {};
}

// An element's plain value: an array holds no fresh object, but nil.
Value plainElement(TypeKind element) {
  if (element == TypeKind::Object) return static_cast<REALobjectStruct*>(nullptr);
  return plainValue(element).value;
}

Argument plainArgument(const std::string& type) {
  TypeKind element = elementTypeOf(type);
  if (element == TypeKind::None) return plainValue(typeNamed(type));
  return {Array{element, {plainElement(element)}}};
}

// Mostly short arrays, now and then a long one.
Argument randomArgument(const std::string& type, Draw& draw) {
  if (isBlockType(type))
    return draw.below(4) ? Argument{randomBlock([&](uint32_t n) { return draw.below(n); })} : randomValue(TypeKind::Object, draw);
  TypeKind element = elementTypeOf(type);
  if (element == TypeKind::None) return randomValue(typeNamed(type), draw);
  uint32_t count = draw.below(8) ? draw.below(9) : 9 + draw.below(300);
  return {randomArray(element, count, [&] {
    return element == TypeKind::Object ? plainElement(element) : randomValue(element, draw).value;
  })};
}

// Made once for each element type, when first asked for.
const std::vector<Argument>& arrayEdgeValues(TypeKind element) {
  static std::vector<Argument> edges[int(TypeKind::Array) + 1];
  static bool made[int(TypeKind::Array) + 1] = {};
  if (!made[int(element)]) {
    edges[int(element)] = arrayEdges(element, edgesOf(element), plainElement(element));
    made[int(element)] = true;
  }
  return edges[int(element)];
}

}  // namespace

// The plain strings' edges, with the strings in other encodings before the last, the megabyte.
std::vector<Argument> stringEdges() {
  std::vector<Argument> edges = edgesOf(TypeKind::String), encoded = encodedEdges();
  edges.insert(edges.end() - 1, encoded.begin(), encoded.end());
  return edges;
}

// Made once: a megabyte string is not made again for every call.
const std::vector<Argument>& edgeValues(const std::string& type) {
  if (isBlockType(type)) {
    static const std::vector<Argument> kBlockEdges = blockEdges();
    return kBlockEdges;
  }
  if (TypeKind element = elementTypeOf(type); element != TypeKind::None) {
    static const std::vector<Argument> kNone;  // (no declaration the kit reads has such an array)
    return isElementType(element) ? arrayEdgeValues(element) : kNone;
  }
  static const std::vector<Argument> kEdges[] = {
      {}, stringEdges(), edgesOf(TypeKind::Integer), edgesOf(TypeKind::Double),
      edgesOf(TypeKind::Single), edgesOf(TypeKind::Boolean), edgesOf(TypeKind::Int64),
      edgesOf(TypeKind::Color), edgesOf(TypeKind::Object)};
  return kEdges[int(typeNamed(type))];
}

std::vector<Argument> fuzzArguments(const Declaration& declaration, uint64_t seed, long index) {
  const auto& parameters = declaration.parameters;
  std::vector<Argument> arguments;
  for (auto& p : parameters) arguments.push_back(plainArgument(p.type));
  long edge = index;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::vector<Argument>& edges = edgeValues(parameters[i].type);
    if (edge < long(edges.size())) {
      arguments[i] = edges[size_t(edge)];
      return arguments;
    }
    edge -= long(edges.size());
  }
  Draw draw{seed ^ nameHash(declaration.name) ^ (uint64_t(index) * 0xD1B54A32D192ED03ull)};
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (draw.below(4) == 0) {
      // The megabyte, last of the string edges, is made once, in its own call: not in draws.
      const std::vector<Argument>& edges = edgeValues(parameters[i].type);
      TypeKind type = typeNamed(parameters[i].type);
      bool costlyLast = type == TypeKind::String || type == TypeKind::Array || isBlockType(parameters[i].type);
      arguments[i] = edges[draw.below(uint32_t(edges.size() - (costlyLast ? 1 : 0)))];
    } else {
      arguments[i] = randomArgument(parameters[i].type, draw);
    }
  }
  return arguments;
}

std::vector<std::vector<Argument>> simplerArguments(const Declaration& declaration,
                                                        const std::vector<Argument>& current) {
  std::vector<std::vector<Argument>> out;
  for (size_t i = 0; i < current.size() && i < declaration.parameters.size(); ++i) {
    if (current[i].fresh) continue;
    for (Value& simpler : simplerValues(current[i].value)) {
      std::vector<Argument> candidate = current;
      candidate[i].value = std::move(simpler);
      out.push_back(std::move(candidate));
    }
  }
  return out;
}

std::optional<Value> simplestOf(const Value& failing) {
  Value simplest;
  if (std::holds_alternative<std::string>(failing)) simplest = std::string();
  else if (std::holds_alternative<MemoryBlock>(failing)) simplest = MemoryBlock{};
  else if (auto* e = std::get_if<EncodedString>(&failing)) simplest = EncodedString{"", e->encoding};
  else if (std::holds_alternative<int32_t>(failing)) simplest = int32_t(0);
  else if (std::holds_alternative<int64_t>(failing)) simplest = int64_t(0);
  else if (std::holds_alternative<double>(failing)) simplest = 0.0;
  else if (std::holds_alternative<float>(failing)) simplest = 0.0f;
  else if (std::holds_alternative<Color>(failing)) simplest = Color{0};
  else return std::nullopt;
  if (simplest == failing) return std::nullopt;
  return simplest;
}

namespace {

// Halfway between two whole numbers on one side of 0 (or one of them 0), where the difference
// cannot overflow.
template <typename Whole>
std::optional<Whole> halfway(Whole passing, Whole failing) {
  Whole step = (failing - passing) / 2;
  if (step == 0) return std::nullopt;
  return Whole(passing + step);
}

// Halfway for doubles: by whole numbers up to 2^53, by powers of 2 past it (a double's exponent
// bisects in a dozen tries what its value would take a thousand for); a NaN does not bisect.
std::optional<double> halfwayDouble(double passing, double failing) {
  constexpr double kWholeDoubles = 9007199254740992.0;  // 2^53
  if (isnan(passing) || isnan(failing) || (signbit(passing) != signbit(failing) && passing != 0)) return std::nullopt;
  if (fabs(failing) > kWholeDoubles) {
    int low = fabs(passing) > kWholeDoubles ? ilogb(passing) : 53;
    int high = isinf(failing) ? DBL_MAX_EXP : ilogb(failing);
    if (high - low <= 1) return fabs(passing) < kWholeDoubles ? std::optional<double>(copysign(kWholeDoubles, failing)) : std::nullopt;
    return copysign(ldexp(1.0, low + (high - low) / 2), failing);
  }
  std::optional<int64_t> whole = halfway(int64_t(passing), int64_t(failing));
  if (!whole) return std::nullopt;
  return double(*whole);
}

// The first part of a failing text halfway in length from a shorter one that passed, cut at a
// whole unit.
std::optional<std::string> halfText(size_t passingBytes, const std::string& failing, size_t unit) {
  size_t shorter = passingBytes / unit, units = failing.size() / unit;
  if (shorter >= units || units - shorter <= finestCut(units)) return std::nullopt;
  return failing.substr(0, (shorter + (units - shorter) / 2) * unit);
}

}  // namespace

std::optional<Value> between(const Value& passing, const Value& failing) {
  if (passing.index() != failing.index()) return std::nullopt;
  if (auto* f = std::get_if<std::string>(&failing)) {
    if (auto half = halfText(std::get<std::string>(passing).size(), *f, 1)) return *half;
    return std::nullopt;
  }
  if (auto* f = std::get_if<EncodedString>(&failing)) {
    const EncodedString& p = std::get<EncodedString>(passing);
    if (p.encoding != f->encoding) return std::nullopt;
    if (auto half = halfText(p.bytes.size(), f->bytes, unitOf(f->encoding))) return EncodedString{*half, f->encoding};
    return std::nullopt;
  }
  if (auto* f = std::get_if<MemoryBlock>(&failing)) {
    const std::vector<unsigned char>& bytes = f->bytes;
    size_t shorter = std::get<MemoryBlock>(passing).bytes.size();
    if (shorter >= bytes.size() || bytes.size() - shorter <= finestCut(bytes.size())) return std::nullopt;
    return MemoryBlock{{bytes.begin(), bytes.begin() + long(shorter + (bytes.size() - shorter) / 2)}};
  }
  if (auto* f = std::get_if<int32_t>(&failing))
    if (auto w = halfway(std::get<int32_t>(passing), *f)) return *w;
  if (auto* f = std::get_if<int64_t>(&failing))
    if (auto w = halfway(std::get<int64_t>(passing), *f)) return *w;
  if (auto* f = std::get_if<Color>(&failing))
    if (auto w = halfway(int64_t(std::get<Color>(passing).rgb), int64_t(f->rgb))) return Color{uint32_t(*w)};
  if (auto* f = std::get_if<double>(&failing))
    if (auto d = halfwayDouble(std::get<double>(passing), *f)) return *d;
  if (auto* f = std::get_if<float>(&failing))
    if (auto d = halfwayDouble(std::get<float>(passing), *f); d && float(*d) != *f && float(*d) != std::get<float>(passing))
      return float(*d);
  return std::nullopt;
}

}  // namespace sim
