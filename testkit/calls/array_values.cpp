// Array values: made into host arrays and read back, element by element, as the host stores them.
#include "testkit/calls/array_values.h"

#include <string.h>

namespace sim {

// Turns the kit's Array values into host arrays and reads host arrays back into such values.
// lendArray builds and fills a new array marked as lent; arrayOf checks a handle, then copies its
// elements out. Both choose the storage through elementTypeFor, so they agree on the layout:
// element i starts at i times the element's width. Kinds without a case of their own, Object among
// them, are stored as object handles.
ElementType elementTypeFor(TypeKind element) {
  switch (element) {
    case TypeKind::Int64: return ElementType::kInt64;
    case TypeKind::Integer: return ElementType::kInt32;
    case TypeKind::Boolean: return ElementType::kBoolean;
    case TypeKind::Single: return ElementType::kSingle;
    case TypeKind::Double: return ElementType::kDouble;
    case TypeKind::String: return ElementType::kString;
    default: return ElementType::kObject;
  }
}

REALarrayStruct* lendArray(Host& host, const Array& array) {
  ElementType type = elementTypeFor(array.element);
  REALarrayStruct* made = host.newArray(type, array.elements.size());
  host.object(made).lent = true;
  size_t width = widthOf(type);
  for (size_t i = 0; i < array.elements.size(); ++i) {
    const Value& v = array.elements[i];
    // Strings and objects go through host.setElement, while plain values are written straight to
    // this address. The copies take the element's width, not the value's, so each value must have
    // the C++ type that array.element calls for.
    unsigned char* element = host.elements(made) + i * width;
    if (auto* s = std::get_if<std::string>(&v)) host.setElement(made, i, host.newString(*s, kEncodingUTF8));
    else if (auto* e = std::get_if<EncodedString>(&v)) host.setElement(made, i, host.newString(e->bytes, e->encoding));
    else if (auto* o = std::get_if<REALobjectStruct*>(&v)) host.setElement(made, i, *o);
    else if (auto* b = std::get_if<bool>(&v)) *element = *b ? 1 : 0;
    else if (auto* w = std::get_if<int32_t>(&v)) memcpy(element, w, width);
    else if (auto* l = std::get_if<int64_t>(&v)) memcpy(element, l, width);
    else if (auto* d = std::get_if<double>(&v)) memcpy(element, d, width);
    else if (auto* f = std::get_if<float>(&v)) memcpy(element, f, width);
    // (a nil string or object is the null handle the new array holds already)
  }
  return made;
}

// On failure only error is set; out keeps its old contents. A handle the host does not find fails
// the null test before its kind is read.
bool arrayOf(Host& host, const void* handle, TypeKind element, Array& out, std::string& error) {
  Object* o = host.find(handle);
  ElementType type = elementTypeFor(element);
  if (o == nullptr || o->kind != "Array" || o->elementType != type) {
    // "an integer" as the elements name it: "integers".
    std::string elements = describeType(element);
    // For "an integer" the space is at 2, so substr(3) gives "integer"; a text without a space is
    // kept whole, as npos + 1 is 0.
    elements = elements.substr(elements.find(' ') + 1) + "s";
    error = host.nameOf(handle) + " is no host array of " + elements;
    return false;
  }
  size_t width = widthOf(type), count = o->bytes.size() / width;
  out = Array{element, std::vector<Value>(count)};
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* at = o->bytes.data() + i * width;
    Value& v = out.elements[i];
    void* elementHandle = nullptr;
    if (type == ElementType::kString || type == ElementType::kObject) memcpy(&elementHandle, at, 4);
    switch (type) {
      case ElementType::kInt64: { int64_t x; memcpy(&x, at, 8); v = x; break; }
      case ElementType::kInt32: { int32_t x; memcpy(&x, at, 4); v = x; break; }
      case ElementType::kBoolean: v = *at != 0; break;
      case ElementType::kSingle: { float x; memcpy(&x, at, 4); v = x; break; }
      case ElementType::kDouble: { double x; memcpy(&x, at, 8); v = x; break; }
      case ElementType::kString:
        // A null string handle becomes nil, which keeps it distinct from an empty string; a null
        // object stays a null REALobjectStruct*.
        if (elementHandle) v = host.stringValueOf(static_cast<REALstringStruct*>(elementHandle));
        else v = nil;
        break;
      case ElementType::kObject: v = static_cast<REALobjectStruct*>(elementHandle); break;
    }
  }
  return true;
}

}  // namespace sim
