// The simulated host's state: entries, the record of lookups and calls, objects and their ledger.
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "testkit/simulated_host/frame_taker.h"
#include "testkit/simulated_host/printable.h"
#include <rbplugin/testkit/host.h>

namespace sim {
namespace {
// Null until a taker is set; taken() and fault() test for that and then record no frames. It lives
// outside Host, so Host::reset() leaves it in place.
FrameTaker gTakeFrames = nullptr;
}  // namespace

void setFrameTaker(FrameTaker take) { gTakeFrames = take; }

Host& Host::get() {
  static Host* instance = new Host;  // never destroyed: the plug-in may outlive static teardown
  return *instance;
}

std::map<std::string, void*>& entryMap() {
  // Built on first use, because EntryTable objects in other source files fill it during static
  // initialisation, whose order across files is not fixed.
  static std::map<std::string, void*> map;
  return map;
}
const std::map<std::string, void*>& Host::entries() { return entryMap(); }

EntryTable::EntryTable(std::initializer_list<std::pair<const char*, void*>> rows) {
  // A name that is registered twice keeps the address of the later row.
  for (auto& [name, address] : rows) entryMap()[name] = address;
}

void Host::reveal(const std::string& name) {
  // Revealing undoes a hide of this one name and also exempts it from hideAll_.
  hidden_.erase(name);
  revealed_.insert(name);
}

bool Host::knows(const std::string& name) const {
  // An entry set by hand outranks all hiding, and one set to null counts as unknown even if the
  // map has it. After that a hidden name loses, then hideAll_ removes what was not revealed, and
  // last the map decides.
  if (setEntries_.count(name)) return setEntries_.at(name) != nullptr;
  if (hidden_.count(name)) return false;
  if (hideAll_ && !revealed_.count(name)) return false;
  return entryMap().count(name) != 0;
}

void* Host::resolve(const char* name) {
  Host& h = get();
  h.checkAligned(&name, "the resolver");
  // Recorded before the answer is known, so lookups() also counts names that the host does not
  // have.
  h.events_.push_back({Event::kLookup, name, {}, "lookup " + printable(name)});
  if (!h.knows(name)) return nullptr;
  auto set = h.setEntries_.find(name);
  // knows() has already found the name in one of the two maps, so the [] here cannot add an empty
  // row.
  return set != h.setEntries_.end() ? set->second : entryMap()[name];
}

std::vector<Event> Host::calls() const {
  std::vector<Event> out;
  for (auto& e : events_)
    if (e.kind == Event::kCall) out.push_back(e);
  return out;
}

int Host::lookups(const std::string& name) const {
  int n = 0;
  // The comparison adds 1 for a match and 0 otherwise; calls to the same name are not counted.
  for (auto& e : events_) n += e.kind == Event::kLookup && e.name == name;
  return n;
}

int Host::callCount(const std::string& name) const {
  int n = 0;
  for (auto& e : events_) n += e.kind == Event::kCall && e.name == name;
  return n;
}

REALobjectStruct* Host::newObject(const std::string& kind) {
  // Host objects are a few words of memory the library may look into; the rest lives here.
  auto* memory = static_cast<Word*>(calloc(8, sizeof(Word)));
  // The address is the handle and the key. Locks start at 0, so whoever gives the object to the
  // plug-in must count that reference; ids rise, which lets freeUnheldSince() pick out what was
  // made after a given point.
  objects_[memory] = Object{kind, nextId_++, 0, {}};
  return reinterpret_cast<REALobjectStruct*>(memory);
}

REALobjectStruct* Host::newGraphics() {
  REALobjectStruct* graphics = newObject("Graphics");
  // This reference is still used after newString() has added to objects_, so that container must
  // not move its elements on insertion.
  auto& style = object(graphics).properties;
  // The type of each value selects the Property alternative, so the casts and the L suffixes
  // matter to whoever reads the property back.
  style["Bold"] = (unsigned char)0;
  style["Italic"] = (unsigned char)0;
  style["Underline"] = (unsigned char)0;
  style["ForeColor"] = 0L;
  style["TextUnit"] = 0L;
  style["TextSize"] = 12L;
  // The string has no lock of its own; freeUnheldSince() keeps it as long as the graphics object
  // that has it as a property stays.
  style["TextFont"] = newString("System", kEncodingUTF8);
  return graphics;
}

REALstringStruct* Host::newString(const std::string& bytes, Word encoding) {
  // For "abc" this is five bytes: a zero lead byte, the three letters and a NUL, with the length
  // stored as 3.
  auto* buffer = static_cast<char*>(calloc(bytes.size() + 2, 1));  // lead byte, text, NUL
  memcpy(buffer + 1, bytes.data(), bytes.size());
  return adoptString(buffer, bytes.size(), encoding);
}

// Takes ownership of the buffer, which must come from malloc or calloc, since it is later passed
// to free(); a guarded buffer is exempt through guardedStrings_. The length leaves out the lead
// byte.
REALstringStruct* Host::adoptString(char* buffer, size_t length, Word encoding) {
  auto* string = static_cast<HostString*>(calloc(1, sizeof(HostString) + 12));
  string->buffer = buffer;
  string->length = int32_t(length);
  string->encoding = encoding;
  objects_[string] = Object{"String", nextId_++, 0, {}};
  return reinterpret_cast<REALstringStruct*>(string);
}

// Copies the bytes so that the last one lies directly before a page that cannot be accessed, which
// makes a read past the end crash at once. With 4096-byte pages and length 5, span is 4096 and the
// copy starts at offset 4091. The result is generally unaligned and must not be passed to free().
void* guarded(const void* bytes, size_t length) {
  size_t page = size_t(sysconf(_SC_PAGESIZE));
  size_t span = (length + page - 1) / page * page;
  auto* base = static_cast<unsigned char*>(
      mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  mprotect(base + span, page, PROT_NONE);
  unsigned char* start = base + span - length;
  if (length) memcpy(start, bytes, length);
  return start;
}

REALstringStruct* Host::newGuardedString(const std::string& bytes, Word encoding) {
  // No NUL is added after the text, so code that looks for a terminator instead of using the
  // length runs into the protected page.
  std::string withLead = "\x01" + bytes;  // the buffer's first byte is not text
  REALstringStruct* string =
      adoptString(static_cast<char*>(guarded(withLead.data(), withLead.size())), bytes.size(), encoding);
  // Membership here keeps reset() from passing mapped memory to free(), and keeps
  // freeUnheldSince() from collecting the string.
  guardedStrings_.insert(string);
  return string;
}

const char* charsetOf(Word encoding) {
  switch (encoding) {
    case kEncodingMacRoman: return "MACINTOSH";
    case kEncodingUTF16: return "UTF-16LE";
    case kEncodingWindowsLatin1: return "CP1252";
    case kEncodingASCII: return "ASCII";
    case kEncodingUTF8: return "UTF-8";
    case kEncodingUTF32: return "UTF-32LE";
  }
  // Any other label has no charset name, so callers must be ready for null.
  return nullptr;
}

// Null for an unknown handle, with no fault recorded; object() is the variant that reports one.
Object* Host::find(const void* handle) {
  auto it = objects_.find(handle);
  return it == objects_.end() ? nullptr : &it->second;
}

Object& Host::object(const void* handle) {
  // Callers always get an object to work on. For an unknown handle it is the shared nowhere_, so
  // changes made to it are lost at the next unknown handle.
  if (Object* o = find(handle)) return *o;
  char text[64];
  snprintf(text, sizeof text, "%p is not a host object", handle);
  fault(text);
  nowhere_ = Object();  // nothing done to it last time shows now
  return nowhere_;
}

REALobjectStruct* Host::classReference(const std::string& className) {
  // The [] creates a null slot for a new name, which the next line fills; afterwards each request
  // for that name returns the same object.
  REALobjectStruct*& reference = classReferences_[className];
  if (reference == nullptr) reference = newObject("ClassRef " + className);
  return reference;
}

REALobjectStruct* Host::ownedChild(Word parent, const std::string& kind) {
  // Keyed by parent and kind together, so one parent can have one child of each kind, and repeated
  // requests return the same child.
  REALobjectStruct*& child = ownedChildren_[{parent, kind}];
  if (child == nullptr) child = newObject(kind);
  return child;
}

size_t widthOf(ElementType type) {
  switch (type) {
    case ElementType::kInt64: case ElementType::kDouble: return 8;
    case ElementType::kBoolean: return 1;
    // Covers the 32-bit numbers as well as strings and objects, whose elements are 4-byte handles.
    default: return 4;
  }
}

REALarrayStruct* Host::newArray(ElementType type, size_t count) {
  REALobjectStruct* array = newObject("Array");
  Object& o = object(array);
  o.elementType = type;
  o.bytes.assign(count * widthOf(type), 0);
  // The third pointer of the array's memory leads to the element bytes. It must be rewritten
  // whenever the vector may have moved them, as insertElement() does.
  reinterpret_cast<void**>(array)[2] = o.bytes.data();
  return reinterpret_cast<REALarrayStruct*>(array);
}

void Host::setElement(REALarrayStruct* array, size_t index, void* handle) {
  Object* o = find(array);
  // Only handle arrays are accepted. Anything but an object array is checked as a string array, so
  // an integer array or an unknown handle ends in a fault from indexFits().
  ElementType type = o && o->elementType == ElementType::kObject ? ElementType::kObject : ElementType::kString;
  unsigned char* element = elementFor("setElement", array, Word(index), type);
  if (element == nullptr) return;
  void* old;
  memcpy(&old, element, 4);
  // The array holds its own reference to each element. Storing the handle that is already there
  // leaves the count as it was, for example 1 to 2 and back to 1.
  if (handle) taken(object(handle));
  if (old) release(old);
  memcpy(element, &handle, 4);
}

bool Host::indexFits(const char* entry, const void* array, Word index, ElementType type, bool orEnd) {
  // Indexed by the numeric value of ElementType, so the order must follow that enum.
  static const char* const kTypeNames[] = {"", "int64", "integer", "boolean", "single", "double", "string", "object"};
  Object* o = find(array);
  std::string given = std::string(entry) + " was given " + nameOf(array);
  if (o == nullptr || o->kind != "Array") {
    fault(given + ", not a host array");
    return false;
  }
  if (o->elementType != type) {
    fault(given + ", an array of " + kTypeNames[int(o->elementType)] + "s, not of " + kTypeNames[int(type)] + "s");
    return false;
  }
  size_t width = widthOf(type), count = o->bytes.size() / width;
  // With 3 elements, index 3 passes only when orEnd is set, for an insertion at the end, and 4
  // always fails. A negative index arrives as a huge unsigned number and fails too; the message
  // casts it back, so it reads as -1.
  if (index > count || (index == count && !orEnd)) {
    fault(std::string(entry) + " was given index " + std::to_string(int32_t(index)) + ", outside " + nameOf(array) +
          " (" + std::to_string(count) + " elements)");
    return false;
  }
  return true;
}

unsigned char* Host::elementFor(const char* entry, const void* array, Word index, ElementType type) {
  if (!indexFits(entry, array, index, type)) return nullptr;
  // The pointer leads into the vector and is good only until the next insertion into this array.
  return find(array)->bytes.data() + index * widthOf(type);
}

void Host::insertElement(REALarrayStruct* array, size_t index, const void* value) {
  Object* found = find(array);
  // The array's own type is passed, so only a bad handle or index can fail here. For an unknown
  // array the type is a filler, as indexFits() reports the handle before it looks at types.
  if (!indexFits("insertElement", array, Word(index), found ? found->elementType : ElementType::kInt32, true)) return;
  Object& o = *found;
  size_t width = widthOf(o.elementType);
  o.bytes.insert(o.bytes.begin() + long(index * width), static_cast<const unsigned char*>(value),
                 static_cast<const unsigned char*>(value) + width);
  // The insertion may have moved the bytes, and the plug-in would otherwise keep reading the old
  // block.
  reinterpret_cast<void**>(array)[2] = o.bytes.data();
  if (o.elementType == ElementType::kString || o.elementType == ElementType::kObject) {
    void* handle;
    memcpy(&handle, value, 4);
    // An inserted handle counts as a reference held by the array, just as in setElement().
    if (handle) taken(object(handle));
  }
}

void Host::setProperty(void* object, const std::string& name, Property value) {
  // The parameter hides the member function of the same name, hence this->.
  this->object(object).properties[name] = value;
}

std::string Host::textOf(const REALstringStruct* string) const {
  auto* s = reinterpret_cast<const HostString*>(string);
  // Skips the lead byte and goes by the stored length, so NUL bytes inside the text are kept.
  return std::string(s->buffer + 1, size_t(s->length));
}

Value Host::stringValueOf(const REALstringStruct* string) const {
  return stringValue(textOf(string), reinterpret_cast<const HostString*>(string)->encoding);
}

void Host::release(const void* handle) {
  if (handle == nullptr) return;
  Object& o = object(handle);
  // Nothing is freed at zero. Below zero the count stays negative, and the handle is remembered so
  // that ledger() does not report it a second time.
  if (--o.locks < 0) {
    fault("released more often than handed out: " + nameOf(handle));
    overReleased_.insert(handle);
  }
}

void Host::lock(Word handle, const char* how) {
  if (handle == 0) return;
  Object& o = object(reinterpret_cast<void*>(handle));
  // strcmp() is nonzero on a mismatch: a String must be locked as "string", everything else as
  // "object". The lock is counted even after the fault, so a matching unlock still balances.
  if (o.kind == "String" ? strcmp(how, "string") : strcmp(how, "object"))
    fault(std::string("locked as ") + how + ": " + nameOf(reinterpret_cast<void*>(handle)));
  taken(o);
}

void Host::unlock(Word handle, const char* how) {
  if (handle == 0) return;
  Object& o = object(reinterpret_cast<void*>(handle));
  // The same kind rule as in lock(), and here too the release goes ahead after the fault.
  if (o.kind == "String" ? strcmp(how, "string") : strcmp(how, "object"))
    fault(std::string("unlocked as ") + how + ": " + nameOf(reinterpret_cast<void*>(handle)));
  release(reinterpret_cast<void*>(handle));
}

// Counts the array slots that hold each handle; a string in two slots gives 2. Subtracting this
// from an object's locks leaves the references held outside arrays.
std::map<const void*, int> Host::referencesHeldByElements() const {
  std::map<const void*, int> held;
  for (auto& [memory, o] : objects_)
    if (o.kind == "Array" && (o.elementType == ElementType::kString || o.elementType == ElementType::kObject))
      for (size_t i = 0; i + 4 <= o.bytes.size(); i += 4) {
        void* handle;
        memcpy(&handle, o.bytes.data() + i, 4);
        if (handle) ++held[handle];
      }
  return held;
}

void Host::raise(REALobjectStruct* exception) {
  if (exception == nullptr) return fault("RuntimeRaiseException was given nil, not an exception object");
  if (find(exception) == nullptr) {
    object(exception);  // the fault of a handle that is not the host's
    return;
  }
  raised.push_back(exception);
  Object& o = object(exception);
  // References held by arrays are not the plug-in's to give away. With 2 locks and one array slot,
  // one is left and passes to the host; with 1 lock and one slot nothing is left, so a fault is
  // recorded and the count stays.
  if (o.locks - referencesHeldByElements()[exception] <= 0)
    fault("RuntimeRaiseException was given " + nameOf(exception) + ", which the plug-in holds no reference to");
  else
    --o.locks;  // the host's now
}

void Host::taken(Object& o) {
  ++o.locks;
  // Overwrites the earlier frames, so a leak is shown with the place of the latest reference
  // taken, not the first.
  if (gTakeFrames) gTakeFrames(o.takenAt);
}

void Host::fault(const std::string& what) {
  faults_.push_back(what);
  // Keeps faultsAt_ the same length as faults_, even without a taker, because ledger() reads both
  // by the same index.
  faultsAt_.emplace_back();
  if (gTakeFrames) gTakeFrames(faultsAt_.back());
}

std::vector<std::string> Host::takeFaults() {
  // Both lists are emptied together to keep them paired; object counts are untouched, so
  // unbalanced references still show in the ledger.
  faultsAt_.clear();
  return std::exchange(faults_, {});
}

std::vector<Host::LedgerLine> Host::ledger() const {
  std::vector<LedgerLine> lines;
  for (size_t i = 0; i < faults_.size(); ++i) lines.push_back({faults_[i], faultsAt_[i], false});
  std::map<const void*, int> heldByElements = referencesHeldByElements();
  for (auto& [memory, o] : objects_) {
    // Zero means balanced: 3 locks with 2 array slots leave 1 outside, a leak. If the plug-in
    // releases a reference that an array holds, locks fall from 1 to 0 without a fault, and the
    // result of -1 reveals it here.
    int outside = o.locks - heldByElements[memory];
    // An over-release is reported once, by the fault of the release that went below zero.
    bool reportedAsOverReleased = outside < 0 && overReleased_.count(memory) != 0;
    if (outside != 0 && !reportedAsOverReleased)
      lines.push_back({nameOf(memory) + " still has " + std::to_string(outside) + " reference(s) outside the host",
                       outside > 0 ? o.takenAt : CodeFrames{}, outside > 0});
  }
  return lines;
}

std::vector<std::string> Host::ledgerLines() const {
  std::vector<std::string> lines;
  // The lines belong to a temporary that lives for the whole loop, so their text can be moved out.
  for (LedgerLine& line : ledger()) lines.push_back(std::move(line.text));
  return lines;
}

std::string Host::ledgerReport() const {
  std::string report;
  for (const std::string& line : ledgerLines()) report += line + "\n";
  return report;
}

std::string Host::showArgument(const Arg& arg) const {
  char text[96];
  switch (arg.kind) {
    case Arg::kText:
      if (arg.bits == 0) return "null";
      return "\"" + printable(reinterpret_cast<const char*>(uintptr_t(arg.bits))) + "\"";
    case Arg::kHandle: {
      if (arg.bits == 0) return "nil";
      const void* p = reinterpret_cast<const void*>(uintptr_t(arg.bits));
      auto it = objects_.find(p);
      // An unknown handle is not read through; it falls to the hexadecimal form at the end.
      if (it == objects_.end()) break;
      std::string s = it->second.kind + "#" + std::to_string(it->second.id);
      if (it->second.kind == "String") s += " \"" + printable(textOf(static_cast<const REALstringStruct*>(p))) + "\"";
      return s;
    }
    // Printed as signed, so a UInt64ToVariant argument with all bits set shows as -1.
    case Arg::kInt64: snprintf(text, sizeof text, "%lld", (long long)arg.bits); return text;
    case Arg::kDouble: {
      double d;
      memcpy(&d, &arg.bits, 8);
      // 17 significant digits identify a double exactly, as 9 do for a single, so different values
      // never look alike in the log.
      snprintf(text, sizeof text, "%.17g", d);
      return text;
    }
    case Arg::kSingle: {
      float f;
      memcpy(&f, &arg.bits, 4);
      snprintf(text, sizeof text, "%.9g (single)", double(f));
      return text;
    }
    case Arg::kWord: break;
  }
  snprintf(text, sizeof text, "0x%llx", (unsigned long long)arg.bits);
  return text;
}

// The parameter hides the handle() helper, so the helper needs its namespace.
std::string Host::nameOf(const void* handle) const { return showArgument(sim::handle(Word(uintptr_t(handle)))); }

void Host::called(const char* name, std::vector<Arg> args) {
  Event e{Event::kCall, name, {}, std::string(name) + "("};
  for (size_t i = 0; i < args.size(); ++i) {
    e.args.push_back(args[i].bits);
    // The text is made now, while the arguments are as the plug-in passed them; later changes to
    // an object do not alter the record.
    e.shown += (i ? ", " : "") + showArgument(args[i]);
  }
  e.shown += ")";
  events_.push_back(std::move(e));
}

// A result programmed for the name wins over the entry's own. The arrow text goes to the latest
// event, so an entry must call this before anything else is recorded; REALinRuntime then reads
// "REALinRuntime() -> 0x1".
Word Host::returned(const char* name, Word own) {
  auto it = results_.find(name);
  Word result = it == results_.end() ? own : it->second;
  if (!events_.empty()) {
    char text[32];
    snprintf(text, sizeof text, " -> 0x%x", result);
    events_.back().shown += text;
  }
  return result;
}

}  // namespace sim
