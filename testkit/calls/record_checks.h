// Faults that show once the plug-in has started: the interface version it reported, and every
// record it registered, checked against the plug-in's own memory before anything in it is read.
// The checker and the test fixture both report these lines, and the methods found by name are
// the entries that passed them.
#pragma once

#include <string>
#include <vector>

#include <rbplugin/testkit/finding.h>
#include "testkit/loading/loaded_memory.h"
#include <rbplugin/testkit/method.h>
#include <rbplugin/testkit/host.h>

namespace sim {


struct RecordSurvey {
  std::vector<Finding> findings;  // in registration order
  std::vector<Method> methods;    // every method entry that is safe to call
  // Method entries that are not, each with the fault (or the note of a declaration in a form the
  // kit does not read) that says why and the name its declaration begins with (empty when that
  // cannot be read).
  struct Skipped {
    std::string className, name, line;
  };
  std::vector<Skipped> skipped;
};

// Reads no word of a record before knowing it lies inside `memory` and can be read now.
// Besides each record's own faults: a class record registered again is a fault, and so is a
// second class of a name already registered (the host holds one class per name, so one of them
// would be lost); a second class extension of one name is a note, since extensions add to a
// class that exists and the host may take several.
RecordSurvey surveyRecords(const Host& host, const LoadedMemory& memory);

// The interface version the plug-in reported, then the findings of its records.
std::vector<Finding> checkStartUp(const Host& host, const LoadedMemory& memory);

// The findings of the records registered from index `first` of Host::registrations on: those a
// method registered while it ran, checked as the start-up's are and numbered after them.
std::vector<Finding> checkRegistrationsSince(const Host& host, const LoadedMemory& memory, size_t first);

}  // namespace sim
