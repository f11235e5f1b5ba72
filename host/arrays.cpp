// Host arrays: the plain wrappers, and the two-stage insert, get and set families.
#include <string.h>

#include "host/array_fallbacks.h"
#include "host/define_wrappers.h"

namespace rb {
namespace {

// A provider cell: filled at its overload's first call, with the host's provider or, when the
// host lacks it, with the overload's fallback; never asked about again.
ArrayProvider providerIn(Cell& cell, const char* entryName, ArrayProvider fallback) {
  if (__builtin_expect(cell == nullptr, 0) && rb_resolveInto(&cell, entryName) == nullptr)
    cell = reinterpret_cast<Cell>(fallback);
  return reinterpret_cast<ArrayProvider>(cell);
}

template <typename HostValue>
void insertValue(Cell& cell, REALarrayStruct* array, long index, HostValue value) {
  using Insert = void (*)(REALarrayStruct*, long, HostValue);
  auto provider = bound<ArrayProvider>(cell, "RuntimeArrayDirectGetInsertProc");
  if (provider == nullptr) return;
  if (auto insert = reinterpret_cast<Insert>(provider(array))) insert(array, index, value);
}

// What a get procedure returns for each value type, and how it is stored through the out pointer.
template <typename Value> struct GetForm { using Result = Value; };
template <> struct GetForm<long long> { using Result = uint64_t; };
template <> struct GetForm<unsigned long long> { using Result = uint64_t; };
template <> struct GetForm<unsigned char> { using Result = uint32_t; };  // the element is the low byte

template <typename Value>
void getValue(Cell& cell, ArrayProvider fallback, REALarrayStruct* array, long index, Value* out) {
  using Result = typename GetForm<Value>::Result;
  using Get = Result (*)(REALarrayStruct*, long);
  auto get = reinterpret_cast<Get>(providerIn(cell, "RuntimeArrayDirectGetGetProc", fallback)(array));
  if (get == nullptr || out == nullptr) return;
  Result result = get(array, index);
  if constexpr (sizeof(Value) < sizeof(Result)) *out = Value(result & 0xFFu);
  else memcpy(out, &result, sizeof *out);
}

template <typename HostValue>
void setValue(Cell& cell, ArrayProvider fallback, REALarrayStruct* array, long index, HostValue value) {
  using Set = void (*)(REALarrayStruct*, HostValue, long);
  auto set = reinterpret_cast<Set>(providerIn(cell, "RuntimeArrayDirectGetSetProc", fallback)(array));
  if (set != nullptr) set(array, value, index);
}

}  // namespace
}  // namespace rb

// Each value goes to the procedure in its host form, straight from the parameter.
#define RB_ARRAY_INSERT(Value)                                                  \
  void REALInsertArrayValue(REALarrayStruct* array, long index, Value value) {  \
    static rb::Cell cell;                                                       \
    rb::insertValue(cell, array, index, rb::hostForm(value));                   \
  }
#define RB_ARRAY_GET(Value, Fallback)                                           \
  void REALGetArrayValue(REALarrayStruct* array, long index, Value* value) {    \
    static rb::Cell cell;                                                       \
    rb::getValue(cell, &Fallback, array, index, value);                         \
  }
#define RB_ARRAY_SET(Value, Fallback)                                           \
  void REALSetArrayValue(REALarrayStruct* array, long index, Value value) {     \
    static rb::Cell cell;                                                       \
    rb::setValue(cell, &Fallback, array, index, rb::hostForm(value));           \
  }
#include "host/arrays.inc"
