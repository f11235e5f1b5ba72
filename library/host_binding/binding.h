// The binding mechanism: how a wrapper reaches its host entry.
//
// Every wrapper owns one entry cell, private to it. A call reads the cell; while the wrapper has
// no entry it asks gResolver for its entry name. With an address it keeps it in the cell and
// calls the entry; without one it returns its unresolved result, and the next call asks again.
// A cell that holds an address is never asked about again. By-hand code keeps a plain pointer
// cell, a ByHandCell (null at load, see bound() below); the trampolines of the table forms keep a
// TrampolineCell, which holds a distance (described with them further down).
//
// Wrappers are written as table lines (rbplugin/*.inc), in one of these forms:
//   RB_WRAPPER(Operation, Result, (Parameter types), "Entry name", unresolved)
//       arguments and result pass through untouched: a jump to the entry
//   RB_WIDENED(Operation, Result, (Parameter types), Words, "Entry name", unresolved)
//       the last parameter, a Boolean byte, goes to the host as a whole word with the upper 24
//       bits zero; Words counts the parameters' 32-bit stack words
//   RB_LOW_BYTE(Operation, (Parameter types), Words, "Entry name")
//       the result is a Boolean: the entry result's low byte, zero-extended; unresolved 0
//   RB_LOW_BYTE_WIDENED(Operation, (Parameter types), Words, "Entry name")
//       both: a last Boolean parameter widened, the result narrowed
//   RB_BY_HAND(Operation, Result, (Parameter types), "Entry name")
//       departs from the mechanism: written out by hand in the family's .cpp, which says why, and
//       asks for rb::entryName::Operation
// Words is checked against the parameter types at compile time. An unresolved result of 0 stands
// for null, false or 0; wrappers without a result write 0 too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include <rbplugin/wrappers.h>

namespace rb {

// The cell of by-hand code: the entry's address, null until the resolver answers (a trampoline's
// cell, TrampolineCell below, holds distances instead).
using ByHandCell = void*;

// The slow path of by-hand code: asks the resolver, writes its answer (null too) into the cell.
extern "C" [[gnu::visibility("hidden")]] void* rb_resolveInto(ByHandCell* cell, const char* entryName);

template <typename Entry>
[[gnu::always_inline]] inline Entry bound(ByHandCell& cell, const char* entryName) {
  void* entry = cell;
  if (__builtin_expect(entry == nullptr, 0)) entry = rb_resolveInto(&cell, entryName);
  return reinterpret_cast<Entry>(entry);
}

// The type in which an argument crosses to the host (Booleans are widened by the trampolines).
// Floating-point values go over as their bits, as integers, so that the x87 unit never loads them
// on the way (it would quiet a signalling NaN); a single stays 4 bytes, never widened.
template <typename T>
struct HostForm {
  using type = T;
};
template <>
struct HostForm<float> {
  using type = uint32_t;
};
template <>
struct HostForm<double> {
  using type = uint64_t;
};

template <typename Result, typename... HostArgs>
[[gnu::always_inline]] inline Result callEntry(ByHandCell& cell, const char* entryName, Result unresolved,
                                               HostArgs... args) {
  using Entry = Result (*)(HostArgs...);
  Entry entry = bound<Entry>(cell, entryName);
  if (entry == nullptr) return unresolved;
  return entry(args...);
}

}  // namespace rb

// ---- Definitions of the table forms, as trampolines: naked functions that reach the caller's
// arguments in place on the stack. A trampoline's cell, entry name and paths are local labels of
// its translation unit, numbered by __COUNTER__; it finds them relative to its own address.
//
// Every trampoline of the library (the table forms, the array overloads, the choice of the
// lowest-encoding scan) is reached through one dispatch, RB_ASM_DISPATCH, and one cell layout
// (TrampolineCell below). The cell's first word holds a distance from the trampoline's base (the
// address its program-counter read yields) to where its call goes: at load, a link-time constant,
// the distance to its resolving path. The hot path is therefore the PC read, one add and one jump
// (or call), with no test. The resolving path hands the cell to rb_bind, the one binder, which asks
// the resolver for the cell's entry name and turns the cell
//   on an answer: to the answered path, the answer kept in the cell for it; or, where the cell
//     names none, to the answer itself (the entry of a wrapper);
//   on null: to the unanswered path; or, where the cell names none, nowhere: the cell stays as
//     it is, the unresolved result (which the cell holds until an answer takes its place) is
//     returned, and the next call asks again.
// Each path is entered with %ecx = its own address. (The lowest-encoding cell has no entry to ask
// for: its resolving path is the choice of the scan, which turns the cell to it for good.)

namespace rb {
struct TrampolineCell {
  int32_t current;     // the distance from the base to the path that calls take now
  void* answer;        // the resolver's answer (for an answered path that calls through it); until
                       // there is one, the trampoline's unresolved result
  int32_t answered;    // the distance to the path taken on an answer; 0: the answer itself
  int32_t unanswered;  // the distance to the path taken on null; 0: none
  int32_t entryName;   // the distance from the cell to its entry name (NUL-terminated, read-only)
};
}  // namespace rb
// The cell's words as the assembly addresses them.
#define RB_CELL_ANSWER 4
#define RB_CELL_ANSWERED 8
#define RB_CELL_UNANSWERED 12
#define RB_CELL_ENTRY_NAME 16
static_assert(offsetof(rb::TrampolineCell, answer) == RB_CELL_ANSWER &&
              offsetof(rb::TrampolineCell, answered) == RB_CELL_ANSWERED &&
              offsetof(rb::TrampolineCell, unanswered) == RB_CELL_UNANSWERED &&
              offsetof(rb::TrampolineCell, entryName) == RB_CELL_ENTRY_NAME && sizeof(rb::TrampolineCell) == 20);

namespace rb {
// What the table lines are checked against: the stack words of a parameter list, and its last type.
template <typename Signature>
struct Parameters;
template <typename Result, typename... Params>
struct Parameters<Result(Params...)> {
  static constexpr int words = (0 + ... + int((sizeof(Params) + 3) / 4));
};
template <typename Signature>
struct LastParameter;
template <typename Result, typename... Params>
struct LastParameter<Result(Params...)> {
  using type = typename decltype((std::type_identity<Params>{}, ...))::type;
};
}  // namespace rb

#define RB_STR_(x) #x
#define RB_STR(x) RB_STR_(x)

#define RB_CHECK_WORDS(Operation, Params, Words) \
  static_assert(rb::Parameters<void Params>::words == Words, #Operation ": the Words column is off");
#define RB_CHECK_LAST_IS_BYTE(Operation, Params)                                                   \
  static_assert(std::is_same_v<rb::LastParameter<void Params>::type, unsigned char>, #Operation \
                ": only a last Boolean parameter is widened");

// The cell (in .data: the five words of TrampolineCell; the entry name apart, in .rodata, so that
// the writable pages a load maps stay few), the program counter read and the cell's first word
// added to it: %ecx then holds the address the call goes to.
// AnsweredPath and UnansweredPath are distances from the base (RB_ASM_PATH), or 0. The name is
// 8-byte aligned: the resolver's comparison of it measured quickest so (bench/callgrind_costs.sh).
#define RB_ASM_DISPATCH(id, EntryName, Unresolved, AnsweredPath, UnansweredPath)              \
  ".pushsection .rodata\n\t.balign 8\n.Lrb_name_" #id ":\n\t.asciz \"" EntryName "\"\n\t.popsection\n\t" \
  ".pushsection .data\n\t.balign 4\n.Lrb_cell_" #id ":\n\t"                                   \
  ".long .Lrb_slow_" #id " - .Lrb_base_" #id ", " RB_STR(Unresolved) ", " AnsweredPath ", " UnansweredPath \
  ", .Lrb_name_" #id " - .Lrb_cell_" #id "\n\t.popsection\n\t"                                \
  "call .Lrb_base_" #id "\n.Lrb_base_" #id ":\n\t"                                            \
  "popl %ecx\n\t"                                                                             \
  "addl .Lrb_cell_" #id "-.Lrb_base_" #id "(%ecx), %ecx\n\t"
// The distance from a trampoline's base to its path .Lrb_<name>_<id>.
#define RB_ASM_PATH(id, name) ".Lrb_" #name "_" #id " - .Lrb_base_" #id

// The resolving path, reached like the entry (by the jump or the call of the hot path) with
// %ecx = its own address: hands its cell to the binder.
#define RB_ASM_RESOLVING_PATH(id)                                 \
  "\n.Lrb_slow_" #id ":\n\t"                                      \
  "leal .Lrb_cell_" #id "-.Lrb_slow_" #id "(%ecx), %edx\n\t"      \
  "jmp rb_bind\n\t"

// A Boolean argument's stack word rewritten in place to its byte, zero-extended. The argument
// area belongs to the callee, so the entry can still be reached by a jump.
#define RB_ASM_WIDEN_LAST(Words)                     \
  "movzbl 4*" #Words "(%esp), %edx\n\t"              \
  "movl %edx, 4*" #Words "(%esp)\n\t"

// Pass-through: the trampoline jumps to the entry with the stack as the caller left it.
#define RB_ASM_JUMP(id) "jmp *%ecx\n\t" RB_ASM_RESOLVING_PATH(id)

// Narrowing: the arguments are copied into a new call (keeping the stack aligned to 16 bytes for
// the entry), and the result's low byte comes back zero-extended. Unresolved, the call reaches
// the resolving path, whose result 0 stays 0.
#define RB_ASM_CALL_NARROWED(id, Words, CopyLastWord)                                 \
  ".set .Lrb_pad_" #id ", (12 - 4*" #Words ") & 15\n\t"                               \
  ".set .Lrb_frame_" #id ", 4*" #Words " + .Lrb_pad_" #id "\n\t"                      \
  ".if .Lrb_pad_" #id "\n\tsubl $.Lrb_pad_" #id ", %esp\n\t.endif\n\t"                \
  ".if " #Words "\n\t" CopyLastWord(id)                                              \
  ".rept " #Words " - 1\n\tpushl .Lrb_frame_" #id "(%esp)\n\t.endr\n\t.endif\n\t"     \
  "call *%ecx\n\t"                                                                    \
  "addl $.Lrb_frame_" #id ", %esp\n\t"                                                \
  "movzbl %al, %eax\n\t"                                                              \
  "ret\n\t" RB_ASM_RESOLVING_PATH(id)
#define RB_ASM_COPY_WORD(id) "pushl .Lrb_frame_" #id "(%esp)\n\t"
#define RB_ASM_COPY_BYTE(id) "movzbl .Lrb_frame_" #id "(%esp), %edx\n\tpushl %edx\n\t"

#define RB_DEFINE_WRAPPER(Operation, Result, Params, EntryName, Unresolved) \
  RB_TRAMPOLINE(__COUNTER__, Operation, Result, Params, EntryName, Unresolved)
#define RB_TRAMPOLINE(id, Operation, Result, Params, EntryName, Unresolved) \
  [[gnu::naked]] Result Operation Params {                                  \
    asm(RB_ASM_DISPATCH(id, EntryName, Unresolved, "0", "0") RB_ASM_JUMP(id));        \
  }

#define RB_DEFINE_WIDENED(Operation, Result, Params, Words, EntryName, Unresolved) \
  RB_WIDENED_TRAMPOLINE(__COUNTER__, Operation, Result, Params, Words, EntryName, Unresolved)
#define RB_WIDENED_TRAMPOLINE(id, Operation, Result, Params, Words, EntryName, Unresolved)      \
  RB_CHECK_WORDS(Operation, Params, Words)                                                      \
  RB_CHECK_LAST_IS_BYTE(Operation, Params)                                                      \
  [[gnu::naked]] Result Operation Params {                                                      \
    asm(RB_ASM_WIDEN_LAST(Words) RB_ASM_DISPATCH(id, EntryName, Unresolved, "0", "0") RB_ASM_JUMP(id));   \
  }

#define RB_DEFINE_LOW_BYTE(Operation, Params, Words, EntryName) \
  RB_NARROWING_TRAMPOLINE(__COUNTER__, Operation, Params, Words, EntryName, RB_ASM_COPY_WORD)
#define RB_DEFINE_LOW_BYTE_WIDENED(Operation, Params, Words, EntryName)            \
  RB_CHECK_LAST_IS_BYTE(Operation, Params)                                          \
  RB_NARROWING_TRAMPOLINE(__COUNTER__, Operation, Params, Words, EntryName, RB_ASM_COPY_BYTE)
#define RB_NARROWING_TRAMPOLINE(id, Operation, Params, Words, EntryName, CopyLastWord)          \
  RB_CHECK_WORDS(Operation, Params, Words)                                                      \
  [[gnu::naked]] RBBooleanResult Operation Params {                                             \
    asm(RB_ASM_DISPATCH(id, EntryName, 0, "0", "0") RB_ASM_CALL_NARROWED(id, Words, CopyLastWord));          \
  }
