// The start-up checks, one record at a time, each finding naming the record and the entry.
#include "testkit/calls/record_checks.h"

#include <stdio.h>

#include <map>
#include <string_view>

#include <rbplugin/console_flags.h>
#include <rbplugin/records.h>
#include "testkit/calls/declaration.h"
#include "testkit/simulated_host/readable_now.h"
#include "testkit/simulated_host/printable.h"

namespace sim {
namespace {

constexpr uint32_t kNamedFlags = kConsoleFlagA | kConsoleFlagB | kConsoleRequestA | kConsoleRequestB;

std::string hex(uintptr_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%lx", (unsigned long)value);
  return text;
}

class RecordChecker {
 public:
  RecordChecker(const LoadedMemory& memory, RecordSurvey& survey, std::vector<std::string> classes)
      : memory_(memory), survey_(survey), declarable_(std::move(classes)) {}

  // The findings that follow are about the record at this index of the registrations.
  void startRegistration(size_t index) { registration_ = index; }

  void checkClass(const std::string& kind, const REALclassDefinition* c, bool extension) {
    className_.clear();
    extension_ = extension;
    if (!recordInside(kind, c, sizeof *c)) return;
    std::string where = kind;
    if (c->className == nullptr) {
      fault(where + ": null class name");
    } else if (long length = memory_.textLength(c->className); length < 0) {
      fault(where + ": class name at " + hex(uintptr_t(c->className)) + textFault(length));
    } else {
      className_ = c->className;
      where += " \"" + printable(className_) + "\"";
      if (length == 0) fault(where + ": empty class name");
    }
    registeredBefore(kind, where, c, extension);
    if (c->interfaceVersion != kPluginInterfaceVersion)
      fault(where + ": interface version " + std::to_string(c->interfaceVersion) + ", not " +
                      std::to_string(kPluginInterfaceVersion));
    flags(where + ": class flags", c->classFlags);
    methodTable(where, "method table", "method", c->methodEntries, c->methodCount);
    methodTable(where, "second method table", "second-table method", c->secondMethodEntries, c->secondMethodCount);
    propertyTable(where, "property table", "property", c->propertyEntries, c->propertyCount);
    propertyTable(where, "second property table", "second-table property", c->secondPropertyEntries,
                  c->secondPropertyCount);
  }

  void checkGlobalMethod(const std::string& kind, const REALmethodDefinition* m) {
    className_.clear();
    extension_ = false;
    if (recordInside(kind, m, sizeof *m)) method(kind, m, true);
  }

  // The host's own records (modules, controls): the kit reads none of their words, so only
  // where they lie is checked.
  void checkOpaque(const std::string& kind, const void* record, size_t readByHost) {
    className_.clear();
    recordInside(kind, record, readByHost, false);
  }

 private:
  void fault(const std::string& line) { survey_.findings.push_back({true, line, registration_}); }
  void note(const std::string& line) { survey_.findings.push_back({false, line, registration_}); }

  static std::string textFault(long length) {
    return length == LoadedMemory::kUnreadable ? " runs into memory that cannot be read now (unmapped or protected)"
                                               : " is not text inside the plug-in's memory";
  }

  // A record registered again, or a second class of one name: the host keeps one class per name.
  void registeredBefore(const std::string& kind, const std::string& where, const REALclassDefinition* c,
                        bool extension) {
    auto [record, fresh] = records_.emplace(c, kind);
    if (!fresh) {
      fault(where + ": registered again: the record of " + record->second);
      return;
    }
    if (className_.empty()) return;
    auto [named, first] = (extension ? extended_ : classes_).emplace(className_, kind);
    if (first) return;
    if (extension)
      note(where + ": extends the class that " + named->second + " extends (the host may take both: each adds to it)");
    else
      fault(where + ": a second class of this name, after " + named->second);
  }
  // A fault that keeps the method entries behind it from being called.
  void unreadable(const std::string& line, const std::string& name = "") {
    fault(line);
    survey_.skipped.push_back({className_, name, line});
  }

  // `readsWords`: the kit reads the record's words, so it must lie where they can be read.
  bool recordInside(const std::string& kind, const void* record, size_t size, bool readsWords = true) {
    if (record == nullptr) {
      unreadable(kind + ": registered a null record");
      return false;
    }
    std::string what = "the record at " + hex(uintptr_t(record)) + " (" + std::to_string(size) + " bytes)";
    return (!readsWords || aligned(kind, what, record)) && readable(kind, what, record, size);
  }

  // A record or table the compiler lays out lies on a 4-byte boundary; the kit reads its words in
  // place, and a word off that boundary is no word of a record.
  bool aligned(const std::string& where, const std::string& what, const void* p) {
    if (uintptr_t(p) % alignof(uint32_t) == 0) return true;
    unreadable(where + ": " + what + " is not on a 4-byte boundary, as every record the compiler lays out is");
    return false;
  }

  // `what` lies inside the plug-in's memory and can be read now.
  bool readable(const std::string& where, const std::string& what, const void* p, uint64_t size) {
    if (!memory_.contains(p, size)) {
      unreadable(where + ": " + what + " is not inside the plug-in's memory");
      return false;
    }
    if (!readableNow(p, size)) {
      unreadable(where + ": " + what + " cannot be read now (unmapped or protected)");
      return false;
    }
    return true;
  }

  bool tableInside(const std::string& where, const char* table, const void* entries, int32_t count, size_t stride) {
    if (count <= 0) return false;
    if (entries == nullptr) {
      unreadable(where + ": null " + table + " with a count of " + std::to_string(count));
      return false;
    }
    uint64_t size = uint64_t(count) * stride;  // 64 bits: a count as large as 0x10000001 does not wrap
    std::string what = "the " + std::string(table) + " at " + hex(uintptr_t(entries)) + " (" + std::to_string(count) +
                       " entries, " + std::to_string(size) + " bytes)";
    return aligned(where, what, entries) && readable(where, what, entries, size);
  }

  void methodTable(const std::string& where, const char* table, const char* what, const REALmethodDefinition* entries,
                   int32_t count) {
    if (!tableInside(where, table, entries, count, sizeof *entries)) return;
    for (int32_t i = 0; i < count; ++i) method(where + ", " + what + " " + std::to_string(i + 1), &entries[i]);
  }

  void propertyTable(const std::string& where, const char* table, const char* what,
                     const REALpropertyDefinition* entries, int32_t count) {
    if (!tableInside(where, table, entries, count, sizeof *entries)) return;
    for (int32_t i = 0; i < count; ++i) flags(where + ", " + what + " " + std::to_string(i + 1) + ": flags", entries[i].flags);
  }

  void method(std::string where, const REALmethodDefinition* m, bool alone = false) {
    size_t before = survey_.findings.size();
    Method found{className_, m, {}, alone, extension_};
    std::string name, uncallable;
    if (m->declaration == nullptr) {
      fault(where + ": null declaration");
    } else if (long length = memory_.textLength(m->declaration); length < 0) {
      fault(where + ": declaration at " + hex(uintptr_t(m->declaration)) + textFault(length));
    } else {
      std::string_view text = m->declaration;
      name = declaredName(text);
      where += " \"" + printable(text) + "\"";
      std::string why;
      DeclarationForm form = readDeclaration(text, declarable_, found.declaration, why);
      // The reason quotes the declaration: escaped, as the declaration itself is above.
      if (form == DeclarationForm::kBroken) fault(where + ": declaration does not parse: " + printable(why));
      // Another form may be the host's: the kit only cannot call the method.
      if (form == DeclarationForm::kOther) uncallable = where + ": the kit cannot call this method: " + printable(why);
    }
    if (m->function == nullptr) fault(where + ": null function");
    else if (!memory_.inCode(reinterpret_cast<const void*>(m->function)))
      fault(where + ": function " + hex(uintptr_t(m->function)) + " is outside the plug-in's code");
    if (survey_.findings.size() > before) {
      survey_.skipped.push_back({className_, name, survey_.findings[before].line});
      return;
    }
    if (uncallable.empty()) {
      survey_.methods.push_back(std::move(found));
    } else {
      survey_.findings.push_back({false, uncallable});
      survey_.skipped.push_back({className_, name, uncallable});
    }
    // The flags of an entry that is not a method record are no news.
    flags(where + ": flags", m->flags);
  }

  void flags(const std::string& where, uint32_t word) {
    if (uint32_t unnamed = word & ~kNamedFlags)
      note(where + " " + hex(word) + " hold bits " + hex(unnamed) + " that the interface does not name (they may be the host's)");
  }

  const LoadedMemory& memory_;
  RecordSurvey& survey_;
  std::string className_;  // of the class record being read; empty for a global method
  bool extension_ = false;  // the record being read is a class extension's
  size_t registration_ = 0;
  // The first registration of each class record, and of each class name and extended name.
  std::map<const void*, std::string> records_;
  std::map<std::string, std::string> classes_, extended_;
  std::vector<std::string> declarable_;  // the classes a declaration may name
};

// The host's classes that the kit makes, and each class the plug-in registered or extended whose
// name can be read: a method may take or return any of them, from any record.
std::vector<std::string> classesNamed(const Host& host, const LoadedMemory& memory) {
  std::vector<std::string> classes = hostClasses();
  for (auto& [entry, record] : host.registrations) {
    auto c = static_cast<const REALclassDefinition*>(record);
    // Read as the checks read a record: only one that lies where its words can be read now.
    if ((entry == "PluginRegisterClass" || entry == "PluginRegisterClassExtension") && memory.contains(c, sizeof *c) &&
        uintptr_t(c) % alignof(uint32_t) == 0 && readableNow(c, sizeof *c) && memory.textLength(c->className) > 0)
      classes.push_back(c->className);
  }
  return classes;
}

}  // namespace

RecordSurvey surveyRecords(const Host& host, const LoadedMemory& memory) {
  RecordSurvey survey;
  RecordChecker checker(memory, survey, classesNamed(host, memory));
  std::map<std::string, int> numbers;
  for (size_t i = 0; i < host.registrations.size(); ++i) {
    auto& [entry, record] = host.registrations[i];
    checker.startRegistration(i);
    if (entry == "PluginRegisterClass")
      checker.checkClass("class " + std::to_string(++numbers["class"]), static_cast<const REALclassDefinition*>(record), false);
    else if (entry == "PluginRegisterClassExtension")
      checker.checkClass("class extension " + std::to_string(++numbers["extension"]),
                         static_cast<const REALclassDefinition*>(record), true);
    else if (entry == "PluginRegisterMethod")
      checker.checkGlobalMethod("global method " + std::to_string(++numbers["method"]), static_cast<const REALmethodDefinition*>(record));
    else if (entry == "PluginRegisterControl")
      checker.checkOpaque("control " + std::to_string(++numbers["control"]), record, sizeof(REALcontrol));
    else
      checker.checkOpaque("module " + std::to_string(++numbers["module"]), record, sizeof(uint32_t));
  }
  return survey;
}

std::vector<Finding> checkStartUp(const Host& host, const LoadedMemory& memory) {
  std::vector<Finding> findings;
  if (host.interfaceVersion < 0) {
    if (host.knows("RegisterPluginVersion")) findings.push_back({true, "start-up: no interface version reported"});
    else findings.push_back({false, "start-up: the host lacks RegisterPluginVersion, so no interface version was reported"});
  } else if (host.interfaceVersion != long(kPluginInterfaceVersion)) {
    findings.push_back({true, "start-up: reported interface version " + std::to_string(host.interfaceVersion) +
                                  ", not " + std::to_string(kPluginInterfaceVersion)});
  }
  std::vector<Finding> records = surveyRecords(host, memory).findings;
  findings.insert(findings.end(), records.begin(), records.end());
  return findings;
}

std::vector<Finding> checkRegistrationsSince(const Host& host, const LoadedMemory& memory, size_t first) {
  std::vector<Finding> findings;
  for (Finding& f : surveyRecords(host, memory).findings)
    if (f.registration >= first) findings.push_back(std::move(f));
  return findings;
}

}  // namespace sim
