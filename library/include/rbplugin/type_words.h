// The host's type words for the C++ types a method's function takes and returns: the one table
// that method records made from a function (<rbplugin/method_records.h>) and the test kit's
// reader of declarations both read, so the two cannot disagree.
#pragma once

#include <stdint.h>

#include <rbplugin/contract.h>

namespace rb {
// How the host passes a value of a type: one kind for each of its own types, Object for a handle
// of a host class, Array for a host array's handle, and None for no value (a method that returns
// nothing).
enum class TypeKind { None, String, Integer, Double, Single, Boolean, Int64, Color, Object, Array };

// The host's colour word, 32 bits. An enum and not a struct: a struct result would come back
// through memory on this platform, where the host reads a colour from a register.
enum class Color : uint32_t {};

// A host array of Element (long long, long, bool, float, double, REALstringStruct* or
// REALobjectStruct*): the handle a method takes or returns for an array, whose type names the
// element type its declaration writes. Never defined: as opaque as REALarrayStruct, whose handle
// untyped() gives for the array entries.
template <class Element>
struct Array;

// The array's handle as the array entries take it.
template <class Element>
inline REALarrayStruct* untyped(Array<Element>* array) {
  return reinterpret_cast<REALarrayStruct*>(array);
}
}  // namespace rb

// X(C++ type, the host's type word, its TypeKind); for an Object the word is the host class the
// handle belongs to, for an Array its element's word and "()" (a declaration writes an array
// parameter "values() as double", an array result "as double()"). A type appears once; a word
// may serve several types.
#define RB_TYPE_WORDS(X)                  \
  X(REALstringStruct*, "string", String)  \
  X(long, "integer", Integer)             \
  X(int, "integer", Integer)              \
  X(double, "double", Double)             \
  X(float, "single", Single)              \
  X(bool, "boolean", Boolean)             \
  X(unsigned char, "boolean", Boolean)    \
  X(long long, "int64", Int64)            \
  X(rb::Color, "color", Color)            \
  X(REALgraphicsStruct*, "Graphics", Object) \
  X(REALpictureStruct*, "Picture", Object)   \
  X(REALmemoryBlockStruct*, "MemoryBlock", Object) \
  X(rb::Array<long long>*, "int64()", Array)       \
  X(rb::Array<long>*, "integer()", Array)          \
  X(rb::Array<bool>*, "boolean()", Array)          \
  X(rb::Array<float>*, "single()", Array)          \
  X(rb::Array<double>*, "double()", Array)         \
  X(rb::Array<REALstringStruct*>*, "string()", Array) \
  X(rb::Array<REALobjectStruct*>*, "Object()", Array)
