// Reference counting: locks and unlocks of strings and objects, kept in the ledger.
#include "testkit/simulated_host/entry_support.h"

namespace sim {
namespace {

template <Name entry, bool locking, bool isString>
void lifetime(Word handle) {
  host().checkAligned(&handle, entry);
  host().called(entry, {sim::handle(handle)});
  const char* how = isString ? "string" : "object";
  if (locking) host().lock(handle, how);
  else host().unlock(handle, how);
}

EntryTable lifetimeEntries{
    {"REALLockObject", (void*)&lifetime<"REALLockObject", true, false>},
    {"REALUnlockObject", (void*)&lifetime<"REALUnlockObject", false, false>},
    {"REALLockString", (void*)&lifetime<"REALLockString", true, true>},
    {"REALUnlockString", (void*)&lifetime<"REALUnlockString", false, true>},
};

}  // namespace
}  // namespace sim
