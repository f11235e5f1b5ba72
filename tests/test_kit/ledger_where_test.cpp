// Where each line of the ledger was made: over generated runs of the entries a plug-in calls to
// take references and to make faults, each fault line carries the frames of its own moment and
// each reference left those of the last take of it, whatever came between (faults taken by the
// test, other takes, reads of array elements).
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <rbplugin/testkit/host.h>
#include <rbplugin/testkit/plugin_test.h>
#include "testkit/simulated_host/frame_taker.h"

namespace {

using sim::CodeFrames;
using sim::ElementType;
using sim::Word;

template <typename Function>
Function* entry(const char* name) {
  return reinterpret_cast<Function*>(sim::Host::entries().at(name));
}
Word word(const void* p) { return Word(uintptr_t(p)); }

// Each moment a frame taker is asked for gets frames of its own.
uint32_t moments = 0;
void stampMoment(CodeFrames& frames) { frames = {++moments, 0xA000 + moments, 0, 0}; }
CodeFrames frameOf(uint32_t moment) { return {moment, 0xA000 + moment, 0, 0}; }

TEST(LedgerWhere, EachLineCarriesTheFramesOfTheMomentItWasMade) {
  sim::Host& host = sim::host();
  using GetString = Word (*)(Word array, Word index);
  std::mt19937 random(20270102);
  for (int run = 0; run < 200; ++run) {
    host.reset();
    sim::setFrameTaker(&stampMoment);
    std::vector<REALstringStruct*> strings;
    for (const char* text : {"a", "b", "c"}) strings.push_back(host.newString(text, kEncodingUTF8));
    REALarrayStruct* array = host.newArray(ElementType::kString, strings.size());
    for (size_t i = 0; i < strings.size(); ++i) host.setElement(array, i, strings[i]);
    auto get = reinterpret_cast<GetString>(entry<Word(Word)>("RuntimeArrayDirectGetGetProc")(word(array)));
    std::vector<int> outside(strings.size());
    std::vector<uint32_t> lastTake(strings.size());
    std::vector<uint32_t> faults;
    std::string steps;
    for (int step = 0; step < 12; ++step) {
      size_t which = random() % strings.size();
      uint32_t before = moments;
      switch (random() % 6) {
        case 0:
          steps += " lock";
          entry<void(Word)>("REALLockString")(word(strings[which]));
          break;
        case 1:
          steps += " read through the getter";
          get(word(array), Word(which));
          break;
        case 2:
          steps += " read directly";
          entry<Word(Word, Word)>("RuntimeDirectReadStringArray")(word(array), Word(which));
          break;
        case 3:
          if (outside[which] == 0) continue;
          steps += " unlock";
          entry<void(Word)>("REALUnlockString")(word(strings[which]));
          --outside[which];
          continue;
        case 4:
          steps += " fault";
          entry<void(Word)>("RuntimeRaiseException")(0);
          faults.push_back(moments);
          ASSERT_EQ(moments, before + 1) << steps << ": a fault is one moment";
          continue;
        case 5:
          steps += " faults taken";
          EXPECT_EQ(host.takeFaults().size(), faults.size()) << steps;
          faults.clear();
          continue;
      }
      ASSERT_EQ(moments, before + 1) << steps << ": a take is one moment";
      ++outside[which];
      lastTake[which] = moments;
    }
    std::vector<sim::Host::LedgerLine> lines = host.ledger();
    ASSERT_GE(lines.size(), faults.size()) << steps;
    for (size_t f = 0; f < faults.size(); ++f) {
      EXPECT_FALSE(lines[f].leak) << steps;
      EXPECT_EQ(lines[f].at, frameOf(faults[f])) << steps << ": fault " << f + 1 << " of " << faults.size();
    }
    size_t leaks = 0;
    for (size_t i = 0; i < strings.size(); ++i) {
      if (outside[i] == 0) continue;
      ++leaks;
      EXPECT_EQ(host.object(strings[i]).takenAt, frameOf(lastTake[i])) << steps << ": string " << i + 1;
    }
    EXPECT_EQ(lines.size(), faults.size() + leaks) << steps;
  }
  sim::setFrameTaker(nullptr);
  host.reset();
}

// The session's frame taker names the plug-in's frames on the stack now and nothing else: a
// reference the test takes itself, with no plug-in frame on the stack, names no place, not the
// place of an earlier take.
class LedgerWhereInASession : public sim::PluginFixture {};

TEST_F(LedgerWhereInASession, ATakeWithNoPluginFrameNamesNoPlace) {
  REALstringStruct* text = host.newString("taken", kEncodingUTF8);
  host.object(text).takenAt = {0x1234, 0x5678, 0x9ABC, 0xDEF0};  // an earlier take's, deeper
  entry<void(Word)>("REALLockString")(word(text));
  EXPECT_EQ(host.object(text).takenAt, CodeFrames{});
  host.release(text);
}

}  // namespace
