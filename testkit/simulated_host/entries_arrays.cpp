// Arrays: the plain entries, the three procedure providers and the procedures they hand out.
#include "testkit/simulated_host/entry_support.h"

namespace sim {
namespace {

// Null for a handle the host does not know and for an object of another kind, so callers have one
// test to make before they use the element type or the bytes.
Object* arrayAt(Word array) {
  Object* o = host().find(at(array));
  return o && o->kind == "Array" ? o : nullptr;
}

// Elements of these two types are handles: reading one out takes a lock for the caller, and
// setting one goes through setElement instead of a plain copy.
constexpr bool isHandleType(ElementType t) { return t == ElementType::kString || t == ElementType::kObject; }

// The bound is worked out from the byte count: 12 bytes of 4-byte elements give 12 / 4 - 1 = 2. An
// empty array wraps to 0xFFFFFFFF, which the caller reads as -1. A handle that is no array gives
// 0, the same answer as an array of one element.
Word uBound(Word array) {
  host().called("RuntimeUBound", {handle(array)});
  Object* o = arrayAt(array);
  return host().returned("RuntimeUBound", o ? Word(o->bytes.size() / widthOf(o->elementType) - 1) : 0);
}

Word createArray(Word type, Word bound) {
  Host& h = host();
  h.called("RuntimeArrayCreateSingleDimBoundedArray", {type, bound});
  // The type is checked before it is cast to ElementType, whose seven cases procedureFor lists.
  // The bound is read as signed, because -1 is a valid request for an empty array.
  if (h.programmed("RuntimeArrayCreateSingleDimBoundedArray") || type < 1 || type > 7 || int32_t(bound) < -1)
    return h.returned("RuntimeArrayCreateSingleDimBoundedArray", 0);
  // The bound is the last index, not a count: 4 makes five elements and -1 makes none.
  REALarrayStruct* array = h.newArray(ElementType(type), size_t(int32_t(bound) + 1));
  return h.returned("RuntimeArrayCreateSingleDimBoundedArray", wordOf(h.handOut(array)));
}

// The entry's name fixes the element type it may read, and elementFor is given both. A programmed
// entry gives 0 before the array is looked at.
template <Name entry, ElementType type>
Word directRead(Word array, Word index) {
  Host& h = host();
  h.called(entry, {handle(array), index});
  if (h.programmed(entry.text)) return h.returned(entry, 0);
  const unsigned char* element = h.elementFor(entry, at(array), index, type);
  if (element == nullptr) return h.returned(entry, 0);
  Word value;
  // Four bytes suffice: the table instantiates this only for Int32 and the two handle types, which
  // are one word each in a 32-bit process.
  memcpy(&value, element, 4);
  if (isHandleType(type) && value) h.taken(h.object(at(value)));  // handed out locked
  return h.returned(entry, value);
}

// The procedures, one set per element type. Raw is the value's form on the stack.
template <ElementType type> struct Form;
// Raw must be as wide as the argument the caller pushes. A set procedure has its index after the
// value, so a Double taken as one word would make the value's upper half the index.
template <> struct Form<ElementType::kInt64> { using Raw = uint64_t; static constexpr Arg::Kind kind = Arg::kInt64; };
template <> struct Form<ElementType::kInt32> { using Raw = Word; static constexpr Arg::Kind kind = Arg::kWord; };
template <> struct Form<ElementType::kBoolean> { using Raw = Word; static constexpr Arg::Kind kind = Arg::kWord; };
template <> struct Form<ElementType::kSingle> { using Raw = Word; static constexpr Arg::Kind kind = Arg::kSingle; };
template <> struct Form<ElementType::kDouble> { using Raw = uint64_t; static constexpr Arg::Kind kind = Arg::kDouble; };
template <> struct Form<ElementType::kString> { using Raw = Word; static constexpr Arg::Kind kind = Arg::kHandle; };
template <> struct Form<ElementType::kObject> { using Raw = Word; static constexpr Arg::Kind kind = Arg::kHandle; };

template <ElementType type>
void insertProcedure(Word array, Word index, typename Form<type>::Raw value) {
  host().called("insert procedure", {handle(array), index, Arg(Form<type>::kind, uint64_t(value))});
  // Nothing is inserted unless the index passes. insertElement gets the address of the raw value,
  // so a handle arrives as the word itself.
  if (host().indexFits("insert procedure", at(array), index, type, true))
    host().insertElement(at<REALarrayStruct>(array), index, &value);
}

// The get procedures return what the platform returns for the type; a Boolean's word carries
// junk above its byte, which the caller must drop.
template <ElementType type>
auto getProcedure(Word array, Word index) {
  // Eight zero bytes cover the widest element read below.
  host().called("get procedure", {handle(array), index});
  static const unsigned char kZeros[8] = {};
  const unsigned char* element = host().elementFor("get procedure", at(array), index, type);
  if (element == nullptr) element = kZeros;  // the fault is reported; the caller gets zero
  // The return type matters as much as the bits: on i386 a float or double comes back in a
  // floating-point register, an integer in the general ones.
  if constexpr (type == ElementType::kSingle) {
    float f;
    memcpy(&f, element, 4);
    return f;
  } else if constexpr (type == ElementType::kDouble) {
    double d;
    memcpy(&d, element, 8);
    return d;
  } else if constexpr (type == ElementType::kBoolean) {
    // A true element, 1, comes back as 0xABCDEF01, so a caller that tests the whole word would
    // take false for true as well.
    return Word(0xABCDEF00u | *element);
  } else {
    typename Form<type>::Raw value;
    memcpy(&value, element, sizeof value);
    if (isHandleType(type) && value) host().taken(host().object(at(Word(value))));  // handed out locked
    return value;
  }
}

// The value comes before the index here, the reverse of the insert procedure.
template <ElementType type>
void setProcedure(Word array, typename Form<type>::Raw value, Word index) {
  host().called("set procedure", {handle(array), Arg(Form<type>::kind, uint64_t(value)), index});
  unsigned char* element = host().elementFor("set procedure", at(array), index, type);
  if (element == nullptr) return;
  // Copying from the start of the value keeps its low bytes on little-endian x86, so an element
  // narrower than a word drops the rest.
  if constexpr (isHandleType(type)) host().setElement(at<REALarrayStruct>(array), index, at(Word(value)));
  else memcpy(element, &value, widthOf(type));
}

// Turns an element type known only at run time into one instantiation of the template. A new
// ElementType needs its own case here and its own Form.
template <template <ElementType> class Table>
void* procedureFor(ElementType type) {
  switch (type) {
    case ElementType::kInt64: return Table<ElementType::kInt64>::address();
    case ElementType::kInt32: return Table<ElementType::kInt32>::address();
    case ElementType::kBoolean: return Table<ElementType::kBoolean>::address();
    case ElementType::kSingle: return Table<ElementType::kSingle>::address();
    case ElementType::kDouble: return Table<ElementType::kDouble>::address();
    case ElementType::kString: return Table<ElementType::kString>::address();
    case ElementType::kObject: return Table<ElementType::kObject>::address();
  }
  return nullptr;
}
template <ElementType t> struct Inserts { static void* address() { return (void*)&insertProcedure<t>; } };
template <ElementType t> struct Gets { static void* address() { return (void*)&getProcedure<t>; } };
template <ElementType t> struct Sets { static void* address() { return (void*)&setProcedure<t>; } };

// The array's own element type picks the procedure, not anything the caller says. An unknown
// handle, an object of another kind and an array listed in nullProviderArrays all give 0.
template <Name entry, template <ElementType> class Table>
Word provider(Word array) {
  Host& h = host();
  h.called(entry, {handle(array)});
  Object* o = arrayAt(array);
  if (!o || h.nullProviderArrays.count(at(array))) return h.returned(entry, 0);
  return h.returned(entry, wordOf(procedureFor<Table>(o->elementType)));
}

// Each templated entry is named twice, as the key and as the template argument. The two must
// agree, since the template records its calls under the latter.
EntryTable arrayEntries{
    {"RuntimeUBound", (void*)&uBound},
    {"RuntimeArrayCreateSingleDimBoundedArray", (void*)&createArray},
    {"RuntimeDirectReadIntArray", (void*)&directRead<"RuntimeDirectReadIntArray", ElementType::kInt32>},
    {"RuntimeDirectReadStringArray", (void*)&directRead<"RuntimeDirectReadStringArray", ElementType::kString>},
    {"RuntimeDirectReadObjectArray", (void*)&directRead<"RuntimeDirectReadObjectArray", ElementType::kObject>},
    {"RuntimeArrayDirectGetInsertProc", (void*)&provider<"RuntimeArrayDirectGetInsertProc", Inserts>},
    {"RuntimeArrayDirectGetGetProc", (void*)&provider<"RuntimeArrayDirectGetGetProc", Gets>},
    {"RuntimeArrayDirectGetSetProc", (void*)&provider<"RuntimeArrayDirectGetSetProc", Sets>},
};

}  // namespace
}  // namespace sim
