// Host arrays: the plain wrappers, and the two-stage insert, get and set families.
//
// Each overload of the two-stage families is a trampoline of the binding mechanism
// (host_binding/binding.h) whose cell names its paths, so that a call is the PC read, one add and one
// jump to
//   the resolving path (at load, and while the host lacks the provider of an insert overload),
//   the host path (the cell's answered path: the host's provider, kept in the cell, asked with
//   the array on every call, then its procedure), or
//   the in-place path (the unanswered path of the get and set overloads, for good once the host
//   lacks the provider: the element read or written in place, without calling through any pointer).
// Every path is reached by a jump, with the caller's arguments in place on the stack.
#include <type_traits>

#include "host_binding/define_wrappers.h"

namespace rb {
namespace {

using ArrayProvider = void* (*)(REALarrayStruct* array);

// An insert overload with the host's provider.
template <typename HostValue>
[[gnu::always_inline]] inline void insertThroughHost(ArrayProvider provider, REALarrayStruct* array, long index,
                                                     HostValue value) {
  using Insert = void (*)(REALarrayStruct*, long, HostValue);
  if (auto insert = reinterpret_cast<Insert>(provider(array))) insert(array, index, value);
}

// The handle elements in place: each handle locked and unlocked as its kind is.
inline void lock(REALstringStruct* string) { REALLockString(string); }
inline void lock(REALobjectStruct* object) { REALLockObject(object); }
inline void unlock(REALstringStruct* string) { REALUnlockString(string); }
inline void unlock(REALobjectStruct* object) { REALUnlockObject(object); }

template <typename Handle>
[[gnu::always_inline]] inline Handle& elementAt(REALarrayStruct* array, long index) {
  return static_cast<Handle*>(elementsOf(array))[index];
}

// Handed out locked, as the host's own procedure would.
template <typename Handle>
[[gnu::always_inline]] inline void getLocked(REALarrayStruct* array, long index, Handle* out) {
  if (out == nullptr) return;
  Handle handle = elementAt<Handle>(array, index);
  if (handle != nullptr) lock(handle);
  *out = handle;
}

// The new handle is locked before the old one is unlocked, so storing the handle an element
// already holds leaves its count where it was.
template <typename Handle>
[[gnu::always_inline]] inline void replace(REALarrayStruct* array, long index, Handle value) {
  Handle old = elementAt<Handle>(array, index);
  if (value != nullptr) lock(value);
  if (old != nullptr) unlock(old);
  elementAt<Handle>(array, index) = value;
}

}  // namespace
}  // namespace rb

// Where a path finds the caller's arguments (array, index, then the value or the out pointer):
// above its return address on entry. A path that has pushed a frame adds the frame's size.
#define RB_ARG_ARRAY "4"
#define RB_ARG_INDEX "8"
#define RB_ARG_VALUE "12"
// The word of a host array that points to its element vector.
#define RB_ARRAY_ELEMENTS "8"
static_assert(offsetof(rb::HostArrayFields, elements) == 8, "the array paths spell this offset");

// The trampoline of an overload: its cell, with the paths it turns to on an answer and on null
// (0: none), the jump, the resolving path and the paths themselves.
#define RB_ASM_ARRAY_TRAMPOLINE(id, EntryName, UnansweredPath, HostPath, InPlacePath) \
  RB_ASM_DISPATCH(id, EntryName, 0, RB_ASM_PATH(id, host), UnansweredPath)            \
  RB_ASM_JUMP(id) "\n.Lrb_host_" #id ":\n\t" HostPath InPlacePath
// The host's provider, from a host path (%ecx = the path's address).
#define RB_ASM_PROVIDER(id) ".Lrb_cell_" #id "+" RB_STR(RB_CELL_ANSWER) "-.Lrb_host_" #id "(%ecx)"

// Insert: the host path is C++, handed the provider in %eax.
#define RB_ASM_INSERT_HOST_PATH(id)            \
  "movl " RB_ASM_PROVIDER(id) ", %eax\n\t"     \
  "jmp rb_arrayHost_" #id "\n"

// Get, host path: the provider is called with the array, in a frame that already holds the get
// procedure's arguments (array, index; padded to keep the stack aligned to 16). A callee owns only
// its declared parameters, so the index survives the provider; the array is stored again. Then
// the result is stored through the out pointer, held in %ecx.
#define RB_ASM_GET_HOST_PATH(id, Store)                                                  \
  ".set .Lrb_pad_" #id ", 4\n\t"                                                         \
  ".set .Lrb_frame_" #id ", 8 + .Lrb_pad_" #id "\n\t"                                    \
  "subl $.Lrb_pad_" #id ", %esp\n\t"                                                     \
  "pushl " RB_ARG_INDEX "+.Lrb_pad_" #id "(%esp)\n\t"         /* the index, */           \
  "pushl " RB_ARG_ARRAY "+.Lrb_frame_" #id "-4(%esp)\n\t"     /* then the array */       \
  "call *" RB_ASM_PROVIDER(id) "\n\t"                                                    \
  "testl %eax, %eax\n\t"                                                                 \
  "jz 1f\n\t"                                                                            \
  "cmpl $0, " RB_ARG_VALUE "+.Lrb_frame_" #id "(%esp)\n\t"    /* a null out pointer */   \
  "je 1f\n\t"                                                                            \
  "movl " RB_ARG_ARRAY "+.Lrb_frame_" #id "(%esp), %edx\n\t"                             \
  "movl %edx, (%esp)\n\t"                                                                \
  "call *%eax\n\t"                                                                       \
  "movl " RB_ARG_VALUE "+.Lrb_frame_" #id "(%esp), %ecx\n\t" Store                       \
  "1:\n\t"                                                                               \
  "addl $.Lrb_frame_" #id ", %esp\n\t"                                                   \
  "ret\n"
#define RB_ASM_STORE_64 "movl %eax, (%ecx)\n\tmovl %edx, 4(%ecx)\n\t"
#define RB_ASM_STORE_32 "movl %eax, (%ecx)\n\t"
#define RB_ASM_STORE_8 "movb %al, (%ecx)\n\t"
#define RB_ASM_STORE_SINGLE "fstps (%ecx)\n\t"
#define RB_ASM_STORE_DOUBLE "fstpl (%ecx)\n\t"

// Get, in place: nothing when the out pointer is null, else the element copied to it; numbers
// as their bits, with integer moves (%eax = the element vector, %edx = the index, %ecx = out).
#define RB_ASM_GET_IN_PLACE(id, Copy)             \
  ".Lrb_inplace_" #id ":\n\t"                     \
  "movl " RB_ARG_VALUE "(%esp), %ecx\n\t"         \
  "jecxz 1f\n\t"                                  \
  "movl " RB_ARG_ARRAY "(%esp), %eax\n\t"         \
  "movl " RB_ARG_INDEX "(%esp), %edx\n\t"         \
  "movl " RB_ARRAY_ELEMENTS "(%eax), %eax\n\t" Copy \
  "1:\n\t"                                        \
  "ret\n"
#define RB_ASM_GET_COPY_64(id) "pushl (%eax,%edx,8)\n\tpopl (%ecx)\n\tpushl 4(%eax,%edx,8)\n\tpopl 4(%ecx)\n\t"
#define RB_ASM_GET_COPY_32(id) "movl (%eax,%edx,4), %eax\n\tmovl %eax, (%ecx)\n\t"
#define RB_ASM_GET_COPY_8(id) "movzbl (%eax,%edx), %eax\n\tmovb %al, (%ecx)\n\t"

// Set, host path: the set procedure's arguments (array, value, index) copied into a new frame
// aligned to 16, which the provider is called in; the array is stored again for the procedure.
// Each push reads the caller's word at its entry offset plus what is already pushed.
#define RB_ASM_SET_HOST_PATH(id, ValueWords)                                               \
  ".set .Lrb_pad_" #id ", (12 - 4*(2 + " #ValueWords ")) & 15\n\t"                         \
  ".set .Lrb_frame_" #id ", 4*(2 + " #ValueWords ") + .Lrb_pad_" #id "\n\t"                \
  ".if .Lrb_pad_" #id "\n\tsubl $.Lrb_pad_" #id ", %esp\n\t.endif\n\t"                     \
  "pushl " RB_ARG_INDEX "+.Lrb_pad_" #id "(%esp)\n\t"              /* the index, */        \
  ".rept " #ValueWords "\n\t"                                                              \
  "pushl " RB_ARG_VALUE "+4*" #ValueWords "+.Lrb_pad_" #id "(%esp)\n\t" /* the value, */   \
  ".endr\n\t"                                                                              \
  "pushl " RB_ARG_ARRAY "+.Lrb_frame_" #id "-4(%esp)\n\t"          /* then the array */    \
  "call *" RB_ASM_PROVIDER(id) "\n\t"                                                      \
  "testl %eax, %eax\n\t"                                                                   \
  "jz 1f\n\t"                                                                              \
  "movl " RB_ARG_ARRAY "+.Lrb_frame_" #id "(%esp), %edx\n\t"                               \
  "movl %edx, (%esp)\n\t"                                                                  \
  "call *%eax\n\t"                                                                         \
  "1:\n\t"                                                                                 \
  "addl $.Lrb_frame_" #id ", %esp\n\t"                                                     \
  "ret\n"

// Set, in place: the value's words written to the element (%eax = the vector, %edx = the index).
#define RB_ASM_SET_IN_PLACE(id, Copy)             \
  ".Lrb_inplace_" #id ":\n\t"                     \
  "movl " RB_ARG_ARRAY "(%esp), %eax\n\t"         \
  "movl " RB_ARG_INDEX "(%esp), %edx\n\t"         \
  "movl " RB_ARRAY_ELEMENTS "(%eax), %eax\n\t" Copy \
  "ret\n"
#define RB_ASM_SET_COPY_64(id)                                                                            \
  "movl " RB_ARG_VALUE "(%esp), %ecx\n\tmovl %ecx, (%eax,%edx,8)\n\t"                                     \
  "movl " RB_ARG_VALUE "+4(%esp), %ecx\n\tmovl %ecx, 4(%eax,%edx,8)\n\t"
#define RB_ASM_SET_COPY_32(id) "movl " RB_ARG_VALUE "(%esp), %ecx\n\tmovl %ecx, (%eax,%edx,4)\n\t"

// Handles: nil on both sides needs nothing but the copy; a handle to lock or unlock goes to the
// C++ in-place path (with the caller's arguments still in place).
#define RB_ASM_GET_HANDLE(id)               \
  "movl (%eax,%edx,4), %eax\n\t"            \
  "testl %eax, %eax\n\t"                    \
  "jnz rb_arrayInPlace_" #id "\n\t"         \
  "movl %eax, (%ecx)\n\t"
#define RB_ASM_SET_HANDLE(id)                      \
  "movl " RB_ARG_VALUE "(%esp), %ecx\n\t"          \
  "orl (%eax,%edx,4), %ecx\n\t"                    \
  "jnz rb_arrayInPlace_" #id "\n\t"

// What an in-place column brings besides its assembly: a check of the element's width, and for
// handles the C++ path, which locks.
#define RB_IN_PLACE_COPY_64(id, Value, Params, Call) RB_CHECK_ELEMENT(Value, 8)
#define RB_IN_PLACE_COPY_32(id, Value, Params, Call) RB_CHECK_ELEMENT(Value, 4)
#define RB_IN_PLACE_COPY_8(id, Value, Params, Call) RB_CHECK_ELEMENT(Value, 1)
#define RB_IN_PLACE_HANDLE(id, Value, Params, Call)                                                   \
  static_assert(std::is_pointer_v<Value>, #Value ": only handles are locked in place");              \
  extern "C" [[gnu::visibility("hidden"), gnu::used]] void rb_arrayInPlace_##id(RB_UNPAREN Params) { \
    rb::Call;                                                                                         \
  }
#define RB_CHECK_ELEMENT(Value, Bytes) static_assert(sizeof(Value) == Bytes, #Value ": the in-place column is off");
#define RB_UNPAREN(...) __VA_ARGS__

#define RB_ARRAY_INSERT(Value) RB_ARRAY_INSERT_(__COUNTER__, Value)
#define RB_ARRAY_INSERT_(id, Value)                                                                     \
  RB_INSERT_HOST_PATH(id, Value)                                                                        \
  [[gnu::naked]] void REALInsertArrayValue(REALarrayStruct*, long, Value) {                             \
    asm(RB_ASM_ARRAY_TRAMPOLINE(id, "RuntimeArrayDirectGetInsertProc", "0", RB_ASM_INSERT_HOST_PATH(id), "")); \
  }
// The C++ host path of an insert overload: the provider arrives in %eax.
#define RB_INSERT_HOST_PATH(id, Value)                                                                 \
  extern "C" [[gnu::visibility("hidden"), gnu::regparm(1), gnu::used]] void rb_arrayHost_##id(           \
      rb::ArrayProvider provider, REALarrayStruct* array, long index, rb::HostForm<Value>::type value) { \
    rb::insertThroughHost(provider, array, index, value);                                              \
  }

// The rows' WithoutProvider column names, for the reference, what an overload does without the
// host's provider; the in-place column is what does it.
// Get: the store of the host procedure's result (Store), and the in-place copy (InPlace).
#define RB_ARRAY_GET(Value, WithoutProvider, Store, InPlace) RB_ARRAY_GET_(__COUNTER__, Value, Store, InPlace)
#define RB_ARRAY_GET_(id, Value, Store, InPlace)                                                            \
  RB_IN_PLACE_##InPlace(id, Value, (REALarrayStruct * array, long index, Value* out),                       \
                        getLocked(array, index, out))                                                       \
  [[gnu::naked]] void REALGetArrayValue(REALarrayStruct*, long, Value*) {                                   \
    asm(RB_ASM_ARRAY_TRAMPOLINE(id, "RuntimeArrayDirectGetGetProc", RB_ASM_PATH(id, inplace),              \
                                RB_ASM_GET_HOST_PATH(id, RB_ASM_##Store),                                   \
                                RB_ASM_GET_IN_PLACE(id, RB_ASM_GET_##InPlace(id))));                        \
  }
// Set: the value's stack words (ValueWords), and the in-place copy (InPlace).
#define RB_ARRAY_SET(Value, WithoutProvider, ValueWords, InPlace) \
  RB_ARRAY_SET_(__COUNTER__, Value, ValueWords, InPlace)
#define RB_ARRAY_SET_(id, Value, ValueWords, InPlace)                                                        \
  static_assert(sizeof(Value) == 4 * ValueWords, #Value ": the value words column is off");                 \
  RB_IN_PLACE_##InPlace(id, Value, (REALarrayStruct * array, long index, Value value), replace(array, index, value)) \
  [[gnu::naked]] void REALSetArrayValue(REALarrayStruct*, long, Value) {                                     \
    asm(RB_ASM_ARRAY_TRAMPOLINE(id, "RuntimeArrayDirectGetSetProc", RB_ASM_PATH(id, inplace),               \
                                RB_ASM_SET_HOST_PATH(id, ValueWords),                                        \
                                RB_ASM_SET_IN_PLACE(id, RB_ASM_SET_##InPlace(id))));                         \
  }
#include <rbplugin/arrays.inc>
