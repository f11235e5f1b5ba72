// What the host is, as far as this library relies on it: handles, the resolver,
// text-encoding codes, and the few fields of host objects that are read in place.
#pragma once

#include <stddef.h>
#include <stdint.h>

static_assert(sizeof(void*) == 4 && sizeof(long) == 4, "the host is a 32-bit x86 process");
static_assert(sizeof(long long) == 8 && sizeof(double) == 8 && sizeof(float) == 4);
static_assert(sizeof(wchar_t) == 4, "wchar_t text is UTF-32 on this platform");

#define RB_EXPORT __attribute__((visibility("default")))

// Handles: host pointers, opaque to the library; null is the nil object.
// Strings are locked as strings, every other handle as an object.
struct REALobjectStruct;
struct REALstringStruct;
struct REALarrayStruct;
struct REALintArrayStruct;
struct REALstringArrayStruct;
struct REALobjectArrayStruct;
struct REALgraphicsStruct;
struct REALpictureStruct;
struct REALmemoryBlockStruct;
struct REALcontrolInstanceStruct;
struct REALfolderItemStruct;
struct REALclassRefStruct;

// Host records and enumerations that the library only passes through.
namespace RB {
struct Rect;
}
struct REALpictureDescription;
struct REALevent;
enum RBPixelType : int32_t {};
// A host array's element type, as the host numbers it (REALCreateArray).
enum REALArrayType : int32_t {
  kArrayTypeInt64 = 1,
  kArrayTypeInteger = 2,
  kArrayTypeBoolean = 3,
  kArrayTypeSingle = 4,
  kArrayTypeDouble = 5,
  kArrayTypeString = 6,
  kArrayTypeObject = 7,
};

// The resolver: an entry's address for its NUL-terminated name, or null.
typedef void* (*REALResolver)(const char* entryName);

// A background task: the host calls it with the data it was registered with.
typedef void (*REALBackgroundProc)(void* data);

// A Boolean handed back to the caller: the entry result's low byte, zero-extended to a whole word.
typedef uint32_t RBBooleanResult;

// Text-encoding codes (TextEncoding values).
enum : unsigned long {
  kEncodingMacRoman = 0,
  kEncodingUTF16 = 0x100,
  kEncodingWindowsLatin1 = 0x500,
  kEncodingASCII = 0x600,
  kEncodingUTF8 = 0x08000100,
  kEncodingUTF32 = 0x0C000100,
};

// The interface version reported at start-up and stored in every class record.
inline constexpr uint32_t kPluginInterfaceVersion = 9;

namespace rb {

// The words of a host string that are read in place (never written).
struct HostStringFields {
  uint32_t hostWord0;
  const char* buffer;  // buffer[0] is not text: the text starts at buffer + 1 and ends with a NUL
  uint32_t hostWord2;
  int32_t length;      // bytes of text
  uint32_t encoding;
};
static_assert(offsetof(HostStringFields, buffer) == 4);
static_assert(offsetof(HostStringFields, length) == 12);
static_assert(offsetof(HostStringFields, encoding) == 16);

// The string's words read in place; its text, from the byte after the buffer pointer.
inline const HostStringFields& fieldsOf(const REALstringStruct* string) {
  return *reinterpret_cast<const HostStringFields*>(string);
}
inline const unsigned char* textOf(const REALstringStruct* string) {
  return reinterpret_cast<const unsigned char*>(fieldsOf(string).buffer) + 1;
}

// The word of a host array that points to its element vector (element 0 first, packed by type).
struct HostArrayFields {
  uint32_t hostWord0;
  uint32_t hostWord1;
  void* elements;
};
static_assert(offsetof(HostArrayFields, elements) == 8);

// Element 0 of the host array's vector.
inline void* elementsOf(REALarrayStruct* array) {
  return reinterpret_cast<HostArrayFields*>(array)->elements;
}

}  // namespace rb
