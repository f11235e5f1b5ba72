// The start-up checks, one record at a time, each finding naming the record and the entry.
#include "simhost/record_checks.h"

#include <stdio.h>

#include <map>
#include <string_view>

#include "definitions/console_flags.h"
#include "definitions/records.h"
#include "simhost/declaration.h"
#include "simhost/printable.h"

namespace sim {
namespace {

// Checks the records a plug-in registered against its mapped memory, and sorts the outcome into
// findings, callable methods and skipped ones. surveyRecords hands each registration to one
// RecordChecker, which checks where the record lies, then its texts and tables, then each entry,
// so a pointer is followed only once its target is known to lie in a segment. A finding marked
// true is a fault; one marked false is only a remark. checkStartUp puts the interface version's
// finding ahead of the records' own.
constexpr uint32_t kNamedFlags = kConsoleFlagA | kConsoleFlagB | kConsoleRequestA | kConsoleRequestB;

std::string hex(uintptr_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%lx", (unsigned long)value);
  return text;
}

class RecordChecker {
 public:
  RecordChecker(const LoadedMemory& memory, RecordSurvey& survey) : memory_(memory), survey_(survey) {}

  void checkClass(const std::string& kind, const REALclassDefinition* c) {
    // Cleared before anything can fail, so that a skip noted for this record is not filed under
    // the previous class's name.
    className_.clear();
    // Everything below reads fields of c, so the whole record must lie in memory first.
    if (!recordInside(kind, c, sizeof *c)) return;
    std::string where = kind;
    if (c->className == nullptr) {
      // A bad name does not end the check: the tables are still read, and their methods are filed
      // under an empty class name.
      fault(where + ": null class name");
    } else if (long length = memory_.textLength(c->className); length < 0) {
      fault(where + ": class name at " + hex(uintptr_t(c->className)) + " is not text inside the plug-in's memory");
    } else {
      // Set before the tables are read, because method() copies it into each method it files.
      className_ = c->className;
      where += " \"" + printable(className_) + "\"";
      if (length == 0) fault(where + ": empty class name");
    }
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
    // The last argument marks the method as registered alone and not through a class table.
    if (recordInside(kind, m, sizeof *m)) method(kind, m, true);
  }

  // The host's own records (modules, controls): the kit reads none of their words, so only
  // where they lie is checked.
  void checkOpaque(const std::string& kind, const void* record, size_t readByHost) {
    className_.clear();
    recordInside(kind, record, readByHost);
  }

 private:
  void fault(const std::string& line) {
    survey_.findings.push_back({true, line});
  }
  // A fault that keeps the method entries behind it from being called.
  void unreadable(const std::string& line, const std::string& name = "") {
    // Faulted and skipped with the same line, so whoever asks for one of these methods can be told
    // why it is not callable.
    fault(line);
    survey_.skipped.push_back({className_, name, line});
  }

  bool recordInside(const std::string& kind, const void* record, size_t size) {
    if (record == nullptr) {
      unreadable(kind + ": registered a null record");
      return false;
    }
    if (!memory_.contains(record, size)) {
      unreadable(kind + ": the record at " + hex(uintptr_t(record)) + " (" + std::to_string(size) +
                      " bytes) is not inside the plug-in's memory");
      return false;
    }
    return true;
  }

  bool tableInside(const std::string& where, const char* table, const void* entries, int32_t count, size_t stride) {
    // No entries means nothing to check, even when the table pointer is null. Returning here also
    // keeps a negative count from becoming a huge size in the casts below.
    if (count <= 0) return false;
    if (entries == nullptr) {
      unreadable(where + ": null " + table + " with a count of " + std::to_string(count));
      return false;
    }
    // The whole table must fit in one segment, which lets the callers index every entry without a
    // further check.
    if (!memory_.contains(entries, size_t(count) * stride)) {
      unreadable(where + ": the " + table + " at " + hex(uintptr_t(entries)) + " (" + std::to_string(count) +
                      " entries, " + std::to_string(size_t(count) * stride) + " bytes) is not inside the plug-in's memory");
      return false;
    }
    return true;
  }

  void methodTable(const std::string& where, const char* table, const char* what, const REALmethodDefinition* entries,
                   int32_t count) {
    if (!tableInside(where, table, entries, count, sizeof *entries)) return;
    // Entries are numbered from 1 in messages: index 0 is "method 1".
    for (int32_t i = 0; i < count; ++i) method(where + ", " + what + " " + std::to_string(i + 1), &entries[i]);
  }

  void propertyTable(const std::string& where, const char* table, const char* what,
                     const REALpropertyDefinition* entries, int32_t count) {
    if (!tableInside(where, table, entries, count, sizeof *entries)) return;
    // Only the flags of a property entry are looked at.
    for (int32_t i = 0; i < count; ++i) flags(where + ", " + what + " " + std::to_string(i + 1) + ": flags", entries[i].flags);
  }

  void method(std::string where, const REALmethodDefinition* m, bool alone = false) {
    // Marks where this entry's own findings begin. With 4 findings so far and a null function, the
    // size becomes 5 and findings[4] is the reason the entry is skipped.
    size_t before = survey_.findings.size();
    Method found{className_, m, {}, alone};
    std::string name;
    if (m->declaration == nullptr) {
      fault(where + ": null declaration");
    } else if (memory_.textLength(m->declaration) < 0) {
      fault(where + ": declaration at " + hex(uintptr_t(m->declaration)) + " is not text inside the plug-in's memory");
    } else {
      std::string_view text = m->declaration;
      // Taken up to the "(" without parsing, so that an entry whose declaration does not parse can
      // still be skipped by name. With no "(" the whole text is the name.
      name = std::string(text.substr(0, text.find('(')));
      where += " \"" + printable(text) + "\"";
      std::string error;
      if (!parseDeclaration(text, found.declaration, error)) fault(where + ": declaration does not parse: " + error);
    }
    // Checked even when the declaration was at fault, so one run reports both.
    if (m->function == nullptr) fault(where + ": null function");
    else if (!memory_.inCode(reinterpret_cast<const void*>(m->function)))
      fault(where + ": function " + hex(uintptr_t(m->function)) + " is outside the plug-in's code");
    if (survey_.findings.size() > before) {
      // One skip for each entry, with its first fault as the reason; the later ones stay in the
      // findings.
      survey_.skipped.push_back({className_, name, survey_.findings[before].line});
      return;
    }
    survey_.methods.push_back(std::move(found));
    // The flags of an entry that is not a method record are no news.
    flags(where + ": flags", m->flags);
  }

  void flags(const std::string& where, uint32_t word) {
    // Clears the named bits; whatever is left gives a remark and not a fault, so it does not keep
    // the method from being called.
    if (uint32_t unnamed = word & ~kNamedFlags)
      survey_.findings.push_back({false, where + " " + hex(word) + " hold bits " + hex(unnamed) +
                     " that the interface does not name (they may be the host's)"});
  }

  const LoadedMemory& memory_;
  RecordSurvey& survey_;
  std::string className_;  // of the class record being read; empty for a global method
};

}  // namespace

RecordSurvey surveyRecords(const Host& host, const LoadedMemory& memory) {
  RecordSurvey survey;
  RecordChecker checker(memory, survey);
  // A count for each kind, starting from 0 when its key is first used: a class, a method and a
  // class become "class 1", "global method 1" and "class 2". A faulty record takes a number too,
  // so numbers follow the order of registration.
  std::map<std::string, int> numbers;
  for (auto& [entry, record] : host.registrations) {
    // An entry with none of the names tested here is reported as a module, and only its first four
    // bytes must lie in memory.
    if (entry == "PluginRegisterClass")
      checker.checkClass("class " + std::to_string(++numbers["class"]), static_cast<const REALclassDefinition*>(record));
    else if (entry == "PluginRegisterClassExtension")
      checker.checkClass("class extension " + std::to_string(++numbers["extension"]), static_cast<const REALclassDefinition*>(record));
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
  // A negative version stands for none reported. That is a fault only if the host offered the
  // entry to report it with.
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

}  // namespace sim
