// Pictures, drawing, controls and events, memory blocks.
#include <string.h>

#include <functional>

#include "tests/library/pass_through_rows.h"

namespace {

// Runs the picture, drawing, control and memory block calls against the simulated host. One table
// of rows is used twice: with the entries present, where arguments and results must pass
// unchanged, and with them hidden, where the calls must give null and reach nothing. The address
// of this one variable stands in for the opaque pointers, so they are easy to recognise among the
// recorded arguments. Calls that do more than pass values on, by narrowing a result, filling in an
// argument or reading a record, have their own tests below.
int marker;
// The recorded arguments are compared as numbers. In a 32-bit process this cast keeps the whole
// address.
const uint32_t kMarker = uint32_t(uintptr_t(&marker));
auto* const kGraphics = reinterpret_cast<REALgraphicsStruct*>(&marker);
auto* const kPicture = reinterpret_cast<REALpictureStruct*>(&marker);
auto* const kControl = reinterpret_cast<REALcontrolInstanceStruct*>(&marker);
auto* const kBlock = reinterpret_cast<REALmemoryBlockStruct*>(&marker);
auto* const kDescription = reinterpret_cast<REALpictureDescription*>(&marker);
auto* const kRect = reinterpret_cast<RB::Rect*>(&marker);
auto* const kString = reinterpret_cast<REALstringStruct*>(&marker);

struct Row {
  const char* entry;
  std::function<uint32_t()> call;
  std::vector<uint64_t> expectedArgs;
};

// Each row names the host entry, makes the call and lists the words the host should receive. The
// entry's name often differs from the function's: REALNewPicture goes to "newPicture". Negative
// integers arrive as 32-bit patterns, so -9 is expected as 0xFFFFFFF7. Calls without a result
// return 0u, so that all rows have the same type.
const std::vector<PassThroughRow> kPassThroughRows = {
    {"newPicture", [] { return word(REALNewPicture(-1, 2, 32)); }, {0xFFFFFFFF, 2, 32}},
    {"REALBuildPictureFromBuffer", [] { return word(REALBuildPictureFromBuffer(640, 480, RBPixelType(7), &marker, 2560)); }, {640, 480, 7, kMarker, 2560}},
    {"REALBuildPictureFromGWorld", [] { return word(REALBuildPictureFromGWorld(&marker, 1)); }, {kMarker, 1}},
    {"pluginPictureGraphicsGetter", [] { return word(REALGetPictureGraphics(kPicture)); }, {kMarker}},
    {"REALGetPictureMask", [] { return word(REALGetPictureMask(kPicture, 1)); }, {kMarker, 1}},
    {"REALPictureClearCache", [] { REALPictureClearCache(kPicture); return 0u; }, {kMarker}},
    {"lockPictureDescription", [] { REALLockPictureDescription(kPicture, kDescription); return 0u; }, {kMarker, kMarker}},
    {"unlockPictureDescription", [] { REALUnlockPictureDescription(kPicture); return 0u; }, {kMarker}},
    {"REALDrawPicturePrimitive", [] { REALDrawPicturePrimitive(kGraphics, kPicture, kRect, -9); return 0u; }, {kMarker, kMarker, kMarker, 0xFFFFFFF7}},
    {"RuntimeGraphicsDrawLine", [] { GraphicsDrawLine(kGraphics, 1, -2, 3, -4); return 0u; }, {kMarker, 1, 0xFFFFFFFE, 3, 0xFFFFFFFC}},
    {"RuntimeGraphicsDrawString", [] { REALGraphicsDrawString(kGraphics, kString, 5, 6, 7); return 0u; }, {kMarker, kMarker, 5, 6, 7}},
    {"REALGraphicsDC", [] { return word(REALGraphicsDC(kGraphics)); }, {kMarker}},
    {"GetControlBounds", [] { REALGetControlBounds(kControl, nullptr); return 0u; }, {kMarker, 0}},
    {"REALGetControlGraphics", [] { return word(REALGetControlGraphics(kControl)); }, {kMarker}},
    {"getControlWindow", [] { return word(REALGetControlWindow(kControl)); }, {kMarker}},
    {"GetTabPanelVisible", [] { return uint32_t(REALGetTabPanelVisible(kControl)); }, {kMarker}},
    {"newMemoryBlock", [] { return word(REALNewMemoryBlock(-5)); }, {0xFFFFFFFB}},
    {"memoryBlockGetPtr", [] { return word(REALMemoryBlockGetPtr(kBlock)); }, {kMarker}},
    {"memoryBlockGetSize", [] { return uint32_t(REALMemoryBlockGetSize(kBlock)); }, {kMarker}},
    {"PtrToMemoryBlock", [] { return word(REALPtrToMemoryBlock(&marker)); }, {kMarker}},
};

}  // namespace

class GraphicsEntriesTest : public StartedLibraryTest {};

TEST_F(GraphicsEntriesTest, GraphicsRowsPassTheirArgumentsAndResultsThroughUnchanged) {
  expectRowsPassThrough(host, kPassThroughRows);
}

// Each starts the library itself, on a host without the entries it tests.
class GraphicsWithoutEntriesTest : public UnstartedLibraryTest {};

TEST_F(GraphicsWithoutEntriesTest, GraphicsRowsGiveNullAndDoNothingWithoutTheirEntries) {
  // Hidden before the start, so the library never has a chance to find an entry.
  host.hideAll();
  start();
  expectRowsUnresolved(host, kPassThroughRows);
  // The lock with an option is not in the table, because it narrows its result, so its behaviour
  // without an entry is checked by hand here.
  EXPECT_EQ(REALLockPictureDescription(kPicture, kDescription, 1), 0u);
  EXPECT_EQ(REALGetEventInstance(kControl, nullptr), nullptr);  // the record is not read
  EXPECT_TRUE(host.calls().empty());
}

TEST_F(GraphicsEntriesTest, TheThreeArgumentDrawPassesZeroAndSharesTheCell) {
  // A real host object is needed instead of the marker, because the last check reads what the host
  // recorded as drawn on it.
  REALobjectStruct* graphics = host.newObject("Graphics");
  auto* g = reinterpret_cast<REALgraphicsStruct*>(graphics);
  REALDrawPicturePrimitive(g, kPicture, kRect);
  REALDrawPicturePrimitive(g, kPicture, kRect, 3);
  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{word(g), kMarker, kMarker, 0}));
  EXPECT_EQ(calls[1].args[3], 3u);
  // Both overloads use the same stored entry: the first call looks it up and the second finds it
  // already there.
  EXPECT_EQ(host.lookups("REALDrawPicturePrimitive"), 1);
  EXPECT_EQ(host.object(graphics).drawn, (std::vector<std::string>{"picture", "picture"}));
}

TEST_F(GraphicsEntriesTest, FlagBytesGoToTheHostAsZeroExtendedWords) {
  using RawFlagCall = REALpictureStruct* (*)(void*, uint32_t);
  // Calling through a type with a 32-bit parameter puts a whole word in the flag's place,
  // including upper bytes that a normal call with an unsigned char would not control. The function
  // must use only the low byte.
  auto fromGWorld = reinterpret_cast<RawFlagCall>(&REALBuildPictureFromGWorld);
  // REALGetPictureMask is overloaded, so the inner cast picks the version that takes a flag byte
  // before the type is changed.
  auto mask = reinterpret_cast<RawFlagCall>(
      static_cast<REALpictureStruct* (*)(REALpictureStruct*, unsigned char)>(&REALGetPictureMask));
  // The picture that comes back is released at once. That release is the host's second call, which
  // is why the mask call is found at index 2 below.
  REALUnlockObject(reinterpret_cast<REALobjectStruct*>(fromGWorld(&marker, 0xABCDEF01)));
  mask(&marker, 0x123456FF);
  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args[1], 1u);
  // 0x123456FF is cut to 0xFF and widened with zeros. A signed byte would have arrived as
  // 0xFFFFFFFF.
  EXPECT_EQ(calls[2].args[1], 0xFFu);
}

TEST_F(GraphicsEntriesTest, OnlyTheLockWithAnOptionNarrowsItsResult) {
  // The low byte of 256 is 0, so a result cut to one byte reads as 0, while one passed on whole
  // stays 256. The same number therefore tells the two kinds of call apart.
  host.setResult("REALLockPictureDescription", 256);
  host.setResult("GetTabPanelVisible", 256);
  EXPECT_EQ(REALLockPictureDescription(kPicture, kDescription, 7), 0u);
  EXPECT_EQ(REALGetTabPanelVisible(kControl), 256u);
  // The reverse case: the upper bytes are set and the low byte is 1, so the narrowed result has to
  // be exactly 1.
  host.setResult("REALLockPictureDescription", 0xFFFFFF01);
  EXPECT_EQ(REALLockPictureDescription(kPicture, kDescription, 7), 1u);
  // The two lock overloads are separate operations with separate entries.
  REALLockPictureDescription(kPicture, kDescription);
  EXPECT_EQ(host.lookups("REALLockPictureDescription"), 1);
  EXPECT_EQ(host.lookups("lockPictureDescription"), 1);
  EXPECT_EQ(host.calls().back().args, (std::vector<uint64_t>{kMarker, kMarker}));
}

TEST_F(GraphicsEntriesTest, TheEventInstanceIsAskedForWithTheRecordsSecondWordOnly) {
  // Two records holding 7 in their second word: one whose later words lie on an inaccessible
  // page, one whose first word does.
  const uint32_t seven = 7;
  // The guarded copy of the number ends where the inaccessible page begins. Starting the record 4
  // bytes earlier makes that number its second word, and a read of the third word faults.
  auto* beforeGuard = reinterpret_cast<REALevent*>(static_cast<unsigned char*>(sim::guarded(&seven, 4)) - 4);
  auto* pages = static_cast<unsigned char*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  // The number goes to the start of the second page while both pages are still writable; only
  // afterwards is the first page closed.
  memcpy(pages + 4096, &seven, 4);
  mprotect(pages, 4096, PROT_NONE);
  // The record starts 4 bytes before the page boundary, so its first word lies on the closed page
  // and its second is the 7. Reading the first word faults.
  auto* afterGuard = reinterpret_cast<REALevent*>(pages + 4096 - 4);
  REALobjectStruct* control = host.newObject("Canvas");
  for (REALevent* event : {beforeGuard, afterGuard}) {
    host.clearEvents();
    EXPECT_NE(REALGetEventInstance(reinterpret_cast<REALcontrolInstanceStruct*>(control), event), nullptr);
    ASSERT_EQ(host.calls().size(), 1u);
    // The host receives the control and the number 7 itself, not the address of the record.
    EXPECT_EQ(host.calls()[0].args, (std::vector<uint64_t>{word(control), 7}));
  }
}

TEST_F(GraphicsWithoutEntriesTest, WithoutTheEventEntryTheRecordIsNotRead) {
  host.hide("GetEventInstance");
  start();
  // A page that cannot be read at all. The missing entry has to be noticed before the record is
  // touched, or the test crashes.
  auto* unreadable = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  EXPECT_EQ(REALGetEventInstance(kControl, static_cast<REALevent*>(unreadable)), nullptr);
}

TEST_F(GraphicsEntriesTest, ControlBoundsAreFilledByTheHostAndKeptWithoutIt) {
  // -1 does not occur in the expected rectangle, so a coordinate the host failed to write would be
  // seen.
  int32_t bounds[4] = {-1, -1, -1, -1};
  REALGetControlBounds(kControl, reinterpret_cast<RB::Rect*>(bounds));
  EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{10, 20, 110, 70}));
  // Here the entry disappears after the start, and before this test has used it. The call must
  // still return null, although the block is a real object.
  host.hide("memoryBlockGetPtr");
  REALobjectStruct* block = host.newObject("MemoryBlock");
  EXPECT_EQ(REALMemoryBlockGetPtr(reinterpret_cast<REALmemoryBlockStruct*>(block)), nullptr);
}

TEST_F(GraphicsWithoutEntriesTest, WithoutControlBoundsTheRectangleKeepsItsContents) {
  host.hide("GetControlBounds");
  start();
  // The function returns nothing, so a caller cannot tell that the entry was missing. What it can
  // rely on is that its own values are still there.
  int32_t bounds[4] = {1, 2, 3, 4};
  REALGetControlBounds(kControl, reinterpret_cast<RB::Rect*>(bounds));
  EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{1, 2, 3, 4}));
}
