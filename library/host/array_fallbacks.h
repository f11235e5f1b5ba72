// The fallbacks of the array get and set families, used when the host lacks the provider. Each
// fallback provider ignores the array and hands out its one accessor, which reaches the host
// array's element vector directly, without checks. The accessors are defined here, inline, so
// that an overload that took its fallback applies the accessor in place.
#pragma once

#include <rbplugin/contract.h>
#include <rbplugin/wrappers.h>

namespace rb {

using ArrayProvider = void* (*)(REALarrayStruct* array);

// Element index of a vector packed at the width of Word (8, 4 or 1 bytes).
template <typename Word>
[[gnu::always_inline]] inline unsigned char* elementAt(REALarrayStruct* array, long index) {
  return static_cast<unsigned char*>(elementsOf(array)) + index * long(sizeof(Word));
}

// The element's bits, as they lie (64-bit: low word first); copied as integers, never through the
// x87 unit, so a floating-point element keeps its exact bits.
template <typename Word>
[[gnu::always_inline]] inline Word readElement(REALarrayStruct* array, long index) {
  Word value;
  __builtin_memcpy(&value, elementAt<Word>(array, index), sizeof value);
  return value;
}

template <typename Word>
[[gnu::always_inline]] inline void writeElement(REALarrayStruct* array, long index, Word value) {
  __builtin_memcpy(elementAt<Word>(array, index), &value, sizeof value);
}

// The new handle is locked before the old one is unlocked, so storing the handle an element
// already holds leaves its count where it was.
template <typename Handle, void (*lock)(Handle*), void (*unlock)(Handle*)>
inline void replaceHandle(REALarrayStruct* array, Handle* value, long index) {
  Handle* old = readElement<Handle*>(array, index);
  if (value != nullptr) lock(value);
  if (old != nullptr) unlock(old);
  writeElement(array, index, value);
}

template <typename Handle, void (*lock)(Handle*)>
inline Handle* lockedElement(REALarrayStruct* array, long index) {
  Handle* handle = readElement<Handle*>(array, index);
  if (handle != nullptr) lock(handle);  // handed out locked, as the host's would be
  return handle;
}

}  // namespace rb

// The get accessors (array, index) and the set accessors (array, value, index). A double goes by
// its bits.
inline uint64_t FallbackGetInt64(REALarrayStruct* array, long index) { return rb::readElement<uint64_t>(array, index); }
inline uint32_t FallbackGetInt32(REALarrayStruct* array, long index) { return rb::readElement<uint32_t>(array, index); }
inline int32_t FallbackGetBoolean(REALarrayStruct* array, long index) { return int8_t(rb::readElement<uint8_t>(array, index)); }
inline float FallbackGetSingle(REALarrayStruct* array, long index) { return rb::readElement<float>(array, index); }
inline double FallbackGetDouble(REALarrayStruct* array, long index) { return rb::readElement<double>(array, index); }
inline REALstringStruct* FallbackGetString(REALarrayStruct* array, long index) {
  return rb::lockedElement<REALstringStruct, REALLockString>(array, index);
}
inline REALobjectStruct* FallbackGetObject(REALarrayStruct* array, long index) {
  return rb::lockedElement<REALobjectStruct, REALLockObject>(array, index);
}
inline void FallbackSetInt64(REALarrayStruct* array, uint64_t value, long index) { rb::writeElement(array, index, value); }
inline void FallbackSetInt32(REALarrayStruct* array, uint32_t value, long index) { rb::writeElement(array, index, value); }
inline void FallbackSetDouble(REALarrayStruct* array, uint64_t bits, long index) { rb::writeElement(array, index, bits); }
inline void FallbackSetString(REALarrayStruct* array, REALstringStruct* value, long index) {
  rb::replaceHandle<REALstringStruct, REALLockString, REALUnlockString>(array, value, index);
}
inline void FallbackSetObject(REALarrayStruct* array, REALobjectStruct* value, long index) {
  rb::replaceHandle<REALobjectStruct, REALLockObject, REALUnlockObject>(array, value, index);
}

// Each fallback provider and the accessor it hands out.
#define RB_FALLBACK_PROVIDERS(X)                    \
  X(FallbackGetGetProcInt64, FallbackGetInt64)      \
  X(FallbackGetGetProcInt32, FallbackGetInt32)      \
  X(FallbackGetGetProcBoolean, FallbackGetBoolean)  \
  X(FallbackGetGetProcSingle, FallbackGetSingle)    \
  X(FallbackGetGetProcDouble, FallbackGetDouble)    \
  X(FallbackGetGetProcString, FallbackGetString)    \
  X(FallbackGetGetProcObject, FallbackGetObject)    \
  X(FallbackGetSetProcInt64, FallbackSetInt64)      \
  X(FallbackGetSetProcInt32, FallbackSetInt32)      \
  X(FallbackGetSetProcDouble, FallbackSetDouble)    \
  X(FallbackGetSetProcString, FallbackSetString)    \
  X(FallbackGetSetProcObject, FallbackSetObject)

namespace rb {
template <ArrayProvider Provider>
struct FallbackAccessor;
}
#define RB_DECLARE_FALLBACK(Provider, Accessor) \
  void* Provider(REALarrayStruct*);             \
  template <>                                   \
  struct rb::FallbackAccessor<&Provider> {      \
    static constexpr auto accessor = &Accessor; \
  };
RB_FALLBACK_PROVIDERS(RB_DECLARE_FALLBACK)
#undef RB_DECLARE_FALLBACK
