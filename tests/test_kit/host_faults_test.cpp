// Faults the simulated host finds in what a plug-in hands its entries: exceptions raised without
// a reference the plug-in holds, and array indexes outside the array, which touch nothing; an
// insert's index up to the place after the last is none.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <functional>

#include <rbplugin/testkit/host.h>

namespace {

using sim::ElementType;
using sim::Word;

// An entry of the host, called as the plug-in calls it.
template <typename Function>
Function* entry(const char* name) {
  // The cast is unchecked, so Function must spell out the parameters and result the entry really
  // has; a wrong signature is undefined behaviour, not a compile error.
  return reinterpret_cast<Function*>(sim::Host::entries().at(name));
}
Word word(const void* p) { return Word(uintptr_t(p)); }

// Takes any pointer, so that the cases can pass nil or the address of a local variable as well as
// a host object.
void raise(const void* exception) { entry<void(Word)>("RuntimeRaiseException")(word(exception)); }

// A raise uses up one reference the plug-in holds, so an object can be raised as many times as it
// was handed out; one raise more is reported.
TEST(HostFaults, AnExceptionIsRaisedWithAReferenceThePluginHolds) {
  sim::Host& host = sim::host();
  int marker;
  char notHostsObject[64];
  // The address of marker is known only at run time, so the expected line is built here, with the
  // pointer printed by %p.
  snprintf(notHostsObject, sizeof notHostsObject, "%p is not a host object\n", static_cast<void*>(&marker));
  const std::string unheld = ", which the plug-in holds no reference to\n";
  struct Case {
    const char* what;
    std::function<void(sim::Host&)> make;
    std::string report;
  };
  // Objects are numbered in the order they are made after a reset, so the first one made in a case
  // is #1.
  const Case cases[] = {
      {"nil", [](sim::Host&) { raise(nullptr); }, "RuntimeRaiseException was given nil, not an exception object\n"},
      {"a borrowed object, never locked", [](sim::Host& h) { raise(h.newObject("RuntimeException")); },
       "RuntimeRaiseException was given RuntimeException#1" + unheld},
      {"a handle that is not the host's", [&](sim::Host&) { raise(&marker); }, notHostsObject},
      {"an object the plug-in holds", [](sim::Host& h) { raise(h.handOut(h.newObject("RuntimeException"))); }, ""},
      {"twice, with a reference for each",
       [](sim::Host& h) {
         // Two calls of handOut give two references to the same object, one for each raise below.
         REALobjectStruct* e = h.handOut(h.handOut(h.newObject("RuntimeException")));
         raise(e);
         raise(e);
       },
       ""},
      {"twice, with one reference",
       [](sim::Host& h) {
         // The single reference goes with the first raise, so the one expected line comes from the
         // second.
         REALobjectStruct* e = h.handOut(h.newObject("RuntimeException"));
         raise(e);
         raise(e);
       },
       "RuntimeRaiseException was given RuntimeException#1" + unheld},
      {"an object only an array element holds",
       [](sim::Host& h) {
         // The array is made first and takes number 1, which makes the exception #2. The element's
         // reference belongs to the array and does not count as one the plug-in holds.
         REALarrayStruct* array = h.newArray(ElementType::kObject, 1);
         REALobjectStruct* e = h.newObject("RuntimeException");
         h.setElement(array, 0, e);
         raise(e);
       },
       "RuntimeRaiseException was given RuntimeException#2" + unheld},
  };
  for (const Case& c : cases) {
    host.reset();
    c.make(host);
    // The whole report is compared, so an extra line fails a case as much as a missing one, and ""
    // means that nothing was reported.
    EXPECT_EQ(host.ledgerReport(), c.report) << c.what;
  }
  // What was raised with its reference is the host's: nothing is left outside it.
  host.reset();
  REALobjectStruct* e = host.handOut(host.newObject("RuntimeException"));
  raise(e);
  EXPECT_EQ(host.raised, std::vector<REALobjectStruct*>{e});
  EXPECT_EQ(host.locksOf(e), 0);
  host.reset();
}

// Each array entry, given an index or an array that does not fit: a fault, a zero result, and
// the element bytes as they were.
TEST(HostFaults, AnArrayEntryGivenAnIndexOutsideTheArrayTouchesNothing) {
  sim::Host& host = sim::host();
  // The provider entry returns the address of a procedure as a Word. The procedure goes by the
  // element type of the array given here, and each caller casts it to the matching signature.
  auto procedure = [](const char* provider, REALarrayStruct* array) {
    return reinterpret_cast<void*>(entry<Word(Word)>(provider)(word(array)));
  };
  struct Case {
    const char* what;
    ElementType type;  // of the array, Array#1, of 2 elements
    std::function<uint64_t(REALarrayStruct*)> call;  // gives the entry's result
    std::string fault;
  };
  // Valid indexes are 0 and 1. The wrapping case needs elements of 4 bytes: 0x40000000 * 4 is
  // 0x100000000, whose low 32 bits are 0, so a check of the byte offset alone in 32 bits would
  // take it for element 0.
  const Case cases[] = {
      {"a direct read past the end", ElementType::kInt32,
       [](REALarrayStruct* a) { return entry<Word(Word, Word)>("RuntimeDirectReadIntArray")(word(a), 2); },
       "RuntimeDirectReadIntArray was given index 2, outside Array#1 (2 elements)"},
      {"a direct read at -1", ElementType::kString,
       [](REALarrayStruct* a) { return entry<Word(Word, Word)>("RuntimeDirectReadStringArray")(word(a), Word(-1)); },
       "RuntimeDirectReadStringArray was given index -1, outside Array#1 (2 elements)"},
      {"a direct read whose byte offset wraps to element 0", ElementType::kInt32,
       [](REALarrayStruct* a) { return entry<Word(Word, Word)>("RuntimeDirectReadIntArray")(word(a), 0x40000000); },
       "RuntimeDirectReadIntArray was given index 1073741824, outside Array#1 (2 elements)"},
      {"a direct read of another element type", ElementType::kInt32,
       [](REALarrayStruct* a) { return entry<Word(Word, Word)>("RuntimeDirectReadObjectArray")(word(a), 0); },
       "RuntimeDirectReadObjectArray was given Array#1, an array of integers, not of objects"},
      {"a get past the end", ElementType::kDouble,
       [&](REALarrayStruct* a) {
         // The bits are copied because a conversion to an integer would turn a stray 0.5 into 0
         // and hide it. Only +0.0 has all bits zero.
         double d = reinterpret_cast<double (*)(Word, Word)>(procedure("RuntimeArrayDirectGetGetProc", a))(word(a), 2);
         uint64_t bits;
         memcpy(&bits, &d, 8);
         return bits;
       },
       "get procedure was given index 2, outside Array#1 (2 elements)"},
      {"a get of an array of narrower elements", ElementType::kInt32,
       [&](REALarrayStruct* a) {
         // The getter comes from an array of doubles but is given Array#1, whose 2 integers fill 8
         // bytes. A double at index 1 would be bytes 8 to 15, all past the end.
         REALarrayStruct* doubles = sim::host().newArray(ElementType::kDouble, 2);
         double d = reinterpret_cast<double (*)(Word, Word)>(procedure("RuntimeArrayDirectGetGetProc", doubles))(word(a), 1);
         return uint64_t(d != 0);
       },
       "get procedure was given Array#1, an array of integers, not of doubles"},
      {"a get of no array", ElementType::kInt32,
       [&](REALarrayStruct* a) {
         // Array#1 already exists, so the new object is Thing#2.
         auto get = reinterpret_cast<Word (*)(Word, Word)>(procedure("RuntimeArrayDirectGetGetProc", a));
         return uint64_t(get(word(sim::host().newObject("Thing")), 0));
       },
       "get procedure was given Thing#2, not a host array"},
      {"a set past the end", ElementType::kInt64,
       [&](REALarrayStruct* a) {
         // A set takes the value before the index. All bits of the value are set, so a write into
         // the zeroed elements would show.
         reinterpret_cast<void (*)(Word, uint64_t, Word)>(procedure("RuntimeArrayDirectGetSetProc", a))(word(a), ~0ull, 2);
         return uint64_t(0);
       },
       "set procedure was given index 2, outside Array#1 (2 elements)"},
      {"a set of a string at -2", ElementType::kString,
       [&](REALarrayStruct* a) {
         // The test holds one reference and releases it after the refused set. A count of 0 then
         // shows that the set kept no reference to the string.
         REALstringStruct* s = sim::host().handOut(sim::host().newString("kept out", kEncodingUTF8));
         reinterpret_cast<void (*)(Word, Word, Word)>(procedure("RuntimeArrayDirectGetSetProc", a))(word(a), word(s), Word(-2));
         sim::host().release(s);
         return uint64_t(sim::host().locksOf(s));
       },
       "set procedure was given index -2, outside Array#1 (2 elements)"},
      {"an insert beyond the place after the last", ElementType::kInt32,
       [&](REALarrayStruct* a) {
         // An insert takes the index before the value, the other way round from a set: here index
         // 3, value 7.
         reinterpret_cast<void (*)(Word, Word, Word)>(procedure("RuntimeArrayDirectGetInsertProc", a))(word(a), 3, 7);
         return uint64_t(0);
       },
       "insert procedure was given index 3, outside Array#1 (2 elements)"},
  };
  for (const Case& c : cases) {
    host.reset();
    REALarrayStruct* array = host.newArray(c.type, 2);
    // A copy, not a reference, or the comparison after the call would compare the bytes with
    // themselves.
    const std::vector<unsigned char> before = host.object(array).bytes;
    EXPECT_EQ(c.call(array), 0u) << c.what;
    EXPECT_EQ(host.object(array).bytes, before) << c.what;
    EXPECT_EQ(host.takeFaults(), std::vector<std::string>{c.fault}) << c.what;
  }
  // The place after the last is where an insert appends.
  host.reset();
  // With 2 elements an insert accepts index 2, though a get or set there is a fault.
  REALarrayStruct* ints = host.newArray(ElementType::kInt32, 2);
  reinterpret_cast<void (*)(Word, Word, Word)>(procedure("RuntimeArrayDirectGetInsertProc", ints))(word(ints), 2, 7);
  // Two zero elements of 4 bytes each, then the 7 with its low byte first.
  EXPECT_EQ(host.object(ints).bytes, (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(host.ledgerReport(), "");
  host.reset();
}

// An array built from empty by inserts: each insert lands at its index, from the first place to
// the place after the last, and moves the later elements up; -1 and the size + 1 stay outside.
TEST(HostFaults, AnInsertLandsAnywhereFromTheFirstPlaceToThePlaceAfterTheLast) {
  sim::Host& host = sim::host();
  struct Type {
    const char* name;
    ElementType type;
    std::function<uint64_t(int)> value;  // of the n-th insert
    std::function<void(void*, REALarrayStruct*, Word, uint64_t)> insert;  // as the procedure takes the value
  };
  auto word32 = [](void* procedure, REALarrayStruct* a, Word index, uint64_t value) {
    reinterpret_cast<void (*)(Word, Word, Word)>(procedure)(word(a), index, Word(value));
  };
  auto word64 = [](void* procedure, REALarrayStruct* a, Word index, uint64_t value) {
    reinterpret_cast<void (*)(Word, Word, uint64_t)>(procedure)(word(a), index, value);
  };
  const Type types[] = {
      {"integers", ElementType::kInt32, [](int n) { return uint64_t(100 + n); }, word32},
      {"int64s", ElementType::kInt64, [](int n) { return (n + 1) * 0x100000001ull; }, word64},
      {"strings", ElementType::kString,
       [&](int n) { return uint64_t(word(host.newString("s" + std::to_string(n), kEncodingUTF8))); }, word32},
      {"objects", ElementType::kObject, [&](int) { return uint64_t(word(host.newObject("Thing"))); }, word32},
  };
  struct Case {
    const char* what;
    std::vector<Word> indexes;  // of each insert, in turn
    std::vector<int> order;     // which insert each element is, from the first
  };
  const Case cases[] = {
      {"one at 0 into the empty array", {0}, {0}},
      {"each appended", {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"each at the front", {0, 0, 0, 0}, {3, 2, 1, 0}},
      {"each after the first", {0, 1, 1, 1}, {0, 3, 2, 1}},
      {"before the last of three", {0, 1, 2, 2}, {0, 1, 3, 2}},
      {"front, middle and end in turn", {0, 0, 1, 3, 2, 0}, {5, 1, 2, 4, 0, 3}},
  };
  for (const Type& t : types) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + ", of " + t.name;
      host.reset();
      REALarrayStruct* array = host.newArray(t.type, 0);
      void* procedure = reinterpret_cast<void*>(entry<Word(Word)>("RuntimeArrayDirectGetInsertProc")(word(array)));
      ASSERT_NE(procedure, nullptr) << what;
      EXPECT_EQ(entry<Word(Word)>("RuntimeUBound")(word(array)), Word(-1)) << what;
      std::vector<uint64_t> values;
      for (Word index : c.indexes) {
        values.push_back(t.value(int(values.size())));
        t.insert(procedure, array, index, values.back());
      }
      const size_t width = sim::widthOf(t.type), count = c.order.size();
      const std::vector<unsigned char>& bytes = host.object(array).bytes;
      std::vector<uint64_t> elements(bytes.size() / width), expected;
      for (size_t i = 0; i < elements.size(); ++i) memcpy(&elements[i], bytes.data() + i * width, width);
      for (int n : c.order) expected.push_back(values[size_t(n)]);
      EXPECT_EQ(elements, expected) << what;
      EXPECT_EQ(entry<Word(Word)>("RuntimeUBound")(word(array)), Word(count - 1)) << what;
      EXPECT_EQ(host.ledgerReport(), "") << what;
      // Outside the array now as before: refused with the fault, nothing moved.
      const std::vector<unsigned char> before = bytes;
      for (Word outside : {Word(-1), Word(count + 1)}) {
        t.insert(procedure, array, outside, t.value(int(values.size())));
        EXPECT_EQ(host.object(array).bytes, before) << what;
        EXPECT_EQ(host.takeFaults(), std::vector<std::string>{"insert procedure was given index " +
                                                              std::to_string(int32_t(outside)) + ", outside Array#1 (" +
                                                              std::to_string(count) + " elements)"})
            << what;
      }
    }
  }
  host.reset();
}

}  // namespace
