// The binding mechanism: how a wrapper reaches its host entry.
//
// Every wrapper owns one entry cell, a pointer-sized word that is null at load. A call reads the
// cell; while it is null the wrapper asks gResolver for its entry name and writes the answer into
// the cell, null included. With an address it calls the entry; without one it returns its
// unresolved result, and the next call asks again. A cell that holds an address is never asked
// about again.
//
// Wrappers are written as table lines (host/*.inc), in one of these forms:
//   RB_WRAPPER(Operation, Result, (Parameter types), "Entry name", unresolved)
//       arguments and result pass through untouched: a trampoline that jumps to the entry
//   RB_LOW_BYTE(Operation, (Parameter types), "Entry name")
//       the result is a Boolean: the entry result's low byte, zero-extended; unresolved 0
//   RB_WIDENED(Operation, Result, (Parameter types), "Entry name", unresolved)
//       Boolean arguments go to the host as whole words with the upper 24 bits zero
//   RB_BY_HAND(Operation, Result, (Parameter types))
//       departs from the mechanism: written out by hand in the family's .cpp, which says why
// An unresolved result of 0 stands for null, false or 0; wrappers without a result write 0 too.
#pragma once

#include <type_traits>

#include "host/contract.h"

RB_EXPORT extern REALResolver gResolver;
RB_EXPORT extern double rbversion_rbversion;

namespace rb {

using Cell = void*;

// The slow path of every wrapper: asks the resolver, writes its answer (null too) into the cell.
extern "C" [[gnu::visibility("hidden")]] void* rb_resolveInto(Cell* cell, const char* entryName);

template <typename Entry>
[[gnu::always_inline]] inline Entry bound(Cell& cell, const char* entryName) {
  Cell entry = cell;
  if (__builtin_expect(entry == nullptr, 0)) entry = rb_resolveInto(&cell, entryName);
  return reinterpret_cast<Entry>(entry);
}

// How an argument crosses to the host. Floating-point values go over as their bits, copied from
// the parameter's own memory, so that the x87 unit never loads them on the way (it would quiet a
// signalling NaN).
template <typename T>
struct HostForm {
  using type = T;
  static T of(const T& value) { return value; }
};
template <>
struct HostForm<unsigned char> {  // a Boolean: one whole word, upper 24 bits zero
  using type = uint32_t;
  static uint32_t of(const unsigned char& value) { return uint32_t(value); }
};
template <>
struct HostForm<float> {  // a single stays 4 bytes, never widened
  using type = uint32_t;
  static uint32_t of(const float& value) {
    uint32_t bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    asm("" : "+r"(bits));  // from here on an integer: no x87 copy of it, even across calls
    return bits;
  }
};
template <>
struct HostForm<double> {
  using type = uint64_t;
  static uint64_t of(const double& value) {
    uint64_t bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    asm("" : "+r"(bits));
    return bits;
  }
};

// Each parameter is brought into its host form right where the wrapper receives it.
template <typename T>
[[gnu::always_inline]] inline typename HostForm<T>::type hostForm(const T& value) {
  return HostForm<T>::of(value);
}

template <typename Result, typename... HostArgs>
[[gnu::always_inline]] inline Result callEntry(Cell& cell, const char* entryName, Result unresolved,
                                               HostArgs... args) {
  using Entry = Result (*)(HostArgs...);
  Entry entry = bound<Entry>(cell, entryName);
  if (entry == nullptr) return unresolved;
  return entry(args...);
}

template <typename... HostArgs>
[[gnu::always_inline]] inline RBBooleanResult callLowByte(Cell& cell, const char* entryName,
                                                          HostArgs... args) {
  return callEntry<uint32_t>(cell, entryName, 0u, args...) & 0xFFu;
}

}  // namespace rb

// ---- Parameter lists from type lists: (A, B) becomes "A p1, B p2", and the arguments
// ", rb::hostForm(p1), rb::hostForm(p2)" that go to the entry.
#define RB_COUNT_(_1, _2, _3, _4, _5, _6, N, ...) N
#define RB_COUNT(...) RB_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 6, 5, 4, 3, 2, 1, 0)
#define RB_CAT_(a, b) a##b
#define RB_CAT(a, b) RB_CAT_(a, b)
#define RB_STR_(x) #x
#define RB_STR(x) RB_STR_(x)
#define RB_NAMED(...) RB_CAT(RB_NAMED_, RB_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define RB_NAMED_0()
#define RB_NAMED_1(a) a p1
#define RB_NAMED_2(a, b) a p1, b p2
#define RB_NAMED_3(a, b, c) a p1, b p2, c p3
#define RB_NAMED_4(a, b, c, d) a p1, b p2, c p3, d p4
#define RB_NAMED_5(a, b, c, d, e) a p1, b p2, c p3, d p4, e p5
#define RB_NAMED_6(a, b, c, d, e, f) a p1, b p2, c p3, d p4, e p5, f p6
#define RB_PASSED(...) RB_CAT(RB_PASSED_, RB_COUNT(__VA_ARGS__))
#define RB_PASSED_0
#define RB_PASSED_1 , rb::hostForm(p1)
#define RB_PASSED_2 RB_PASSED_1, rb::hostForm(p2)
#define RB_PASSED_3 RB_PASSED_2, rb::hostForm(p3)
#define RB_PASSED_4 RB_PASSED_3, rb::hostForm(p4)
#define RB_PASSED_5 RB_PASSED_4, rb::hostForm(p5)
#define RB_PASSED_6 RB_PASSED_5, rb::hostForm(p6)

// ---- Definitions of the table forms.

// The pass-through trampoline never touches its arguments: it finds the entry and jumps to it,
// so the host receives the caller's stack exactly as laid out. Resolved, it is a read of the cell,
// a test and the jump. Its cell and entry name are local to the translation unit.
#define RB_DEFINE_WRAPPER(Operation, Result, Params, EntryName, Unresolved) \
  RB_DEFINE_WRAPPER_AT(__COUNTER__, Operation, Result, Params, EntryName, Unresolved)
#define RB_DEFINE_WRAPPER_AT(id, ...) RB_TRAMPOLINE(id, __VA_ARGS__)
#define RB_TRAMPOLINE(id, Operation, Result, Params, EntryName, Unresolved)               \
  [[gnu::naked]] Result Operation Params {                                                \
    asm(".pushsection .bss\n\t.balign 4\n.Lrb_cell_" #id ":\n\t.zero 4\n\t.popsection\n\t" \
        ".pushsection .rodata\n.Lrb_name_" #id ":\n\t.asciz \"" EntryName "\"\n\t"        \
        ".popsection\n\t"                                                                 \
        "call 2f\n"        /* the program counter, to find the cell position-independently */ \
        "2:\n\t"                                                                          \
        "popl %ecx\n\t"                                                                   \
        "movl .Lrb_cell_" #id "-2b(%ecx), %eax\n\t"                                       \
        "testl %eax, %eax\n\t"                                                            \
        "jz 1f\n\t"                                                                       \
        "jmp *%eax\n"                                                                     \
        "1:\n\t"                                                                          \
        "leal .Lrb_cell_" #id "-2b(%ecx), %eax\n\t"                                       \
        "leal .Lrb_name_" #id "-2b(%ecx), %edx\n\t"                                       \
        "movl $" RB_STR(Unresolved) ", %ecx\n\t"                                          \
        "jmp rb_bindAndJump");                                                            \
  }

#define RB_DEFINE_LOW_BYTE(Operation, Params, EntryName)                     \
  RBBooleanResult Operation(RB_NAMED Params) {                               \
    static rb::Cell cell;                                                    \
    return rb::callLowByte(cell, EntryName RB_PASSED Params);                \
  }

#define RB_DEFINE_WIDENED(Operation, Result, Params, EntryName, Unresolved)        \
  Result Operation(RB_NAMED Params) {                                              \
    static rb::Cell cell;                                                          \
    return rb::callEntry<Result>(cell, EntryName, Unresolved RB_PASSED Params);    \
  }
