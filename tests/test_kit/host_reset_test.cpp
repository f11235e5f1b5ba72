// Tests of one process are independent: after Host::reset, each kind of host state answers as on
// a fresh host, whatever ran before it, including what entries keep from call to call.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <rbplugin/testkit/host.h>

namespace {

using sim::Word;

// The pointer is cast to whatever signature the caller names and nothing checks it, so the Word
// count and result given at each use must match the entry.
template <typename Function>
Function* entry(const char* name) {
  return reinterpret_cast<Function*>(sim::Host::entries().at(name));
}
// Entries take and return handles as integer words, so pointers pass through uintptr_t on the way
// in, and nameAt takes the same way back.
Word word(const void* p) { return Word(uintptr_t(p)); }
std::string nameAt(sim::Host& host, Word handle) { return host.nameOf(reinterpret_cast<void*>(uintptr_t(handle))); }

// Handles the plug-in would own: a picture and a control are words to the entries that read them.
int picture, control, notTheHosts;

// Each kind of state: what a fresh host answers, read before the state is changed, so that any
// state left by an earlier run shows in the answer of the next.
struct Kind {
  // Used only in the failure message, to tell which row left or met old state.
  const char* name;
  // Has to collect its answer before it changes anything, or it would report its own changes
  // instead of what an earlier run left.
  std::function<std::string(sim::Host&)> run;
  std::string fresh;  // the answer on a fresh host
};

// The numbers after # run on across all kinds of object of one host: in the control row graphics,
// window, event and DC get 1 to 4. A counter that outlived a reset would therefore show in the
// rows that name handles.
const std::vector<Kind> kKinds = {
    {"class references and their instances",
     [](sim::Host& h) {
       Word ref = entry<Word(Word)>("pluginObjectType")(word("Greeter"));
       Word instance = entry<Word(Word)>("CreateInstance")(ref);
       // The instance is released before its name is read, so the expected text also relies on a
       // released object keeping its name.
       h.release(reinterpret_cast<void*>(uintptr_t(instance)));
       return nameAt(h, ref) + " makes " + nameAt(h, instance);
     },
     "ClassRef Greeter#1 makes Greeter#2"},
    {"a picture's graphics and mask",
     [](sim::Host& h) {
       Word graphics = entry<Word(Word)>("pluginPictureGraphicsGetter")(word(&picture));
       Word mask = entry<Word(Word, Word)>("REALGetPictureMask")(word(&picture), 0);
       // The mask took number 2 in between, so a graphics made anew would be Graphics#3; the
       // answer Graphics#1 shows that the picture keeps its first one.
       Word again = entry<Word(Word)>("pluginPictureGraphicsGetter")(word(&picture));
       return nameAt(h, graphics) + " " + nameAt(h, mask) + " " + nameAt(h, again);
     },
     "Graphics#1 Picture#2 Graphics#1"},
    {"a control's graphics, window and event, and a graphics' DC",
     [](sim::Host& h) {
       Word graphics = entry<Word(Word)>("REALGetControlGraphics")(word(&control));
       Word window = entry<Word(Word)>("getControlWindow")(word(&control));
       Word event = entry<Word(Word, Word)>("GetEventInstance")(word(&control), 0);
       Word dc = entry<Word(Word)>("REALGraphicsDC")(graphics);
       return nameAt(h, graphics) + " " + nameAt(h, window) + " " + nameAt(h, event) + " " + nameAt(h, dc);
     },
     "Graphics#1 Window#2 Event#3 DC#4"},
    {"background task ids",
     [](sim::Host&) {
       // Ids count up from 1 within a host, so without a reset a second run would answer "3 4"
       // instead of "1 2".
       auto registerTask = entry<Word(Word, Word, Word)>("PluginRegisterBackgroundTask");
       Word first = registerTask(0, 0, 0);
       return std::to_string(first) + " " + std::to_string(registerTask(0, 0, 0));
     },
     "1 2"},
    {"a handle that is not the host's",
     [](sim::Host& h) {
       // Two locks on a foreign handle must still count as 0; takeFaults then empties what the
       // calls may have reported.
       entry<void(Word)>("REALLockObject")(word(&notTheHosts));
       entry<void(Word)>("REALLockObject")(word(&notTheHosts));
       std::string locks = std::to_string(h.locksOf(&notTheHosts));
       h.takeFaults();
       return locks;
     },
     "0"},
    {"objects, their numbers and the ledger",
     [](sim::Host& h) {
       // On a fresh host the report is empty, so the answer is the name alone. The string left
       // over takes number 1 and Thing number 2. The string is never released: if the ledger
       // survived a reset, its line would stand before the name in the next answer.
       std::string before = h.ledgerReport();
       h.handOut(h.newString("left over", kEncodingUTF8));
       h.fault("a fault left over");
       return before + h.nameOf(h.newObject("Thing"));
     },
     "Thing#2"},
    {"entries hidden, answered and programmed, and the record",
     [](sim::Host& h) {
       // Read as three names known, REALBuildString not programmed, and no events: "1110 0".
       std::string answer = std::to_string(h.knows("REALLockString")) + std::to_string(h.knows("REALUnlockString")) +
                            std::to_string(h.knows("REALLockObject")) + std::to_string(h.programmed("REALBuildString")) +
                            " " + std::to_string(h.events().size());
       // Each change below would alter a part of the next answer if it survived: hide the first
       // digit, the null entry the second, hideAll the first three, setResult the fourth, and the
       // lookup the number of events.
       h.hide("REALLockString");
       h.setEntry("REALUnlockString", nullptr);
       h.hideAll();
       h.setResult("REALBuildString", 0);
       sim::Host::resolve("REALLockObject");
       return answer;
     },
     "1110 0"},
    {"start-up, classes, raises and providers",
     [](sim::Host& h) {
       // to_string writes a double with six decimals, hence 2012.021000. The five sizes are added
       // up because none can be negative: a single entry left in one of them makes the sum differ
       // from 0.
       std::string answer = std::to_string(h.hostVersion) + " " + std::to_string(h.interfaceVersion) + " " +
                            std::to_string(h.registrations.size() + h.registeredInstanceSizes.size() + h.raised.size() +
                                           h.missingClasses.size() + h.nullProviderArrays.size());
       h.hostVersion = 1;
       h.interfaceVersion = 3;
       h.registrations.emplace_back("PluginRegisterClass", nullptr);
       h.registeredInstanceSizes.push_back(8);
       REALobjectStruct* e = h.handOut(h.newObject("RuntimeException"));
       entry<void(Word)>("RuntimeRaiseException")(word(e));
       h.missingClasses.insert("Greeter");
       h.nullProviderArrays.insert(e);
       return answer;
     },
     "2012.021000 -1 0"},
};

TEST(HostReset, EachKindOfHostStateAnswersAsOnAFreshHostTwiceInEitherOrder) {
  sim::Host& host = sim::host();
  std::vector<const Kind*> order;
  for (const Kind& kind : kKinds) order.push_back(&kind);
  // Each kind runs twice in a row, which shows what it leaves for itself, and the second pass
  // reverses the order, so that what a later kind leaves is also met by the earlier ones. With
  // eight kinds that makes 32 runs.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Kind* kind : order)
      for (int time = 1; time <= 2; ++time) {
        host.reset();
        EXPECT_EQ(kind->run(host), kind->fresh) << kind->name << ", " << (pass ? "backwards" : "forwards")
                                                << ", time " << time;
      }
    std::reverse(order.begin(), order.end());
  }
  // The last run left its changes in the shared host, and later tests of the process use the same
  // one.
  host.reset();
}

}  // namespace
