// The cost of loading and starting the plug-in (dlopen, REALPluginMain, dlclose) against loading
// an empty shared object, for counting under callgrind (see scripts/bench).
//   startup plugin|empty ITERATIONS
// This program does not link the plug-in, so every dlopen loads it afresh.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stdint.h>

namespace {

void registerVersion(uint32_t) {}
double hostVersion() { return 2012.0; }
void registerExtension(void*) {}

void* resolve(const char* name) {
  if (strcmp(name, "RegisterPluginVersion") == 0) return (void*)&registerVersion;
  if (strcmp(name, "REALGetRBVersion") == 0) return (void*)&hostVersion;
  if (strcmp(name, "PluginRegisterClassExtension") == 0) return (void*)&registerExtension;
  return nullptr;
}

}  // namespace

extern "C" [[gnu::noinline]] void measured_plugin(long n) {
  for (long i = 0; i < n; ++i) {
    void* library = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    reinterpret_cast<void (*)(void* (*)(const char*))>(dlsym(library, "REALPluginMain"))(&resolve);
    dlclose(library);
  }
}

extern "C" [[gnu::noinline]] void measured_empty(long n) {
  for (long i = 0; i < n; ++i) dlclose(dlopen(EMPTY_PATH, RTLD_NOW | RTLD_LOCAL));
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: startup plugin|empty ITERATIONS\n");
    return 2;
  }
  long n = atol(argv[2]);
  if (strcmp(argv[1], "plugin") == 0) measured_plugin(n);
  else if (strcmp(argv[1], "empty") == 0) measured_empty(n);
  else return 2;
  return 0;
}
