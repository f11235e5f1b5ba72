// Arrays for fuzzed calls.
#include "testkit/fuzzing/fuzz_arrays.h"

#include <string>

namespace sim {
namespace {

constexpr size_t kLargeArray = 1 << 14;
// An element edge too costly to make in an array of its own on every call that draws it (a
// string's megabyte): the string's own edges bring it.
constexpr size_t kLongestElementText = 1 << 16;

// An element of an array: what an object's edges make fresh, an array holds as nil.
Value elementOf(TypeKind element, const Argument& argument) {
  if (element == TypeKind::Object) return static_cast<REALobjectStruct*>(nullptr);
  return argument.value;
}

bool costly(const Value& v) {
  const std::string* text = std::get_if<std::string>(&v);
  return text && text->size() > kLongestElementText;
}

}  // namespace

std::vector<Argument> arrayEdges(TypeKind element, const std::vector<Argument>& elementEdges, const Value& plain) {
  std::vector<Argument> edges{{nil}, {Array{element, {}}}, {Array{element, {plain}}}};
  Array all{element, {}};
  for (const Argument& e : elementEdges) {
    Value v = elementOf(element, e);
    // (An object's edges, nil and a fresh one, are both nil here.)
    if (costly(v) || (element == TypeKind::Object && !all.elements.empty())) continue;
    edges.push_back({Array{element, {v}}});
    all.elements.push_back(v);
  }
  if (all.elements.size() > 1) edges.push_back({all});
  edges.push_back({Array{element, std::vector<Value>(kLargeArray, plain)}});
  return edges;
}

Array randomArray(TypeKind element, uint32_t count, const std::function<Value()>& make) {
  Array array{element, {}};
  array.elements.reserve(count);
  for (uint32_t i = 0; i < count; ++i) array.elements.push_back(make());
  return array;
}

std::vector<Array> simplerArrays(const Array& array, const std::function<std::vector<Value>(const Value&)>& simplerElement) {
  const std::vector<Value>& e = array.elements;
  std::vector<Array> out;
  if (e.empty()) return out;
  auto of = [&](std::vector<Value> elements) { out.push_back(Array{array.element, std::move(elements)}); };
  of({});
  // A large array is cut by no less than a 64th of it, as a long text is.
  size_t finest = e.size() > 1024 ? e.size() / 64 : 1;
  for (size_t cut = e.size() / 2; cut >= finest && cut > 0; cut /= 2) of({e.begin(), e.end() - long(cut)});
  if (e.size() > 1) of({e.begin() + long(e.size() / 2), e.end()});
  if (e.size() <= 32)
    for (size_t i = 0; i < e.size() && e.size() > 1; ++i) {
      std::vector<Value> without = e;
      without.erase(without.begin() + long(i));
      of(std::move(without));
    }
  if (e.size() <= 32)
    for (size_t i = 0; i < e.size(); ++i)
      for (Value& simpler : simplerElement(e[i])) {
        std::vector<Value> changed = e;
        changed[i] = std::move(simpler);
        of(std::move(changed));
      }
  return out;
}

}  // namespace sim
