// Typed host arrays (rb::Array<Element>*, <rbplugin/type_words.h>): the host's element-type
// number of each element type, and a new array of one.
#pragma once

#include <rbplugin/type_words.h>
#include <rbplugin/wrappers.h>

namespace rb {

// The element type REALCreateArray takes for arrays of Element: kArrayTypeDouble for double, and
// so on; 0 for a type the host has no arrays of.
template <class Element>
inline constexpr REALArrayType arrayTypeOf = REALArrayType(0);
template <> inline constexpr REALArrayType arrayTypeOf<long long> = kArrayTypeInt64;
template <> inline constexpr REALArrayType arrayTypeOf<long> = kArrayTypeInteger;
template <> inline constexpr REALArrayType arrayTypeOf<bool> = kArrayTypeBoolean;
template <> inline constexpr REALArrayType arrayTypeOf<float> = kArrayTypeSingle;
template <> inline constexpr REALArrayType arrayTypeOf<double> = kArrayTypeDouble;
template <> inline constexpr REALArrayType arrayTypeOf<REALstringStruct*> = kArrayTypeString;
template <> inline constexpr REALArrayType arrayTypeOf<REALobjectStruct*> = kArrayTypeObject;

// A new array of `count` elements, locked once for its caller (a result hands that reference to
// the host); null when the host made none. REALCreateArray itself takes the upper bound, one less
// than the count: -1 for an empty array.
template <class Element>
inline Array<Element>* newArray(long count) {
  static_assert(arrayTypeOf<Element> != REALArrayType(0), "rb::newArray: the host has no arrays of this element type");
  return reinterpret_cast<Array<Element>*>(REALCreateArray(arrayTypeOf<Element>, count - 1));
}

}  // namespace rb
