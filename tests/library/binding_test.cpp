// The binding mechanism, seen through the wrappers of the registration and lifetime families.
#include "tests/library/library_fixtures.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {
void noTask(void*) {}
}  // namespace

class BindingTest : public StartedLibraryTest {};

// With the entry hidden, the three calls each look it up, get nothing and leave the object
// unlocked. After the reveal, the fourth call makes the fourth lookup and keeps the address, and
// the fifth goes straight to the host. That gives 4 lookups but only 2 calls and 2 locks.
TEST_F(BindingTest, AWrapperAsksAgainWhileTheEntryIsMissingAndNeverOnceResolved) {
  host.hide("REALLockObject");
  REALobjectStruct* object = host.newObject("Thing");
  for (int i = 0; i < 3; ++i) REALLockObject(object);
  EXPECT_EQ(host.lookups("REALLockObject"), 3);
  EXPECT_EQ(host.callCount("REALLockObject"), 0);
  EXPECT_EQ(host.locksOf(object), 0);

  host.reveal("REALLockObject");
  REALLockObject(object);
  REALLockObject(object);
  EXPECT_EQ(host.lookups("REALLockObject"), 4);
  EXPECT_EQ(host.callCount("REALLockObject"), 2);
  EXPECT_EQ(host.locksOf(object), 2);
  // Two releases match the two locks that reached the host; the three calls made while the entry
  // was hidden took none.
  host.release(object);
  host.release(object);
}

TEST_F(BindingTest, EveryWrapperHasItsOwnCell) {
  // Resolving one lifetime entry resolves none of the others.
  REALobjectStruct* object = host.newObject("Thing");
  REALLockObject(object);
  REALUnlockObject(object);
  // The second pair runs on the cells the first pair filled, so both counts below stay at 1.
  REALLockObject(object);
  REALUnlockObject(object);
  EXPECT_EQ(host.lookups("REALLockObject"), 1);
  EXPECT_EQ(host.lookups("REALUnlockObject"), 1);
  EXPECT_EQ(host.lookups("REALLockString"), 0);
}

TEST_F(BindingTest, WrappersPassArgumentsAndResultsThroughUnchanged) {
  // The top bit is set, so the result is negative as a 32-bit long; the check casts it back to
  // uint32_t to compare the bits.
  host.setResult("PluginRegisterBackgroundTask", 0xDEADBEEF);
  int data = 0;
  long task = REALRegisterBackgroundTask(&noTask, 0xFFFFFFFEul, &data);
  EXPECT_EQ(uint32_t(task), 0xDEADBEEFu);
  // As a 32-bit word, -7 is 0xFFFFFFF9. The host's record holds 64-bit values, so the expected
  // word also shows that it was not sign-extended.
  REALUnregisterBackgroundTask(-7);
  REALclassDefinition classRecord{};
  REALmethodDefinition methodRecord{};
  REALcontrol controlRecord{};
  REALRegisterClass(&classRecord);
  REALRegisterMethod(&methodRecord);
  // Any distinct address will do here, since the check below compares only the pointer that
  // arrived.
  REALRegisterModule(reinterpret_cast<REALmoduleDefinition*>(&data));
  REALRegisterControl(&controlRecord);
  auto calls = host.calls();
  // Stops the test here if a call is lacking, because the checks below index the list in the order
  // the wrappers were called.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{word((void*)&noTask), 0xFFFFFFFE, word(&data)}));
  EXPECT_EQ(calls[1].args, std::vector<uint64_t>{0xFFFFFFF9});
  EXPECT_EQ(calls[2].name, "PluginRegisterClass");
  EXPECT_EQ(calls[2].args, std::vector<uint64_t>{word(&classRecord)});
  EXPECT_EQ(calls[3].name, "PluginRegisterMethod");
  EXPECT_EQ(calls[4].name, "PluginRegisterModule");
  EXPECT_EQ(calls[4].args, std::vector<uint64_t>{word(&data)});
  EXPECT_EQ(calls[5].name, "PluginRegisterControl");
}

// No cell stands in between: asking twice for one name makes two lookups, although both give the
// same address. An unknown name gives null.
TEST_F(BindingTest, HCallResolverAsksTheResolverOnEveryCall) {
  void* first = HCallResolver("REALLockString");
  void* second = HCallResolver("REALLockString");
  EXPECT_EQ(first, sim::Host::entries().at("REALLockString"));
  EXPECT_EQ(second, first);
  EXPECT_EQ(HCallResolver("NoSuchEntry"), nullptr);
  EXPECT_EQ(host.lookups("REALLockString"), 2);
}

// Started by the test itself, on a host without the entries.
class BindingWithoutEntriesTest : public UnstartedLibraryTest {};

TEST_F(BindingWithoutEntriesTest, OnAHostWithoutEntriesEveryWrapperGivesItsUnresolvedResult) {
  // Must come before start(), so that the library's own start also meets a host without entries.
  host.hideAll();
  start();
  REALobjectStruct* object = host.newObject("Thing");
  long value = 77;
  EXPECT_EQ(REALGetPropValue(object, "Left", &value), 0u);
  // An unresolved get reports 0 and leaves the caller's variable as it was.
  EXPECT_EQ(value, 77);
  EXPECT_EQ(REALSetPropValue(object, "Left", 5L), 0u);
  // The unresolved result belongs to each wrapper: here it is -1, where the property wrappers give
  // 0.
  EXPECT_EQ(REALRegisterBackgroundTask(&noTask, 1, nullptr), -1);
  REALLockObject(object);
  REALclassDefinition record{};
  REALRegisterClass(&record);
  EXPECT_EQ(host.calls().size(), 0u);
  EXPECT_EQ(host.locksOf(object), 0);
}

TEST_F(BindingTest, EveryFormOfWrapperAsksTheResolverOnAnAlignedStack) {
  // Each call is its wrapper's first, so each takes its slow path to the resolver, which the
  // platform calls with the stack aligned to 16 bytes like every other function of the host.
  REALobjectStruct* object = host.newObject("Thing");
  REALarrayStruct* ints = host.newArray(sim::ElementType::kInt32, 2);
  long value = 0;
  // The order matters. The plain unlock comes before the widened form, so when that one runs,
  // REALUnlockObject is already resolved and the new lookup is the one for REALNewVariantBoolean.
  const std::vector<std::pair<const char*, std::function<void()>>> firstCalls = {
      {"pass-through", [&] { REALLockObject(object); }},
      {"pass-through", [&] { REALUnlockObject(object); }},
      {"widened", [&] { REALUnlockObject(REALNewVariantBoolean(1)); }},
      {"narrowed, no arguments", [&] { REALinRuntime(); }},
      {"narrowed, three words", [&] { REALGetPropValue(object, "Left", &value); }},
      {"narrowed, four words", [&] { REALSetPropValue(object, "Width", 2.5); }},
      {"narrowed and widened", [&] { REALSetPropValue(object, "Visible", (unsigned char)1); }},
      {"by hand", [&] { REALnewInstance(static_cast<REALclassRefStruct*>(nullptr)); }},
      {"by hand", [&] { REALLoadFrameworkMethod("Beep"); }},
      {"array insert", [&] { REALInsertArrayValue(ints, 0, 1L); }},
      {"array get", [&] { REALGetArrayValue(ints, 0, &value); }},
      {"array set", [&] { REALSetArrayValue(ints, 0, 2L); }},
      {"plain array", [&] { REALGetArrayUBound(ints); }},
  };
  for (auto& [form, call] : firstCalls) {
    // The number of events so far is also the index of the first event the next call adds.
    const size_t before = host.events().size();
    call();
    ASSERT_GT(host.events().size(), before);
    // A wrapper resolved earlier would skip the lookup, and the alignment check below would then
    // say nothing about its slow path.
    EXPECT_EQ(host.events()[before].kind, sim::Event::kLookup) << form << ": not a first call";
    EXPECT_THAT(host.ledgerReport(), Not(HasSubstr("misaligned"))) << form;
  }
}
