// Marshalling a method call: the arguments as the stack words the platform's C calling convention
// lays out, the function called through a pointer of the declared result's kind, the result read
// from the register that kind returns in.
#include "testkit/calls/call.h"

#include "testkit/supervision/fault_location.h"

#include <stdio.h>
#include <string.h>

#include "testkit/calls/array_values.h"
#include "testkit/calls/block_values.h"

namespace sim {
namespace {

// The argument words, passed by value so that they land on the stack exactly as laid out here.
struct StackWords {
  // All 128 bytes are copied for every call, however few are used; the called function reads only
  // the words its own parameters cover.
  uint32_t words[32];
};

class Marshal {
 public:
  bool push(const void* bytes, size_t size) {
    // Sizes round up to whole words and are checked before anything is copied. With 31 words used,
    // a 4-byte value still fits (32), but an 8-byte double would need 33 and is refused, leaving
    // the words untouched.
    if (used_ + (size + 3) / 4 > 32) return false;
    memcpy(&stack_.words[used_], bytes, size);
    used_ += (size + 3) / 4;
    return true;
  }
  template <typename T>
  bool push(T value) { return push(&value, sizeof value); }
  const StackWords& words() const { return stack_; }

 private:
  // Zeroed, so words beyond the last argument are 0 rather than leftover memory.
  StackWords stack_{};
  size_t used_ = 0;
};

// Keeps the low 32 bits only, so a handle survives the trip only where pointers are 32 bits wide.
uint32_t wordOf(const void* p) { return uint32_t(uintptr_t(p)); }

bool pushArgument(Host& host, Marshal& m, const Value& v) {
  if (const MemoryBlock* block = std::get_if<MemoryBlock>(&v)) return m.push(wordOf(lendBlock(host, *block)));
  if (auto* encoded = std::get_if<EncodedString>(&v)) return m.push(wordOf(host.newString(encoded->bytes, encoded->encoding)));
  // The case numbers are positions in Value's list of alternatives, so reordering that list means
  // renumbering here. Blocks and encoded strings are taken out above; what reaches the default
  // must hold an object handle, or std::get throws.
  switch (v.index()) {
    case 1: return m.push(wordOf(host.newString(std::get<std::string>(v), kEncodingUTF8)));
    case 2: return m.push(std::get<int32_t>(v));
    case 3: return m.push(std::get<double>(v));
    case 4: return m.push(std::get<float>(v));
    // Widened to a full word of 1 or 0, so no byte of it is left undefined.
    case 5: return m.push(uint32_t(std::get<bool>(v) ? 1 : 0));
    case 6: return m.push(std::get<int64_t>(v));
    case 7: return m.push(std::get<Color>(v).rgb);
    case 9: return m.push(uint32_t(0));  // a nil string or array
    case 10: return m.push(wordOf(lendArray(host, std::get<Array>(v))));
    default: return m.push(wordOf(std::get<REALobjectStruct*>(v)));
  }
}

// The method's returned handle: the host takes over the reference it arrived with.
bool takeOver(Host& host, const Method& method, uint32_t word, bool string, std::string& error) {
  void* handle = reinterpret_cast<void*>(uintptr_t(word));
  if (handle == nullptr) return true;
  Object* object = host.find(handle);
  // Only strings are told apart from the rest here: an array handle passes as an object, and
  // arrayOf checks its element type later.
  if (object == nullptr || (object->kind == "String") != string) {
    char text[16];
    snprintf(text, sizeof text, "0x%x", word);
    error = method.declaration.name + " returned " + text + ", which is not a host " + (string ? "string" : "object");
    return false;
  }
  // The method hands over one reference, so a count of 1 drops to 0. With none to hand over, the
  // count is left alone and a fault is reported instead.
  if (object->locks <= 0)
    host.fault(host.nameOf(handle) + " returned by " + method.declaration.name +
               " without the reference its caller takes over");
  else
    --object->locks;
  return true;
}

}  // namespace

CallOutcome invokeMethod(Host& host, const Method& method, REALobjectStruct* self, const std::vector<Value>& values) {
  CallOutcome outcome;
  const Declaration& d = method.declaration;
  if (method.definition->function == nullptr) {
    outcome.error = d.name + " has no function";
    return outcome;
  }
  Marshal m;
  // The object goes in as the first word, ahead of the declared parameters. The push result can be
  // ignored, since one word always fits an empty stack.
  if (!method.global()) m.push(wordOf(self));
  for (const Value& v : values)
    if (!pushArgument(host, m, v)) {
      // The function has not been called at this point, though host values made for earlier
      // arguments already exist.
      outcome.error = d.name + ": too many argument words to pass";
      return outcome;
    }

  auto function = method.definition->function;
  const StackWords& w = m.words();
  // Lives until this function returns, so it is still in place while the result is read and
  // blockOf calls the host's entries.
  PluginCallFrame calling;
  // The pointer's return type tells the compiler which register to read. Floating-point and
  // integer results can come back in different ones, so a wrong type here would yield an unrelated
  // value.
  switch (typeNamed(d.result)) {
    case TypeKind::None: reinterpret_cast<void (*)(StackWords)>(function)(w); break;
    case TypeKind::Double: outcome.result = reinterpret_cast<double (*)(StackWords)>(function)(w); break;
    case TypeKind::Single: outcome.result = reinterpret_cast<float (*)(StackWords)>(function)(w); break;
    case TypeKind::Int64: outcome.result = reinterpret_cast<int64_t (*)(StackWords)>(function)(w); break;
    case TypeKind::Integer: outcome.result = reinterpret_cast<int32_t (*)(StackWords)>(function)(w); break;
    case TypeKind::Color: outcome.result = Color{reinterpret_cast<uint32_t (*)(StackWords)>(function)(w)}; break;
    case TypeKind::Boolean:
      // Only the low byte carries a boolean result; the rest of the register may hold anything.
      // 0x100 therefore reads as false and 0x101 as true.
      outcome.result = (reinterpret_cast<uint32_t (*)(StackWords)>(function)(w) & 0xFF) != 0;
      break;
    case TypeKind::String: {
      uint32_t word = reinterpret_cast<uint32_t (*)(StackWords)>(function)(w);
      // The handle is checked before it is read, so a word that is no host string ends the call
      // with an error instead of being followed as a pointer.
      if (!takeOver(host, method, word, true, outcome.error)) return outcome;
      outcome.nilHandle = word == 0;
      if (word) outcome.result = host.stringValueOf(reinterpret_cast<REALstringStruct*>(uintptr_t(word)));
      else outcome.result = nil;
      break;
    }
    case TypeKind::Object: {
      uint32_t word = reinterpret_cast<uint32_t (*)(StackWords)>(function)(w);
      if (!takeOver(host, method, word, false, outcome.error)) return outcome;
      outcome.nilHandle = word == 0;
      outcome.result = reinterpret_cast<REALobjectStruct*>(uintptr_t(word));
      // A block is its bytes, read as a plug-in would read them; one that cannot be stays a handle.
      MemoryBlock block;
      // When blockOf fails, the result keeps the handle set just above.
      if (word && isBlockType(d.result) && blockOf(host, reinterpret_cast<void*>(uintptr_t(word)), block))
        outcome.result = std::move(block);
      break;
    }
    case TypeKind::Array: {
      uint32_t word = reinterpret_cast<uint32_t (*)(StackWords)>(function)(w);
      if (!takeOver(host, method, word, false, outcome.error)) return outcome;
      outcome.nilHandle = word == 0;
      Array elements;
      void* array = reinterpret_cast<void*>(uintptr_t(word));
      if (word == 0) outcome.result = nil;
      else if (arrayOf(host, array, elementTypeOf(d.result), elements, outcome.error)) outcome.result = std::move(elements);
      else {
        // arrayOf has left its reason in outcome.error; the method's name is put in front of it.
        outcome.error = d.name + " returned " + outcome.error;
        return outcome;
      }
      break;
    }
  }
  // Every failure above returns early, so ok is true only when the result has been read.
  outcome.ok = true;
  return outcome;
}

}  // namespace sim
