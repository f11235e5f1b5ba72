// The methods a plug-in registered, found by name: both method tables of every class and class
// extension, and the global methods registered with PluginRegisterMethod. Which entries are safe
// to call is the record checks' to say (record_checks.h); this finds among them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rbplugin/testkit/method_entry.h>
#include <rbplugin/testkit/host.h>

namespace sim {

// Every registered method entry that is safe to call, in registration order (a class's first
// table, then its second): its record, table, declaration and function lie inside the loaded
// plug-in that registered it, and its declaration is in the kit's form (declaration.h). The others
// are the faults and the notes of the entries the kit cannot call that the start-up checks report
// (record_checks.h).
std::vector<Method> registeredMethods(const Host& host);

// The first registered method of that name; "Class.Name" picks the method of one class. When
// there is none, `why` (if given) says so in one line: the fault or note of the entry whose
// declaration begins with that name ("...: declaration does not parse: ...", "...: the kit cannot
// call this method: ..."), or that no entry has it.
std::optional<Method> findMethod(const Host& host, std::string_view name, std::string* why = nullptr);

}  // namespace sim
