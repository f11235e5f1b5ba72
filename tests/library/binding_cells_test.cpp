// What a wrapper's cell does, for every kind of trampoline and for the array overloads: one
// lookup on first use, none once the host has answered with an address (even if it would answer
// null later), a new lookup on every call while it answers null; and what the array overloads'
// host paths hand the host's provider and procedures.
#include <string.h>

#include <functional>
#include <string_view>

#include "tests/library/array_overloads.h"

namespace {

// Entries of the test's own, put in place of the host's: each counts its calls and checks that
// its first argument sits on a 16-byte boundary, as the platform's calls leave it.
int entryCalls;
bool misaligned;
void arrived(const void* firstArgument) {
  ++entryCalls;
  if (uintptr_t(firstArgument) % 16 != 0) misaligned = true;
}
uint32_t taskEntry(void* proc, uint32_t, void*) { arrived(&proc); return 0xDEADBEEF; }
void unregisterEntry(uint32_t task) { arrived(&task); }
void* variantEntry(uint32_t flag) { arrived(&flag); return reinterpret_cast<void*>(0x5150 + flag); }
void* maskEntry(void* picture, uint32_t flag) { arrived(&picture); return reinterpret_cast<void*>(uintptr_t(picture) + flag); }
uint32_t getIntEntry(void* object, const char*, long*) { arrived(&object); return 0xABCD0101; }
uint32_t setBooleanEntry(void* object, const char*, uint32_t flag) { arrived(&object); return 0xFF00 | flag; }

struct Trampoline {
  const char* kind;
  const char* entry;
  void* address;
  std::function<uint32_t()> call;
  uint32_t unresolved, resolved;
};

int object;
int picture;
void noTask(void*) {}

const Trampoline kTrampolines[] = {
    {"pass-through with a result", "PluginRegisterBackgroundTask", (void*)&taskEntry,
     [] { return uint32_t(REALRegisterBackgroundTask(&noTask, 3, nullptr)); }, 0xFFFFFFFF, 0xDEADBEEF},
    {"pass-through without a result", "PluginUnregisterBackgroundTask", (void*)&unregisterEntry,
     [] { REALUnregisterBackgroundTask(7); return 0u; }, 0, 0},
    {"widened, one word", "BooleanToVariant", (void*)&variantEntry,
     [] { return word(REALNewVariantBoolean(1)); }, 0, 0x5151},
    {"widened, two words", "REALGetPictureMask", (void*)&maskEntry,
     [] { return word(REALGetPictureMask(reinterpret_cast<REALpictureStruct*>(&picture), 1)); }, 0,
     word(&picture) + 1},
    {"narrowing", "REALGetPropValueInt", (void*)&getIntEntry,
     [] { long v = 5; return REALGetPropValue(reinterpret_cast<REALobjectStruct*>(&object), "P", &v); }, 0, 1},
    {"narrowing, widened", "REALSetPropValueBoolean", (void*)&setBooleanEntry,
     [] { return REALSetPropValue(reinterpret_cast<REALobjectStruct*>(&object), "P", (unsigned char)1); }, 0, 1},
};

}  // namespace

class BindingCellsTest : public StartedLibraryTest {};

TEST_F(BindingCellsTest, EachKindOfTrampolineAsksUntilTheHostAnswersAndThenNeverAgain) {
  for (const Trampoline& t : kTrampolines) {
    SCOPED_TRACE(t.kind);
    entryCalls = 0;
    host.setEntry(t.entry, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.call(), t.unresolved);
    EXPECT_EQ(host.lookups(t.entry), 3);
    EXPECT_EQ(entryCalls, 0);

    host.setEntry(t.entry, t.address);
    EXPECT_EQ(t.call(), t.resolved);
    EXPECT_EQ(t.call(), t.resolved);
    EXPECT_EQ(host.lookups(t.entry), 4);
    EXPECT_EQ(entryCalls, 2);

    host.setEntry(t.entry, nullptr);  // the cell holds the address: the host is not asked again
    EXPECT_EQ(t.call(), t.resolved);
    EXPECT_EQ(host.lookups(t.entry), 4);
    EXPECT_EQ(entryCalls, 3);
  }
  EXPECT_FALSE(misaligned);
}

// Each overload has a cell of its own: asked for on its own first call, whatever the overloads
// before it resolved, and never again; its provider and procedure called on every call.
TEST_F(BindingCellsTest, EveryArrayOverloadAsksForItsProviderOnceAndCallsItEveryTime) {
  for (const ArrayOverload& o : kArrayOverloads) {
    SCOPED_TRACE(o.name);
    REALarrayStruct* array = host.newArray(o.type, 4);
    int lookups = host.lookups(o.provider), calls = host.callCount(o.provider);
    int procedureCalls = host.callCount(o.procedure);
    o.call(array, 0);
    EXPECT_EQ(host.lookups(o.provider), lookups + 1) << "asked on its own first call";
    for (int i = 0; i < 2; ++i) o.call(array, 0);
    EXPECT_EQ(host.lookups(o.provider), lookups + 1) << "asked again";
    EXPECT_EQ(host.callCount(o.provider), calls + 3);
    EXPECT_EQ(host.callCount(o.procedure), procedureCalls + 3);
  }
}

TEST_F(BindingCellsTest, WithoutProvidersGetAndSetKeepTheirFallbacksAndInsertAsksOnEveryCall) {
  for (const char* entry : {kGetProvider, kSetProvider, kInsertProvider}) host.hide(entry);
  std::vector<REALarrayStruct*> arrays;
  for (const ArrayOverload& o : kArrayOverloads) {
    SCOPED_TRACE(o.name);
    arrays.push_back(host.newArray(o.type, 4));
    int lookups = host.lookups(o.provider);
    for (int i = 0; i < 3; ++i) o.call(arrays.back(), 0);
    EXPECT_EQ(host.lookups(o.provider), lookups + (std::string_view(o.provider) == kInsertProvider ? 3 : 1));
  }
  EXPECT_TRUE(host.calls().empty());

  for (const char* entry : {kGetProvider, kSetProvider, kInsertProvider}) host.reveal(entry);
  for (size_t i = 0; i < std::size(kArrayOverloads); ++i) {
    const ArrayOverload& o = kArrayOverloads[i];
    SCOPED_TRACE(o.name);
    int lookups = host.lookups(o.provider), calls = host.callCount(o.provider);
    o.call(arrays[i], 0);
    o.call(arrays[i], 0);
    bool insert = std::string_view(o.provider) == kInsertProvider;  // the only family without a fallback
    EXPECT_EQ(host.lookups(o.provider), lookups + (insert ? 1 : 0));
    EXPECT_EQ(host.callCount(o.provider), calls + (insert ? 2 : 0));
  }
}

namespace {

// A provider and procedures of the test's own, recording what reaches them: each call's words in
// order, and whether its first argument sat on a 16-byte boundary. The provider overwrites its
// own argument slot before it returns, as a callee may: the procedure must still get the array.
struct Arrival {
  std::string who;
  std::vector<uint32_t> words;
};
std::vector<Arrival> arrivals;
bool misalignedArrival;
void* nextProcedure;

void record(const char* who, const void* first, std::vector<uint32_t> words) {
  if (uintptr_t(first) % 16 != 0) misalignedArrival = true;
  arrivals.push_back({who, std::move(words)});
}
template <typename T>
std::vector<uint32_t> wordsOf(const T& value) {
  std::vector<uint32_t> words((sizeof(T) + 3) / 4);
  memcpy(words.data(), &value, sizeof value);
  return words;
}
std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void* recordingProvider(REALarrayStruct* array) {
  record("provider", &array, {word(array)});
  *const_cast<REALarrayStruct* volatile*>(&array) = nullptr;
  return nextProcedure;
}

uint64_t get64(REALarrayStruct* a, long i) { record("get", &a, {word(a), uint32_t(i)}); return 0x1122334455667788ull; }
uint32_t get32(REALarrayStruct* a, long i) { record("get", &a, {word(a), uint32_t(i)}); return 0xA1B2C3D4u; }
uint32_t getBoolean(REALarrayStruct* a, long i) { record("get", &a, {word(a), uint32_t(i)}); return 0xFFFFFF5Au; }
float getSingle(REALarrayStruct* a, long i) { record("get", &a, {word(a), uint32_t(i)}); return 1.5f; }
double getDouble(REALarrayStruct* a, long i) { record("get", &a, {word(a), uint32_t(i)}); return -2.75; }
void set64(REALarrayStruct* a, uint64_t v, long i) { record("set", &a, std::vector<uint32_t>{word(a)} + wordsOf(v) + wordsOf(i)); }
void set32(REALarrayStruct* a, uint32_t v, long i) { record("set", &a, {word(a), v, uint32_t(i)}); }
void insert64(REALarrayStruct* a, long i, uint64_t v) { record("insert", &a, std::vector<uint32_t>{word(a), uint32_t(i)} + wordsOf(v)); }
void insert32(REALarrayStruct* a, long i, uint32_t v) { record("insert", &a, {word(a), uint32_t(i), v}); }

struct HostPathCase {
  const char* name;
  const char* entry;
  void* procedure;
  std::function<std::vector<uint32_t>(REALarrayStruct*)> call;  // answers what arrived in the out value
  std::vector<uint32_t> procedureWords;                          // after the array
  std::vector<uint32_t> out;
};
auto* const kHandle = reinterpret_cast<void*>(0xA1B2C3D4);  // the host's; the wrapper never looks at it
template <typename T>
std::function<std::vector<uint32_t>(REALarrayStruct*)> reading() {
  return [](REALarrayStruct* a) {
    struct { T value; unsigned char after[4]; } out;
    memset(&out, 0xEE, sizeof out);
    REALGetArrayValue(a, 9, &out.value);
    return wordsOf(out);  // the bytes after the value show a store that is too wide
  };
}
constexpr uint32_t kFill = 0xEEEEEEEE;

const HostPathCase kHostPathCases[] = {
    {"get long long", kGetProvider, (void*)&get64, reading<long long>(), {9}, {0x55667788, 0x11223344, kFill}},
    {"get unsigned long long", kGetProvider, (void*)&get64, reading<unsigned long long>(), {9}, {0x55667788, 0x11223344, kFill}},
    {"get long", kGetProvider, (void*)&get32, reading<long>(), {9}, {0xA1B2C3D4, kFill}},
    {"get unsigned long", kGetProvider, (void*)&get32, reading<unsigned long>(), {9}, {0xA1B2C3D4, kFill}},
    {"get Boolean", kGetProvider, (void*)&getBoolean, reading<unsigned char>(), {9}, {0xEEEEEE5A, 0xEE}},
    {"get float", kGetProvider, (void*)&getSingle, reading<float>(), {9}, {0x3FC00000, kFill}},
    {"get double", kGetProvider, (void*)&getDouble, reading<double>(), {9}, {0x00000000, 0xC0060000, kFill}},
    {"get string", kGetProvider, (void*)&get32, reading<REALstringStruct*>(), {9}, {0xA1B2C3D4, kFill}},
    {"get object", kGetProvider, (void*)&get32, reading<REALobjectStruct*>(), {9}, {0xA1B2C3D4, kFill}},
    {"set long long", kSetProvider, (void*)&set64, [](REALarrayStruct* a) { REALSetArrayValue(a, 9, -2LL); return std::vector<uint32_t>{}; },
     {0xFFFFFFFE, 0xFFFFFFFF, 9}, {}},
    {"set unsigned long long", kSetProvider, (void*)&set64,
     [](REALarrayStruct* a) { REALSetArrayValue(a, 9, 0x0102030405060708ull); return std::vector<uint32_t>{}; },
     {0x05060708, 0x01020304, 9}, {}},
    {"set long", kSetProvider, (void*)&set32, [](REALarrayStruct* a) { REALSetArrayValue(a, 9, -3L); return std::vector<uint32_t>{}; },
     {0xFFFFFFFD, 9}, {}},
    {"set unsigned long", kSetProvider, (void*)&set32,
     [](REALarrayStruct* a) { REALSetArrayValue(a, 9, 0x80000001ul); return std::vector<uint32_t>{}; }, {0x80000001, 9}, {}},
    {"set double", kSetProvider, (void*)&set64, [](REALarrayStruct* a) { REALSetArrayValue(a, 9, -2.75); return std::vector<uint32_t>{}; },
     {0x00000000, 0xC0060000, 9}, {}},
    {"set string", kSetProvider, (void*)&set32,
     [](REALarrayStruct* a) { REALSetArrayValue(a, 9, static_cast<REALstringStruct*>(kHandle)); return std::vector<uint32_t>{}; },
     {0xA1B2C3D4, 9}, {}},
    {"set object", kSetProvider, (void*)&set32,
     [](REALarrayStruct* a) { REALSetArrayValue(a, 9, static_cast<REALobjectStruct*>(kHandle)); return std::vector<uint32_t>{}; },
     {0xA1B2C3D4, 9}, {}},
    {"insert long long", kInsertProvider, (void*)&insert64,
     [](REALarrayStruct* a) { REALInsertArrayValue(a, 9, -2LL); return std::vector<uint32_t>{}; }, {9, 0xFFFFFFFE, 0xFFFFFFFF}, {}},
    {"insert float", kInsertProvider, (void*)&insert32,
     [](REALarrayStruct* a) { REALInsertArrayValue(a, 9, 1.5f); return std::vector<uint32_t>{}; }, {9, 0x3FC00000}, {}},
    {"insert double", kInsertProvider, (void*)&insert64,
     [](REALarrayStruct* a) { REALInsertArrayValue(a, 9, -2.75); return std::vector<uint32_t>{}; }, {9, 0x00000000, 0xC0060000}, {}},
    {"insert long", kInsertProvider, (void*)&insert32,
     [](REALarrayStruct* a) { REALInsertArrayValue(a, 9, -3L); return std::vector<uint32_t>{}; }, {9, 0xFFFFFFFD}, {}},
};

}  // namespace

TEST_F(BindingCellsTest, ArrayHostPathsHandTheProviderAndTheProcedureTheirArgumentsOnAnAlignedStack) {
  for (const char* entry : {kGetProvider, kSetProvider, kInsertProvider}) host.setEntry(entry, (void*)&recordingProvider);
  int array[4] = {};  // never read: the provider and the procedures are the test's
  auto* handle = reinterpret_cast<REALarrayStruct*>(array);
  for (const HostPathCase& c : kHostPathCases) {
    SCOPED_TRACE(c.name);
    arrivals.clear();
    nextProcedure = c.procedure;
    std::vector<uint32_t> out = c.call(handle);
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].words, std::vector<uint32_t>{word(handle)});
    EXPECT_EQ(arrivals[1].words, std::vector<uint32_t>{word(handle)} + c.procedureWords);
    EXPECT_EQ(out, c.out);
  }
  EXPECT_FALSE(misalignedArrival);
}
