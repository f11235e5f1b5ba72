// The host's own garbage after a call: what it made for the call and no one holds any more.
#include <stdlib.h>
#include <string.h>

#include <rbplugin/testkit/host.h>

namespace sim {

void Host::freeUnheldSince(long firstId, const std::set<const void*>& kept) {
  // An array lent to the call goes first, unless the plug-in kept it: what its elements held is
  // then held no more.
  std::vector<const void*> lentArrays;
  for (auto& [memory, o] : objects_)
    if (o.lent && o.id >= firstId && o.locks == 0 && !kept.count(memory)) lentArrays.push_back(memory);
  for (const void* memory : lentArrays) {
    Object& o = objects_[memory];
    if (o.elementType == ElementType::kString || o.elementType == ElementType::kObject)
      for (size_t i = 0; i + 4 <= o.bytes.size(); i += 4) {
        void* handle;
        memcpy(&handle, o.bytes.data() + i, 4);
        if (Object* element = handle ? find(handle) : nullptr) --element->locks;
      }
    objects_.erase(memory);
    free(const_cast<void*>(memory));
  }
  std::set<const void*> held = kept;
  for (auto& [memory, reference] : classReferences_) held.insert(reference);
  for (auto& [key, child] : ownedChildren_) held.insert(child);
  for (auto& [memory, count] : referencesHeldByElements()) held.insert(memory);
  std::set<const void*> unheld;
  for (auto& [memory, o] : objects_)
    if (o.id >= firstId && o.locks == 0 && o.kind != "Array" && !held.count(memory) && !overReleased_.count(memory) &&
        !guardedStrings_.count(memory))
      unheld.insert(memory);
  // A property of an object that stays holds its value; of one that goes (an exception's
  // message), it holds nothing.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto& [memory, o] : objects_) {
      if (unheld.count(memory)) continue;
      for (auto& [name, value] : o.properties) {
        const void* handle = nullptr;
        if (auto* s = std::get_if<REALstringStruct*>(&value)) handle = *s;
        if (auto* h = std::get_if<REALobjectStruct*>(&value)) handle = *h;
        changed = unheld.erase(handle) != 0 || changed;
      }
    }
  }
  for (const void* memory : unheld) {
    void* block = const_cast<void*>(memory);
    bool string = objects_[memory].kind == "String";
    objects_.erase(memory);  // before the free: the key is compared, and a freed pointer must not be
    if (string) free(static_cast<HostString*>(block)->buffer);
    free(block);
  }
}

}  // namespace sim
