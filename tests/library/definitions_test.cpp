// Console flags and registration rounding on definition records.
#include <sys/mman.h>
#include <unistd.h>

#include "tests/library/library_fixtures.h"

namespace {

// Checks two changes the library makes to definition records: FixConsoleFlags turns request bits
// in flag words into console flags, and the two registration calls round up the instance size. The
// flag tests start the library themselves, because the host's version, or the lack of one, has to
// be settled before start(). One table of before and after words serves both the hosts that get
// flags and those that do not. The registration tests run on a library that is already started and
// look at the record itself as well as at what reached the host.
class ConsoleFlagsTest : public UnstartedLibraryTest {
 protected:
  void startOnHostVersion(double version) {
    host.hostVersion = version;
    start();
  }
  // A pointer to memory that faults when read: a table that must not be read at all.
  template <typename T>
  T* unreadable() {
    // Reading through this pointer faults, so a stray read ends the test in a crash instead of
    // going unnoticed.
    return static_cast<T*>(unreadablePage());
  }
};

struct FlagCase { uint32_t before, after; };
// The row with 0x1001 shows that unrelated bits survive. The last row holds a flag without its
// request bit, and it must be neither cleared nor extended.
const FlagCase kAnswered[] = {
    {kConsoleRequestA, kConsoleRequestA | kConsoleFlagA},
    {kConsoleRequestB, kConsoleRequestB | kConsoleFlagB},
    {kConsoleRequestA | kConsoleRequestB, kConsoleRequestA | kConsoleRequestB | kConsoleFlagA | kConsoleFlagB},
    {kConsoleRequestA | 0x1001, kConsoleRequestA | 0x1001 | kConsoleFlagA},
    {0, 0},
    {kConsoleFlagA, kConsoleFlagA},
};

}  // namespace

TEST_F(ConsoleFlagsTest, FromVersion2010_029RequestBitsGainTheirFlags) {
  // Together with the 2010.028 test below, this pins the boundary: 2010.029 is already enough,
  // 2010.028 is not.
  startOnHostVersion(2010.029);
  for (auto c : kAnswered) {
    REALmethodDefinition method{};
    method.flags = c.before;
    FixConsoleFlags(&method);
    EXPECT_EQ(method.flags, c.after) << std::hex << c.before;
    // The flags have to be or-ed in. An arithmetic addition would pass the first check and change
    // the word again here.
    FixConsoleFlags(&method);
    EXPECT_EQ(method.flags, c.after) << "twice is once";
  }
}

// Runs the same table with the library left inactive: each word must keep its before value,
// including those whose request bits would be answered on a newer host.
void expectNoWordChanges() {
  for (auto c : kAnswered) {
    REALmethodDefinition method{};
    method.flags = c.before;
    FixConsoleFlags(&method);
    EXPECT_EQ(method.flags, c.before);
  }
}

TEST_F(ConsoleFlagsTest, OlderHostsGetNoFlags) {
  startOnHostVersion(2010.028);
  expectNoWordChanges();
}

TEST_F(ConsoleFlagsTest, HostsWithoutAVersionGetNoFlags) {
  // Hidden before the start, so the library cannot learn the version. 2013.0 would be new enough,
  // which shows that the missing entry, not a low number, keeps the flags away.
  host.hide("REALGetRBVersion");
  startOnHostVersion(2013.0);
  // An unknown version reads as 0.0, which lies below 2010.029, so such a host is treated like an
  // old one.
  EXPECT_EQ(data<double>("rbversion_rbversion"), 0.0);
  expectNoWordChanges();
}

TEST_F(ConsoleFlagsTest, AClassRecordHasItsOwnFlagsAndEveryTableEntryAdjusted) {
  startOnHostVersion(2013.0);
  REALmethodDefinition methods[2]{}, secondMethods[1]{};
  REALpropertyDefinition properties[3]{}, secondProperties[1]{};
  // properties[1] is left out on purpose. It stays 0 between two entries that do ask, so the walk
  // must pass over it without changing it and still reach properties[2].
  for (auto* f : {&methods[0].flags, &methods[1].flags, &secondMethods[0].flags, &properties[0].flags,
                  &properties[2].flags, &secondProperties[0].flags})
    *f = kConsoleRequestB;
  REALclassDefinition record{};
  record.classFlags = kConsoleRequestA;
  record.methodEntries = methods, record.methodCount = 2;
  record.secondMethodEntries = secondMethods, record.secondMethodCount = 1;
  record.propertyEntries = properties, record.propertyCount = 3;
  record.secondPropertyEntries = secondProperties, record.secondPropertyCount = 1;
  // One call on the class record has to cover its own flag word and all four tables. The class
  // asks with A and the entries with B, so a mix-up between the two would show.
  FixConsoleFlags(&record);
  EXPECT_EQ(record.classFlags, kConsoleRequestA | kConsoleFlagA);
  const uint32_t answered = kConsoleRequestB | kConsoleFlagB;
  EXPECT_EQ(methods[0].flags, answered);
  EXPECT_EQ(methods[1].flags, answered);
  EXPECT_EQ(secondMethods[0].flags, answered);
  EXPECT_EQ(properties[0].flags, answered);
  EXPECT_EQ(properties[1].flags, 0u);
  EXPECT_EQ(properties[2].flags, answered);
  EXPECT_EQ(secondProperties[0].flags, answered);
  EXPECT_EQ(properties[1].hostWords0to2[0], 0u);  // no other word is written
}

TEST_F(ConsoleFlagsTest, EmptyTablesAreNeverRead) {
  // The version must be new enough here. On an older host the tables might stay unread merely
  // because no flags are due.
  startOnHostVersion(2013.0);
  REALmethodDefinition methods[1]{};
  methods[0].flags = kConsoleRequestA;
  REALclassDefinition record{};
  record.classFlags = kConsoleRequestB;
  record.methodEntries = nullptr, record.methodCount = 5;           // null with a positive count
  // The opposite of the null table: a pointer that is not null, with a count of 0. Pointer and
  // count each have to be able to stop the walk alone.
  record.secondMethodEntries = unreadable<REALmethodDefinition>(), record.secondMethodCount = 0;
  // Counts are signed. A loop that tested for "not zero", or took -1 as unsigned, would run into
  // the unreadable page.
  record.propertyEntries = unreadable<REALpropertyDefinition>(), record.propertyCount = -1;
  record.secondPropertyEntries = nullptr, record.secondPropertyCount = 2;
  FixConsoleFlags(&record);
  EXPECT_EQ(record.classFlags, kConsoleRequestB | kConsoleFlagB);
  // The same limits hold when a table is passed directly with its count, not only when it is
  // reached through a class record.
  FixConsoleFlags(unreadable<REALmethodDefinition>(), 0);
  FixConsoleFlags(unreadable<REALmethodDefinition>(), -3);
  FixConsoleFlags(static_cast<REALmethodDefinition*>(nullptr), 4);
  // A valid table of one entry is still adjusted, so the silent calls above were not silent for
  // some other reason.
  FixConsoleFlags(methods, 1);
  EXPECT_EQ(methods[0].flags, kConsoleRequestA | kConsoleFlagA);
}

class RegistrationTest : public StartedLibraryTest {};

TEST_F(RegistrationTest, RegistrationRoundsTheInstanceSizeUpToSixteen) {
  struct Case { uint32_t size, rounded; };
  // Rounding up adds 15 and clears the low four bits: 17 gives 32, and 100 gives 115 and then 112.
  // 0xFFFFFFE1 is the last range that still fits, ending at 0xFFFFFFF0, while 0xFFFFFFF1 plus 15
  // would pass 32 bits and come out as 0.
  const Case cases[] = {{0, 0},   {1, 16},   {15, 16},  {16, 16},  {17, 32},  {100, 112},
                        {8, 16},  {24, 32},  {40, 48},  // the remainder of 16, not of 8
                        {0xFFFFFFE1u, 0xFFFFFFF0u}, {0xFFFFFFF0u, 0xFFFFFFF0u},
                        // rounding these would wrap to 0: left for the host to refuse
                        {0xFFFFFFF1u, 0xFFFFFFF1u}, {0xFFFFFFF8u, 0xFFFFFFF8u}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (auto c : cases) {
    REALclassDefinition record{};
    record.instanceDataSize = c.size;
    REALcontrol control{};
    control.instanceDataSize = c.size;
    // Emptied for each case, so the size and the two positions checked below belong to this pair
    // of calls alone.
    host.registrations.clear();
    MyREALRegisterClass(&record);
    MyREALRegisterControl(&control);
    EXPECT_EQ(record.instanceDataSize, c.rounded) << c.size;
    EXPECT_EQ(control.instanceDataSize, c.rounded) << c.size;
    ASSERT_EQ(host.registrations.size(), 2u);
    // Comparing addresses shows that the host is given the caller's own record, not a copy, so the
    // rounded size is the one it sees.
    EXPECT_EQ(host.registrations[0], (std::pair<std::string, const void*>{"PluginRegisterClass", &record}));
    EXPECT_EQ(host.registrations[1], (std::pair<std::string, const void*>{"PluginRegisterControl", &control}));
  }
}

TEST_F(RegistrationTest, WithoutTheRegistrationEntryTheSizeIsRoundedAllTheSame) {
  host.hide("PluginRegisterClass");
  host.hide("PluginRegisterControl");
  // Drops whatever was recorded before, or the final check for an empty list would say nothing
  // about these two calls.
  host.registrations.clear();
  REALclassDefinition record{};
  record.instanceDataSize = 33;
  REALcontrol control{};
  control.instanceDataSize = 2;
  MyREALRegisterClass(&record);
  MyREALRegisterControl(&control);
  // 33 plus 15 is 48, already a multiple of 16; 2 becomes 16. The rounding therefore does not
  // depend on the host call being available.
  EXPECT_EQ(record.instanceDataSize, 48u);
  EXPECT_EQ(control.instanceDataSize, 16u);
  EXPECT_TRUE(host.registrations.empty());
}

TEST_F(ConsoleFlagsTest, OnlyTheRequestBitsAreReadAndOnlyTheirFlagsAdded) {
  // Every other bit set, those of the request bits' own byte among them: none of them counts as
  // a request, and none but the two flags is added.
  startOnHostVersion(2012.0);
  // All bits except the two requests and the two flags. With no request among them, the first row
  // must come back unchanged.
  const uint32_t others = ~(kConsoleRequestA | kConsoleRequestB | kConsoleFlagA | kConsoleFlagB);
  const FlagCase cases[] = {
      {others, others},
      {others | kConsoleRequestA, others | kConsoleRequestA | kConsoleFlagA},
      {others | kConsoleRequestB, others | kConsoleRequestB | kConsoleFlagB},
      {0x00F30000, 0x00F30000},
  };
  for (auto c : cases) {
    // Two equal records, one for each way of calling: a single record by its address, and a table
    // with a count, here the one entry that starts at methods + 1.
    REALmethodDefinition methods[2]{};
    methods[0].flags = c.before;
    methods[1].flags = c.before;
    FixConsoleFlags(&methods[0]);
    FixConsoleFlags(methods + 1, 1);
    EXPECT_EQ(methods[0].flags, c.after) << std::hex << c.before;
    EXPECT_EQ(methods[1].flags, c.after) << std::hex << c.before;
  }
}
