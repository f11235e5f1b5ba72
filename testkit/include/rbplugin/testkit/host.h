// A simulated host: a small model of the host that loads the plug-in, answers its resolver, keeps
// host objects in the host's memory layouts with real reference counts, and records every lookup
// and every call that reaches one of its entries, with the arguments exactly as they arrived.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <rbplugin/contract.h>
#include <rbplugin/testkit/value.h>

namespace sim {

using Word = uint32_t;

// One argument as it arrived at an entry.
struct Arg {
  enum Kind { kWord, kText, kHandle, kInt64, kDouble, kSingle } kind;
  uint64_t bits;
  Arg(Word word) : kind(kWord), bits(word) {}
  Arg(Kind k, uint64_t b) : kind(k), bits(b) {}
};
inline Arg text(Word address) { return {Arg::kText, address}; }      // a NUL-terminated name
inline Arg handle(Word address) { return {Arg::kHandle, address}; }  // a host object
inline Arg int64(uint64_t bits) { return {Arg::kInt64, bits}; }
inline Arg real(uint64_t bits) { return {Arg::kDouble, bits}; }      // a double's 8 bytes
inline Arg single(Word bits) { return {Arg::kSingle, bits}; }        // a single's 4 bytes

struct Event {
  enum Kind { kLookup, kCall } kind;
  std::string name;
  std::vector<uint64_t> args;  // 32-bit words, and 64-bit integers and doubles whole
  std::string shown;           // the call as the record of calls shows it: Name(0x1, "text") -> 0x0
};

// The element types of host arrays, as this host numbers them (REALArrayType values).
enum class ElementType : int32_t { kInt64 = 1, kInt32, kBoolean, kSingle, kDouble, kString, kObject };
static_assert(int32_t(ElementType::kInt64) == kArrayTypeInt64 && int32_t(ElementType::kObject) == kArrayTypeObject,
              "the library's element types are the host's");
size_t widthOf(ElementType type);

// The plug-in's innermost frames at a moment, as addresses in its file (0: no frame).
using CodeFrames = std::array<uint32_t, 4>;

// A property value, typed as the getter that can read it.
using Property = std::variant<long, unsigned long, long long, unsigned long long, unsigned char,
                              float, double, REALstringStruct*, REALobjectStruct*>;

// What the host keeps beside an object's memory.
struct Object {
  std::string kind;  // "String", "Graphics", or the class name of an instance
  long id = 0;
  int locks = 0;     // references held outside the host; 0 when everything handed out came back
  std::map<std::string, Property> properties;
  std::vector<unsigned char> bytes;  // a MemoryBlock's data
  // What was drawn on a Graphics object, in order: "picture", "line 1,2 to 3,4", and a string
  // with the three values it was drawn with as given: "string Hello with 10, 20, 0".
  std::vector<std::string> drawn;
  ElementType elementType{};         // an array's; its elements are in bytes
  bool lent = false;                 // an array argument: freed with its call's other values
  std::map<std::string, std::string> propertiesRead;  // property name: the getter entry that read it
  CodeFrames takenAt{};  // where the plug-in took its last reference to it
};

// The getter entry that reads a property as a Boolean.
inline constexpr char kBooleanGetter[] = "REALGetPropValueBool";

// The layout of a host string, as the library reads it.
struct HostString {
  Word hostWord0;
  char* buffer;  // buffer[0] is not text; the text follows, NUL-terminated
  Word hostWord2;
  int32_t length;
  Word encoding;
};

class Host {
 public:
  static Host& get();
  // A fresh host, as at start: no registrations, objects, strings, record, faults, hidden entries,
  // entries set, programmed results, and the default host version. Objects are freed.
  void reset();

  // The resolver handed to the plug-in.
  static void* resolve(const char* name);

  // Which entries exist. All are present until hidden.
  void hide(const std::string& name) { hidden_.insert(name); }
  void hideAll() { hideAll_ = true; }
  void reveal(const std::string& name);
  // The resolver gives `address` for `name` in place of the kit's own entry; null: the host lacks it.
  void setEntry(const std::string& name, void* address) { setEntries_[name] = address; }
  bool knows(const std::string& name) const;
  static const std::map<std::string, void*>& entries();

  // A programmed raw result: the entry returns this word in place of its own answer.
  void setResult(const std::string& name, Word raw) { results_[name] = raw; }
  bool programmed(const std::string& name) const { return results_.count(name) != 0; }

  // The record.
  const std::vector<Event>& events() const { return events_; }
  std::vector<Event> calls() const;  // events without the lookups
  int lookups(const std::string& name) const;
  int callCount(const std::string& name) const;
  void clearEvents() { events_.clear(); }
  // Forgets the events from `first` on: what the kit itself asked of the entries is no call of the plug-in's.
  void forgetEventsFrom(size_t first) {
    if (first < events_.size()) events_.erase(events_.begin() + long(first), events_.end());
  }

  // Host state the start-up touches.
  double hostVersion = 2012.021;
  long interfaceVersion = -1;  // what the plug-in reported; -1 for nothing
  std::vector<std::pair<std::string, const void*>> registrations;  // entry name, record
  std::vector<Word> registeredInstanceSizes;  // of each class or control record, as registered

  // Objects.
  REALobjectStruct* newObject(const std::string& kind);
  // A Graphics object with the host's text style: plain, black, default unit, 12 points, "System".
  REALobjectStruct* newGraphics();
  REALstringStruct* newString(const std::string& bytes, Word encoding);
  // A string whose last text byte is the last readable byte before an inaccessible page.
  REALstringStruct* newGuardedString(const std::string& bytes, Word encoding);
  // Hands a new object or string to the plug-in: locked once, as the host hands out new values.
  template <typename Handle>
  Handle* handOut(Handle* handle) {
    if (handle) taken(object(handle));
    return handle;
  }
  // One more reference outside the host, taken where the plug-in is now.
  void taken(Object& o);
  // Arrays: word 2 of the array object points to the packed elements. A handle held by an
  // element counts as one reference outside the host, as the library's fallbacks lock them.
  REALarrayStruct* newArray(ElementType type, size_t count);
  unsigned char* elements(REALarrayStruct* array) { return object(array).bytes.data(); }
  void setElement(REALarrayStruct* array, size_t index, void* handle);  // for handle arrays
  void insertElement(REALarrayStruct* array, size_t index, const void* value);
  // Whether `index` is an element of `array` (with `orEnd`, or the place after the last: where an
  // insert may go); false with a fault naming `entry` when the handle is no host array of `type`
  // or the index is outside it. Entries touch nothing of an array but past this check.
  bool indexFits(const char* entry, const void* array, Word index, ElementType type, bool orEnd = false);
  // Where element `index` of `array` lies, or null with the fault of indexFits. An insert's place
  // has no address in an empty array, so inserts check with indexFits instead.
  unsigned char* elementFor(const char* entry, const void* array, Word index, ElementType type);
  std::set<const void*> nullProviderArrays;  // the host's providers answer null for these
  std::set<std::string> missingClasses;  // class names the host has no class for
  std::vector<REALobjectStruct*> raised;  // exceptions raised, in order; the reference each was
                                          // raised with is the host's now
  // The host takes over the reference the plug-in raises an exception with: raising nil, or an
  // object the plug-in holds no reference to, is a fault.
  void raise(REALobjectStruct* exception);
  // Objects the host keeps for itself and hands over without a lock: a class's reference, made
  // when first asked for, and a parent's child of a kind (a picture's graphics, a control's window).
  REALobjectStruct* classReference(const std::string& className);
  REALobjectStruct* ownedChild(Word parent, const std::string& kind);
  Word newBackgroundTask() { return nextBackgroundTask_++; }  // task ids count from 1
  Object* find(const void* handle);
  Object& object(const void* handle);  // a fault when the handle is not the host's
  int locksOf(const void* handle) { return object(handle).locks; }
  void setProperty(void* object, const std::string& name, Property value);
  std::string textOf(const REALstringStruct* string) const;
  // The string as a value: its text, or its bytes and label when it is not UTF-8.
  Value stringValueOf(const REALstringStruct* string) const;
  // Gives back a reference the caller was handed (as the plug-in would by unlocking it).
  void release(const void* handle);

  // Faults: things a correct plug-in never does (an unlock of a reference it did not hold, a
  // handle that is not the host's, a raise of nil, an index outside an array). The ledger: every
  // reference handed out came back.
  void fault(const std::string& what);
  // The faults so far, forgotten by the ledger: for a test that expects them.
  std::vector<std::string> takeFaults();
  // An entry's first stack argument must sit on a 16-byte boundary: the platform's alignment
  // at a call, which entries compiled for it rely on.
  void checkAligned(const void* firstArgument, const char* entry) {
    if (uintptr_t(firstArgument) % 16 != 0) fault(std::string(entry) + " was called with a misaligned stack");
  }
  // The faults and each reference still held outside the host, a line each; the report is those
  // lines, each ended by a newline (empty when the ledger is even).
  std::vector<std::string> ledgerLines() const;
  // The same lines with where the plug-in was at the fault, or when it took the reference it
  // still holds (for a leak).
  struct LedgerLine {
    std::string text;
    CodeFrames at;
    bool leak;
  };
  std::vector<LedgerLine> ledger() const;
  std::string ledgerReport() const;
  // The host frees what it made since `firstId` (nextObjectId() before a call) that nothing holds
  // any more: a call's argument strings, the results it took over. Objects the plug-in holds, the
  // host keeps for itself, or that `kept`, a property or an array element holds stay; of arrays,
  // only those lent to a call go, with the references their elements held. For runs of
  // many calls: the ledger stays as short as what is still held.
  long nextObjectId() const { return nextId_; }
  void freeUnheldSince(long firstId, const std::set<const void*>& kept = {});

  // For entries: records a call, and the result it returns (the programmed one, else `own`),
  // which `returned` gives back for the entry to return.
  void called(const char* name, std::vector<Arg> args);
  Word returned(const char* name, Word own);
  void annotate(const std::string& text) { if (!events_.empty()) events_.back().shown += text; }
  void lock(Word handle, const char* how);
  void unlock(Word handle, const char* how);
  // An argument as the record of calls shows it: "text", String#2 "Ann", 2.5, 0x1f.
  std::string showArgument(const Arg& arg) const;
  // A host object as the record of calls names it: String#2 "Ann", Greeter#1.
  std::string nameOf(const void* handle) const;

 private:
  Host() = default;
  REALstringStruct* adoptString(char* buffer, size_t length, Word encoding);  // a record for a buffer
  std::map<const void*, int> referencesHeldByElements() const;
  std::set<std::string> hidden_;
  bool hideAll_ = false;
  std::set<std::string> revealed_;
  std::map<std::string, void*> setEntries_;
  std::map<std::string, Word> results_;
  std::vector<Event> events_;
  std::map<const void*, Object> objects_;
  std::vector<std::string> faults_;
  std::vector<CodeFrames> faultsAt_;  // where the plug-in was at each fault
  std::set<const void*> overReleased_;  // each already has its fault
  std::set<const void*> guardedStrings_;  // their buffers are mapped pages, not heap blocks
  long nextId_ = 1;
  // What entries keep from one call to the next. All of it is here, none in statics of theirs,
  // so that a reset forgets it.
  std::map<std::string, REALobjectStruct*> classReferences_;
  std::map<std::pair<Word, std::string>, REALobjectStruct*> ownedChildren_;
  Word nextBackgroundTask_ = 1;
  Object nowhere_;  // what object() answers for a handle that is not the host's
};

inline Host& host() { return Host::get(); }

// Bytes placed so that the byte after the last is on an inaccessible page (never freed).
void* guarded(const void* bytes, size_t length);

// The host's name of a text encoding (iconv's), or null for a code it does not convert.
const char* charsetOf(Word encoding);

// Registers entries with the resolver; each family of entries adds its own at load.
struct EntryTable {
  EntryTable(std::initializer_list<std::pair<const char*, void*>> rows);
};

}  // namespace sim
