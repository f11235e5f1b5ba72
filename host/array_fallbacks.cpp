#include "host/array_fallbacks.h"

#include <stdint.h>
#include <string.h>

#include "host/wrappers.h"

namespace {

// Element index of a vector packed at the given width (8, 4 or 1 bytes).
unsigned char* element(REALarrayStruct* array, long index, long width) {
  // Element 3 at width 4 starts 12 bytes into the vector; the width must be the array's real
  // element size, or the wrong bytes are reached.
  return static_cast<unsigned char*>(rb::elementsOf(array)) + index * width;
}

template <typename Word>
Word read(REALarrayStruct* array, long index) {
  Word value;
  // Copying bytes lets one template serve integers, floating-point values and handles without
  // alignment or aliasing concerns.
  memcpy(&value, element(array, index, sizeof(Word)), sizeof value);
  return value;
}

template <typename Word>
void write(REALarrayStruct* array, long index, Word value) {
  memcpy(element(array, index, sizeof(Word)), &value, sizeof value);  // 64-bit: low word first
}

uint64_t FallbackGetInt64(REALarrayStruct* array, long index) { return read<uint64_t>(array, index); }
uint32_t FallbackGetInt32(REALarrayStruct* array, long index) { return read<uint32_t>(array, index); }
// The byte is sign-extended, so 0xFF returns as -1; getValue in host/arrays.cpp keeps only the low
// byte and stores 255.
int32_t FallbackGetBoolean(REALarrayStruct* array, long index) { return int8_t(read<uint8_t>(array, index)); }
float FallbackGetSingle(REALarrayStruct* array, long index) { return read<float>(array, index); }
double FallbackGetDouble(REALarrayStruct* array, long index) { return read<double>(array, index); }

REALstringStruct* FallbackGetString(REALarrayStruct* array, long index) {
  auto* string = read<REALstringStruct*>(array, index);
  if (string != nullptr) REALLockString(string);  // handed out locked, as the host's would be
  return string;
}

REALobjectStruct* FallbackGetObject(REALarrayStruct* array, long index) {
  auto* object = read<REALobjectStruct*>(array, index);
  // A null element comes back as null with no lock taken; otherwise the caller owes one unlock.
  if (object != nullptr) REALLockObject(object);
  return object;
}

// Set procedures take the value before the index. A double goes by its bits.
void FallbackSetInt64(REALarrayStruct* array, uint64_t value, long index) { write(array, index, value); }
void FallbackSetInt32(REALarrayStruct* array, uint32_t value, long index) { write(array, index, value); }
void FallbackSetDouble(REALarrayStruct* array, uint64_t bits, long index) { write(array, index, bits); }

// The new handle is locked before the old one is unlocked, so storing the handle an element
// already holds leaves its count where it was.
template <typename Handle, void (*lock)(Handle*), void (*unlock)(Handle*)>
void replaceHandle(REALarrayStruct* array, Handle* value, long index) {
  // Read before the write below, which would otherwise overwrite the handle still to be unlocked.
  // Storing null releases the old handle and empties the element.
  Handle* old = read<Handle*>(array, index);
  if (value != nullptr) lock(value);
  if (old != nullptr) unlock(old);
  write(array, index, value);
}

void FallbackSetString(REALarrayStruct* array, REALstringStruct* value, long index) {
  replaceHandle<REALstringStruct, REALLockString, REALUnlockString>(array, value, index);
}
void FallbackSetObject(REALarrayStruct* array, REALobjectStruct* value, long index) {
  replaceHandle<REALobjectStruct, REALLockObject, REALUnlockObject>(array, value, index);
}

template <typename Accessor>
void* procedure(Accessor accessor) {
  return reinterpret_cast<void*>(accessor);
}

}  // namespace

void* FallbackGetGetProcInt64(REALarrayStruct*) { return procedure(&FallbackGetInt64); }
void* FallbackGetGetProcInt32(REALarrayStruct*) { return procedure(&FallbackGetInt32); }
void* FallbackGetGetProcBoolean(REALarrayStruct*) { return procedure(&FallbackGetBoolean); }
void* FallbackGetGetProcSingle(REALarrayStruct*) { return procedure(&FallbackGetSingle); }
void* FallbackGetGetProcDouble(REALarrayStruct*) { return procedure(&FallbackGetDouble); }
void* FallbackGetGetProcString(REALarrayStruct*) { return procedure(&FallbackGetString); }
void* FallbackGetGetProcObject(REALarrayStruct*) { return procedure(&FallbackGetObject); }
void* FallbackGetSetProcInt64(REALarrayStruct*) { return procedure(&FallbackSetInt64); }
void* FallbackGetSetProcInt32(REALarrayStruct*) { return procedure(&FallbackSetInt32); }
void* FallbackGetSetProcDouble(REALarrayStruct*) { return procedure(&FallbackSetDouble); }
void* FallbackGetSetProcString(REALarrayStruct*) { return procedure(&FallbackSetString); }
void* FallbackGetSetProcObject(REALarrayStruct*) { return procedure(&FallbackSetObject); }
