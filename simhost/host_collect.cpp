// The host's own garbage after a call: what it made for the call and no one holds any more.
#include <stdlib.h>

#include "simhost/simhost.h"

namespace sim {

// Frees what was made from firstId on and is held by nothing. It first gathers each address held
// by the kept set, class references, owned children, elements or property values, then sweeps
// objects_ once. What a freed object held still counts as held in this pass.
void Host::freeUnheldSince(long firstId, const std::set<const void*>& kept) {
  std::set<const void*> held = kept;
  for (auto& [memory, reference] : classReferences_) held.insert(reference);
  for (auto& [key, child] : ownedChildren_) held.insert(child);
  for (auto& [memory, handle] : referencesHeldByElements()) held.insert(memory);
  for (auto& [memory, o] : objects_)
    for (auto& [name, value] : o.properties) {
      if (auto* s = std::get_if<REALstringStruct*>(&value)) held.insert(*s);
      if (auto* h = std::get_if<REALobjectStruct*>(&value)) held.insert(*h);
    }
  for (auto it = objects_.begin(); it != objects_.end();) {
    const void* memory = it->first;
    const Object& o = it->second;
    // Arrays are left alone here whatever their locks.
    bool unheld = o.id >= firstId && o.locks == 0 && o.kind != "Array" && !held.count(memory) &&
                  !overReleased_.count(memory) && !guardedStrings_.count(memory);
    if (!unheld) {
      ++it;
      continue;
    }
    void* block = const_cast<void*>(memory);
    // A string's text is a separate block, freed first because its address lies in the string's
    // own block.
    if (o.kind == "String") free(static_cast<HostString*>(block)->buffer);
    free(block);
    it = objects_.erase(it);
  }
}

}  // namespace sim
