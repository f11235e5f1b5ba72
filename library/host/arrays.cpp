// Host arrays: the plain wrappers, and the two-stage insert, get and set families.
//
// Each overload of the two-stage families is a trampoline with a cell of its own, in the manner
// of the binding mechanism (library/host/binding.h): the cell holds the distance from the trampoline's
// base to one of its paths, so that a call is the PC read, one add and one jump to
//   the resolving path (at load, and while the host lacks the provider of an insert overload),
//   the host path (the host's provider, kept beside the cell, asked with the array on every call,
//   then its procedure), or
//   the in-place path (get and set overloads whose host lacks the provider: the fallback's
//   accessor applied to the element in place, without calling through any pointer).
// Every path is reached by a jump, with the caller's arguments in place on the stack.
#include "host/array_fallbacks.h"
#include "host/define_wrappers.h"

namespace rb {
namespace {

// An insert overload with the host's provider.
template <typename HostValue>
[[gnu::always_inline]] inline void insertThroughHost(ArrayProvider provider, REALarrayStruct* array, long index,
                                                     HostValue value) {
  using Insert = void (*)(REALarrayStruct*, long, HostValue);
  if (auto insert = reinterpret_cast<Insert>(provider(array))) insert(array, index, value);
}

// A handle overload that took its fallback: the accessor applied in place (it locks the handle).
template <ArrayProvider Fallback, typename Handle>
[[gnu::always_inline]] inline void getInPlace(REALarrayStruct* array, long index, Handle* out) {
  if (out != nullptr) *out = FallbackAccessor<Fallback>::accessor(array, index);
}

template <ArrayProvider Fallback, typename HostValue>
[[gnu::always_inline]] inline void setInPlace(REALarrayStruct* array, long index, HostValue value) {
  FallbackAccessor<Fallback>::accessor(array, value, index);
}

}  // namespace
}  // namespace rb

// The cell: the distance to the current path, the host's provider, the distances to the host
// path and to the in-place path (0: none), then the entry name. Each path is entered with %ecx =
// its own address.
#define RB_ASM_ARRAY_TRAMPOLINE(id, EntryName, InPlaceDistance, HostPath, InPlacePath)        \
  ".pushsection .data\n\t.balign 4\n.Lrb_cell_" #id ":\n\t"                                   \
  ".long .Lrb_slow_" #id " - .Lrb_base_" #id "\n\t.long 0\n\t"                                \
  ".long .Lrb_host_" #id " - .Lrb_base_" #id "\n\t.long " InPlaceDistance "\n\t"              \
  ".asciz \"" EntryName "\"\n\t.popsection\n\t"                                               \
  "call .Lrb_base_" #id "\n.Lrb_base_" #id ":\n\t"                                            \
  "popl %ecx\n\t"                                                                             \
  "addl .Lrb_cell_" #id "-.Lrb_base_" #id "(%ecx), %ecx\n\t"                                  \
  "jmp *%ecx\n"                                                                               \
  ".Lrb_host_" #id ":\n\t" HostPath InPlacePath                                              \
  "\n.Lrb_slow_" #id ":\n\t"                                                                  \
  "leal .Lrb_cell_" #id "-.Lrb_slow_" #id "(%ecx), %edx\n\t"                                  \
  "jmp rb_bindArray\n\t"
#define RB_ASM_PROVIDER(id) ".Lrb_cell_" #id "+4-.Lrb_host_" #id "(%ecx)"

// Insert: the host path is C++, handed the provider in %eax.
#define RB_ASM_INSERT_HOST_PATH(id)            \
  "movl " RB_ASM_PROVIDER(id) ", %eax\n\t"     \
  "jmp rb_arrayHost_" #id "\n"

// Get, host path: the provider is called with the array, in a frame that already holds the get
// procedure's arguments (array, index; 12 bytes keep the stack aligned to 16). A callee owns only
// its declared parameters, so the index survives the provider; the array is stored again. Then
// the result is stored through the out pointer, held in %ecx.
#define RB_ASM_GET_HOST_PATH(id, Store)            \
  "subl $4, %esp\n\t"                              \
  "pushl 12(%esp)\n\t"                             \
  "pushl 12(%esp)\n\t"                             \
  "call *" RB_ASM_PROVIDER(id) "\n\t"              \
  "testl %eax, %eax\n\t"                           \
  "jz 1f\n\t"                                      \
  "cmpl $0, 24(%esp)\n\t"                          \
  "je 1f\n\t"                                      \
  "movl 16(%esp), %edx\n\t"                        \
  "movl %edx, (%esp)\n\t"                          \
  "call *%eax\n\t"                                 \
  "movl 24(%esp), %ecx\n\t" Store                  \
  "1:\n\t"                                         \
  "addl $12, %esp\n\t"                             \
  "ret\n"
#define RB_ASM_STORE_64 "movl %eax, (%ecx)\n\tmovl %edx, 4(%ecx)\n\t"
#define RB_ASM_STORE_32 "movl %eax, (%ecx)\n\t"
#define RB_ASM_STORE_8 "movb %al, (%ecx)\n\t"
#define RB_ASM_STORE_SINGLE "fstps (%ecx)\n\t"
#define RB_ASM_STORE_DOUBLE "fstpl (%ecx)\n\t"

// Get, in place: nothing when the out pointer is null, else the element copied to it; numbers
// as their bits, with integer moves (%eax = the element vector, %edx = the index, %ecx = out).
#define RB_ASM_GET_IN_PLACE(id, Copy) \
  ".Lrb_inplace_" #id ":\n\t"         \
  "movl 12(%esp), %ecx\n\t"           \
  "jecxz 1f\n\t"                      \
  "movl 4(%esp), %eax\n\t"            \
  "movl 8(%esp), %edx\n\t"            \
  "movl 8(%eax), %eax\n\t" Copy       \
  "1:\n\t"                            \
  "ret\n"
#define RB_ASM_GET_COPY_64 "pushl (%eax,%edx,8)\n\tpopl (%ecx)\n\tpushl 4(%eax,%edx,8)\n\tpopl 4(%ecx)\n\t"
#define RB_ASM_GET_COPY_32 "movl (%eax,%edx,4), %eax\n\tmovl %eax, (%ecx)\n\t"
#define RB_ASM_GET_COPY_8 "movzbl (%eax,%edx), %eax\n\tmovb %al, (%ecx)\n\t"

// Set, host path: the set procedure's arguments (array, value, index) copied into a new frame
// aligned to 16, which the provider is called in; the array is stored again for the procedure.
#define RB_ASM_SET_HOST_PATH(id, ValueWords)                                  \
  ".set .Lrb_pad_" #id ", (12 - 4*(2 + " #ValueWords ")) & 15\n\t"            \
  ".set .Lrb_frame_" #id ", 4*(2 + " #ValueWords ") + .Lrb_pad_" #id "\n\t"   \
  ".if .Lrb_pad_" #id "\n\tsubl $.Lrb_pad_" #id ", %esp\n\t.endif\n\t"        \
  "pushl 8+.Lrb_pad_" #id "(%esp)\n\t"                                        \
  ".rept " #ValueWords "\n\t"                                                 \
  "pushl 12+4*" #ValueWords "+.Lrb_pad_" #id "(%esp)\n\t"                     \
  ".endr\n\t"                                                                 \
  "pushl 4+.Lrb_frame_" #id "-4(%esp)\n\t"                                    \
  "call *" RB_ASM_PROVIDER(id) "\n\t"                                         \
  "testl %eax, %eax\n\t"                                                      \
  "jz 1f\n\t"                                                                 \
  "movl 4+.Lrb_frame_" #id "(%esp), %edx\n\t"                                 \
  "movl %edx, (%esp)\n\t"                                                     \
  "call *%eax\n\t"                                                            \
  "1:\n\t"                                                                    \
  "addl $.Lrb_frame_" #id ", %esp\n\t"                                        \
  "ret\n"

// Set, in place: the value's words written to the element (%eax = the vector, %edx = the index).
#define RB_ASM_SET_IN_PLACE(id, Copy) \
  ".Lrb_inplace_" #id ":\n\t"         \
  "movl 4(%esp), %eax\n\t"            \
  "movl 8(%esp), %edx\n\t"            \
  "movl 8(%eax), %eax\n\t" Copy       \
  "ret\n"
#define RB_ASM_SET_COPY_64 "movl 12(%esp), %ecx\n\tmovl %ecx, (%eax,%edx,8)\n\tmovl 16(%esp), %ecx\n\tmovl %ecx, 4(%eax,%edx,8)\n\t"
#define RB_ASM_SET_COPY_32 "movl 12(%esp), %ecx\n\tmovl %ecx, (%eax,%edx,4)\n\t"

// Handles: nil on both sides needs nothing but the copy; a handle to lock or unlock goes to the
// fallback's accessor in C++ (with the caller's arguments still in place).
#define RB_ASM_GET_COPY_HANDLE(id)          \
  "movl (%eax,%edx,4), %eax\n\t"            \
  "testl %eax, %eax\n\t"                    \
  "jnz rb_arrayInPlace_" #id "\n\t"         \
  "movl %eax, (%ecx)\n\t"
#define RB_ASM_SET_COPY_HANDLE(id)          \
  "movl 12(%esp), %ecx\n\t"                 \
  "orl (%eax,%edx,4), %ecx\n\t"             \
  "jnz rb_arrayInPlace_" #id "\n\t"

// What each fallback brings to its overload. Get: the store of the host procedure's result and
// the in-place copy; Set: the value's words and the in-place copy.
#define RB_GET_FallbackGetGetProcInt64 RB_ASM_STORE_64, COPY_64
#define RB_GET_FallbackGetGetProcInt32 RB_ASM_STORE_32, COPY_32
#define RB_GET_FallbackGetGetProcBoolean RB_ASM_STORE_8, COPY_8  // the low byte
#define RB_GET_FallbackGetGetProcSingle RB_ASM_STORE_SINGLE, COPY_32
#define RB_GET_FallbackGetGetProcDouble RB_ASM_STORE_DOUBLE, COPY_64
#define RB_GET_FallbackGetGetProcString RB_ASM_STORE_32, HANDLE
#define RB_GET_FallbackGetGetProcObject RB_ASM_STORE_32, HANDLE
#define RB_SET_FallbackGetSetProcInt64 2, COPY_64
#define RB_SET_FallbackGetSetProcInt32 1, COPY_32
#define RB_SET_FallbackGetSetProcDouble 2, COPY_64
#define RB_SET_FallbackGetSetProcString 1, HANDLE
#define RB_SET_FallbackGetSetProcObject 1, HANDLE

#define RB_IN_PLACE_COPY_64(id, Family) RB_ASM_##Family##_IN_PLACE(id, RB_ASM_##Family##_COPY_64)
#define RB_IN_PLACE_COPY_32(id, Family) RB_ASM_##Family##_IN_PLACE(id, RB_ASM_##Family##_COPY_32)
#define RB_IN_PLACE_COPY_8(id, Family) RB_ASM_##Family##_IN_PLACE(id, RB_ASM_##Family##_COPY_8)
#define RB_IN_PLACE_HANDLE(id, Family) RB_ASM_##Family##_IN_PLACE(id, RB_ASM_##Family##_COPY_HANDLE(id))
#define RB_CXX_PATH_COPY_64(...)
#define RB_CXX_PATH_COPY_32(...)
#define RB_CXX_PATH_COPY_8(...)
#define RB_CXX_PATH_HANDLE(id, Params, Call) RB_ARRAY_IN_PLACE_PATH(id, Params, Call)

#define RB_EXPAND(macro, ...) macro(__VA_ARGS__)

// The C++ host path of an insert overload (the provider arrives in %eax) and the C++ in-place
// path of a handle overload. Each value goes on in its host form, straight from the parameter.
#define RB_ARRAY_HOST_PATH(id, Params, Call)                                                  \
  extern "C" [[gnu::visibility("hidden"), gnu::regparm(1), gnu::used]] void rb_arrayHost_##id( \
      rb::ArrayProvider provider, RB_UNPAREN Params) {                                         \
    rb::Call(provider, array, index, value);                                                  \
  }
#define RB_ARRAY_IN_PLACE_PATH(id, Params, Call)                                                      \
  extern "C" [[gnu::visibility("hidden"), gnu::used]] void rb_arrayInPlace_##id(RB_UNPAREN Params) { \
    rb::Call(array, index, value);                                                                    \
  }
#define RB_UNPAREN(...) __VA_ARGS__

#define RB_ARRAY_INSERT(Value) RB_ARRAY_INSERT_(__COUNTER__, Value)
#define RB_ARRAY_INSERT_(id, Value)                                                                     \
  RB_ARRAY_HOST_PATH(id, (REALarrayStruct* array, long index, rb::HostForm<Value>::type value),        \
                     insertThroughHost)                                                                \
  [[gnu::naked]] void REALInsertArrayValue(REALarrayStruct*, long, Value) {                            \
    asm(RB_ASM_ARRAY_TRAMPOLINE(id, "RuntimeArrayDirectGetInsertProc", "0", RB_ASM_INSERT_HOST_PATH(id), \
                                ""));                                                                  \
  }

#define RB_ARRAY_GET(Value, Fallback) RB_EXPAND(RB_ARRAY_GET_, __COUNTER__, Value, Fallback, RB_GET_##Fallback)
#define RB_ARRAY_GET_(id, Value, Fallback, Store, Copy)                                                  \
  RB_CXX_PATH_##Copy(id, (REALarrayStruct* array, long index, Value* value), getInPlace<&Fallback>)      \
  [[gnu::naked]] void REALGetArrayValue(REALarrayStruct*, long, Value*) {                                \
    asm(RB_ASM_ARRAY_TRAMPOLINE(id, "RuntimeArrayDirectGetGetProc", ".Lrb_inplace_" #id " - .Lrb_base_" #id, \
                                RB_ASM_GET_HOST_PATH(id, Store), RB_IN_PLACE_##Copy(id, GET)));           \
  }
#define RB_ARRAY_SET(Value, Fallback) RB_EXPAND(RB_ARRAY_SET_, __COUNTER__, Value, Fallback, RB_SET_##Fallback)
#define RB_ARRAY_SET_(id, Value, Fallback, ValueWords, Copy)                                                  \
  RB_CXX_PATH_##Copy(id, (REALarrayStruct* array, long index, rb::HostForm<Value>::type value),               \
                     setInPlace<&Fallback>)                                                                   \
  [[gnu::naked]] void REALSetArrayValue(REALarrayStruct*, long, Value) {                                      \
    asm(RB_ASM_ARRAY_TRAMPOLINE(id, "RuntimeArrayDirectGetSetProc", ".Lrb_inplace_" #id " - .Lrb_base_" #id, \
                                RB_ASM_SET_HOST_PATH(id, ValueWords), RB_IN_PLACE_##Copy(id, SET)));            \
  }
#include <rbplugin/arrays.inc>

// rb_bindArray: entered by a jump from an overload's resolving path with %ecx = that path's
// address, %edx = the cell, and the caller's stack in place. With the host's provider: kept
// beside the cell, the cell turns to the host path, which is jumped to. Without: the cell turns
// to the in-place path for good, or, where there is none, stays and the call returns without
// effect.
asm(R"(
	.text
	.type rb_bindArray, @function
rb_bindArray:
	leal 16(%edx), %eax
	call rb_lookUpForCell
	testl %eax, %eax
	jz 1f
	movl %eax, 4(%edx)
	movl 8(%edx), %eax
	jmp 2f
1:
	movl 12(%edx), %eax
	testl %eax, %eax
	jz 3f
2:
	movl %eax, (%edx)
	addl %eax, %ecx
	jmp *%ecx
3:
	ret
	.size rb_bindArray, .-rb_bindArray
)");
