// Start-up and registration entries.
#include "testkit/simulated_host/entry_support.h"
#include "testkit/simulated_host/readable_now.h"

namespace sim {
namespace {

void registerPluginVersion(Word version) {
  host().called("RegisterPluginVersion", {version});
  host().interfaceVersion = long(version);
}

double getRBVersion() {
  host().called("REALGetRBVersion", {});
  return host().hostVersion;
}

template <Name entry>
void registerRecord(Word record) {
  host().called(entry, {record});
  host().registrations.emplace_back(entry.text, at(record));
  // The host takes a record's instance size (word 3 of a class, word 2 of a control) as it is now.
  // A record that cannot be read has none: its fault is the start-up checks' to report.
  size_t word = strcmp(entry, "PluginRegisterClass") == 0 ? 3 : strcmp(entry, "PluginRegisterControl") == 0 ? 2 : 0;
  if (word != 0 && readableNow(at(record), (word + 1) * sizeof(Word)))
    host().registeredInstanceSizes.push_back(at<Word>(record)[word]);
}

Word registerBackgroundTask(Word proc, Word value, Word data) {
  host().called("PluginRegisterBackgroundTask", {proc, value, data});
  return host().returned("PluginRegisterBackgroundTask", host().newBackgroundTask());
}

void unregisterBackgroundTask(Word task) { host().called("PluginUnregisterBackgroundTask", {task}); }

EntryTable startupEntries{
    {"RegisterPluginVersion", (void*)&registerPluginVersion},
    {"REALGetRBVersion", (void*)&getRBVersion},
    {"PluginRegisterClass", (void*)&registerRecord<"PluginRegisterClass">},
    {"PluginRegisterClassExtension", (void*)&registerRecord<"PluginRegisterClassExtension">},
    {"PluginRegisterMethod", (void*)&registerRecord<"PluginRegisterMethod">},
    {"PluginRegisterModule", (void*)&registerRecord<"PluginRegisterModule">},
    {"PluginRegisterControl", (void*)&registerRecord<"PluginRegisterControl">},
    {"PluginRegisterBackgroundTask", (void*)&registerBackgroundTask},
    {"PluginUnregisterBackgroundTask", (void*)&unregisterBackgroundTask},
};

}  // namespace
}  // namespace sim
