// A fresh host state, so that many tests run one after another in one process.
#include <stdlib.h>

#include <rbplugin/testkit/host.h>

namespace sim {

void Host::reset() {
  for (auto& [memory, o] : objects_) {
    void* block = const_cast<void*>(memory);
    if (o.kind == "String" && !guardedStrings_.count(memory)) free(static_cast<HostString*>(block)->buffer);
    free(block);
  }
  *this = Host();
}

}  // namespace sim
