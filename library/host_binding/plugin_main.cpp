// The one entry point the host calls, and the start-up it runs.
#include "host_binding/binding.h"
#include <rbplugin/wrappers.h>

REALResolver gResolver = nullptr;
double rbversion_rbversion = 0.0;

void* HCallResolver(const char* name) { return gResolver(name); }

extern "C" void REALPluginMain(REALResolver resolver) {
  gResolver = resolver;

  // The two start-up entries are asked for once per start-up and kept in no cell.
  using RegisterPluginVersion = void (*)(uint32_t interfaceVersion);
  if (auto registerVersion = reinterpret_cast<RegisterPluginVersion>(resolver("RegisterPluginVersion")))
    registerVersion(kPluginInterfaceVersion);

  using GetRBVersion = double (*)();
  if (auto getVersion = reinterpret_cast<GetRBVersion>(resolver("REALGetRBVersion")))
    rbversion_rbversion = getVersion();

  PluginEntry();
}
