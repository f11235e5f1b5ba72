#include "host_binding/define_wrappers.h"
#include <rbplugin/runtime.inc>

// A null class reference still resolves and caches the entry, but calls nothing.
REALobjectStruct* REALnewInstance(REALclassRefStruct* classRef) {
  static rb::ByHandCell cell;
  using CreateInstance = REALobjectStruct* (*)(REALclassRefStruct*);
  CreateInstance entry = rb::bound<CreateInstance>(cell, rb::entryName::REALnewInstance);
  if (entry == nullptr || classRef == nullptr) return nullptr;
  return entry(classRef);
}

// The host's global-method loader takes a pointer-sized 0 before the name.
void* REALLoadFrameworkMethod(const char* name) {
  static rb::ByHandCell cell;
  return rb::callEntry<void*>(cell, rb::entryName::REALLoadFrameworkMethod, nullptr, static_cast<void*>(nullptr), name);
}
