// The record checks' own footing: what can be read is asked page by page at the moment of the
// check, and the registrations made during a call are told apart from those made before it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "testkit/loading/loaded_memory.h"
#include "testkit/simulated_host/readable_now.h"
#include "testkit/calls/record_checks.h"

namespace {

// Three pages: the first readable, the second protected, the third unmapped.
class PartlyReadablePages : public ::testing::Test {
 protected:
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  char* base = nullptr;

  void SetUp() override {
    // One mapping of three pages makes them neighbours, so that a range or a text can run from a
    // readable page straight into one that is not.
    void* mapped = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    base = static_cast<char*>(mapped);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    ASSERT_EQ(munmap(base + 2 * page, page), 0);
  }
  // The third page was given back in SetUp, and its address may belong to another mapping by now,
  // so only two are unmapped.
  void TearDown() override { munmap(base, 2 * page); }
};

TEST_F(PartlyReadablePages, ReadableNowAsksOfEveryPageTheRangeTouches) {
  // The range of 12 bytes has 4 on the readable page and 8 on the protected one, so looking at its
  // first byte alone would pass it. With UINT64_MAX the end wraps round to just below base, which
  // a plain addition would take for a short range.
  const std::tuple<const char*, const void*, uint64_t, bool> cases[] = {
      {"a whole readable page", base, page, true},
      {"its last byte", base + page - 1, 1, true},
      {"a range running into the protected page", base + page - 4, 12, false},
      {"the protected page", base + page, 1, false},
      {"the unmapped page", base + 2 * page, 1, false},
      {"a range past the protected page into the unmapped one", base, 3 * page, false},
      {"the null page", nullptr, 4, false},
      {"a size past the end of the address space", base, UINT64_MAX, false},
  };
  for (auto& [what, p, size, readable] : cases) EXPECT_EQ(sim::readableNow(p, size), readable) << what;
}

TEST_F(PartlyReadablePages, TextLengthReadsOnlyPagesThatCanBeReadNow) {
  sim::LoadedMemory memory;
  // The end is exclusive: the segment covers the readable and the protected page and stops where
  // the unmapped one begins.
  memory.segments = {{uintptr_t(base), uintptr_t(base + 2 * page), false}};
  char* text = base + page - 3;
  memcpy(text, "abc", 3);  // no NUL before the protected page
  EXPECT_EQ(memory.textLength(text), sim::LoadedMemory::kUnreadable);
  EXPECT_EQ(memory.textLength(base + page), sim::LoadedMemory::kUnreadable);
  // The same LoadedMemory is asked again after the protection has changed, so an answer remembered
  // from before would fail here.
  ASSERT_EQ(mprotect(base + page, page, PROT_READ | PROT_WRITE), 0);
  // Three bytes, the last of them the NUL: "abc" before the page boundary and "de" after it make
  // the length 5.
  memcpy(base + page, "de", 3);
  EXPECT_EQ(memory.textLength(text), 5) << "text that crosses into a readable page";
  // Fills the rest of the segment without a NUL. Every byte can now be read, so the answer differs
  // from the kUnreadable above.
  memset(base + page, 'x', page);
  EXPECT_EQ(memory.textLength(text), sim::LoadedMemory::kNotInside) << "no NUL before the segment ends";
}

// Found by fuzzing the records: a class record on a page that cannot be read, and records and
// tables off the 4-byte boundary, are faults of their own, and nothing of them is read.
TEST_F(PartlyReadablePages, RecordsThatCannotBeReadInPlaceAreFaultsAndAreNotRead) {
  sim::Host& host = sim::Host::get();
  host.reset();
  sim::LoadedMemory memory;
  // The segment claims all three pages, so the faults below come from what can be read and not
  // from an address outside the plug-in.
  memory.segments = {{uintptr_t(base), uintptr_t(base + 3 * page), false}};
  auto* method = reinterpret_cast<REALmethodDefinition*>(base + 64);
  *method = {nullptr, 0, nullptr, 0};
  // This record is itself readable and on a boundary; its method table at base + 2 is what is
  // wrong. The name lies on the readable page, so the fault can quote it.
  auto* withOddTable = reinterpret_cast<REALclassDefinition*>(base + 256);
  memcpy(base + 512, "Odd", 4);
  *withOddTable = {.interfaceVersion = kPluginInterfaceVersion, .className = base + 512, .methodEntries =
                   reinterpret_cast<REALmethodDefinition*>(base + 2), .methodCount = 1};
  // Records are numbered within their kind, which makes the fourth registration "class 2". The
  // method at base + 66 is readable but 2 bytes off a multiple of 4, so its place is its one
  // fault.
  host.registrations = {{"PluginRegisterClass", base + page},            // a page that cannot be read
                        {"PluginRegisterClassExtension", base + 2 * page},  // an unmapped one
                        {"PluginRegisterMethod", base + 66},             // off the boundary
                        {"PluginRegisterClass", withOddTable}};
  std::vector<std::string> lines;
  for (const sim::Finding& f : sim::surveyRecords(host, memory).findings)
    if (f.fault) lines.push_back(f.line);
  auto at = [](const void* p) {
    char text[16];
    snprintf(text, sizeof text, "0x%lx", (unsigned long)uintptr_t(p));
    return std::string(text);
  };
  // The whole list is compared, so a further fault, drawn from the contents of a record that must
  // not be read, would fail the test as well.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "class 1: the record at " + at(base + page) + " (100 bytes) cannot be read now (unmapped or protected)",
                       "class extension 1: the record at " + at(base + 2 * page) +
                           " (100 bytes) cannot be read now (unmapped or protected)",
                       "global method 1: the record at " + at(base + 66) +
                           " (16 bytes) is not on a 4-byte boundary, as every record the compiler lays out is",
                       "class 2 \"Odd\": the method table at " + at(base + 2) +
                           " (1 entries, 16 bytes) is not on a 4-byte boundary, as every record the compiler lays out is"}));
  // Comes before TearDown() unmaps the pages that the registrations point into.
  host.reset();
}

// Version 3 where 9 is expected gives each of the two records a single fault to be told apart by.
REALclassDefinition before = {.interfaceVersion = 3, .className = "Before"};
REALclassDefinition during = {.interfaceVersion = 3, .className = "During"};

TEST(RegistrationsSince, ReportOnlyTheLaterRecordsNumberedAfterTheEarlierOnes) {
  sim::Host& host = sim::Host::get();
  host.reset();
  host.registrations = {{"PluginRegisterClass", &before}, {"PluginRegisterClass", &during}};
  sim::LoadedMemory memory = sim::loadedMemoryHolding({&before});
  // The last argument is how many registrations were there before: with 1, "Before" is passed over
  // and "During" is checked.
  std::vector<sim::Finding> findings = sim::checkRegistrationsSince(host, memory, 1);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_TRUE(findings[0].fault);
  EXPECT_EQ(findings[0].line, "class 2 \"During\": interface version 3, not 9");
  // The line counts from 1 and includes the earlier records, hence "class 2", while this index
  // counts from 0.
  EXPECT_EQ(findings[0].registration, 1u);
  EXPECT_EQ(sim::checkRegistrationsSince(host, memory, 0).size(), 2u);
  // A start equal to the number of registrations leaves nothing to check.
  EXPECT_TRUE(sim::checkRegistrationsSince(host, memory, 2).empty());
  host.reset();
}

}  // namespace
