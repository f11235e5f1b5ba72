// Instruction costs, for counting under callgrind (see scripts/bench): one run per case and per
// iteration count; the difference of two counts over the difference of iterations is one call.
//   call_cost CASE ITERATIONS
// Each case's loop is the function named measured_CASE, the only code callgrind collects.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/wrappers.h"

namespace {

// Trivial host entries: the cheapest a host could be.
void trivialVoid(void*) {}
uint32_t trivialGetter(void*, const char*, long*) { return 1; }
uint32_t trivialSetter(void*, const char*, uint32_t) { return 1; }
double trivialGetDouble(REALarrayStruct*, long) { return 1.0; }
void* trivialProvider(REALarrayStruct*) { return reinterpret_cast<void*>(&trivialGetDouble); }

bool withGetProvider = true;

void* resolve(const char* name) {
  struct Row { const char* name; void* entry; };
  static const Row rows[] = {
      {"REALLockObject", (void*)&trivialVoid},           {"REALGetPropValueInt", (void*)&trivialGetter},
      {"REALSetPropValueBoolean", (void*)&trivialSetter},
  };
  if (strcmp(name, "RuntimeArrayDirectGetGetProc") == 0) return withGetProvider ? (void*)&trivialProvider : nullptr;
  for (auto& row : rows)
    if (strcmp(row.name, name) == 0) return row.entry;
  return nullptr;
}

// The plain function pointers the direct calls go through, kept opaque to the optimiser.
void (*volatile directVoid)(void*) = &trivialVoid;
uint32_t (*volatile directGetter)(void*, const char*, long*) = &trivialGetter;
uint32_t (*volatile directSetter)(void*, const char*, uint32_t) = &trivialSetter;

volatile uint32_t sink;
volatile double sinkDouble;
int object;
double elements[4] = {0.5, 1.5, 2.5, 3.5};
struct { void* words[2]; double* vector; } array = {{}, elements};  // a host array's layout
auto* const kArray = reinterpret_cast<REALarrayStruct*>(&array);
auto* const kObject = reinterpret_cast<REALobjectStruct*>(&object);

}  // namespace

#define MEASURED(name) extern "C" [[gnu::noinline]] void measured_##name(long n)
MEASURED(direct_void) { for (long i = 0; i < n; ++i) directVoid(kObject); }
MEASURED(wrapper_void) { for (long i = 0; i < n; ++i) REALLockObject(kObject); }
MEASURED(direct_getter) { long v; for (long i = 0; i < n; ++i) sink = directGetter(kObject, "P", &v); }
MEASURED(wrapper_getter) { long v; for (long i = 0; i < n; ++i) sink = REALGetPropValue(kObject, "P", &v); }
MEASURED(direct_setter) { for (long i = 0; i < n; ++i) sink = directSetter(kObject, "P", 1); }
MEASURED(wrapper_setter) { for (long i = 0; i < n; ++i) sink = REALSetPropValue(kObject, "P", (unsigned char)1); }
MEASURED(raw_read) { for (long i = 0; i < n; ++i) sinkDouble = reinterpret_cast<double* volatile&>(array.vector)[2]; }
MEASURED(fallback_read) { double v; for (long i = 0; i < n; ++i) { REALGetArrayValue(kArray, 2, &v); sinkDouble = v; } }
MEASURED(provider_read) { double v; for (long i = 0; i < n; ++i) { REALGetArrayValue(kArray, 2, &v); sinkDouble = v; } }
int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: call_cost CASE ITERATIONS\n");
    return 2;
  }
  const char* which = argv[1];
  long n = atol(argv[2]);
  withGetProvider = strcmp(which, "fallback_read") != 0;
  REALPluginMain(&resolve);
  // Every wrapper resolves outside the measured loops.
  long v;
  double d;
  REALLockObject(kObject);
  REALGetPropValue(kObject, "P", &v);
  REALSetPropValue(kObject, "P", (unsigned char)1);
  REALGetArrayValue(kArray, 2, &d);
  struct Case { const char* name; void (*run)(long); };
  const Case cases[] = {{"direct_void", measured_direct_void},     {"wrapper_void", measured_wrapper_void},
                        {"direct_getter", measured_direct_getter}, {"wrapper_getter", measured_wrapper_getter},
                        {"direct_setter", measured_direct_setter}, {"wrapper_setter", measured_wrapper_setter},
                        {"raw_read", measured_raw_read},           {"fallback_read", measured_fallback_read},
                        {"provider_read", measured_provider_read}};
  for (auto& c : cases)
    if (strcmp(c.name, which) == 0) {
      c.run(n);
      return 0;
    }
  fprintf(stderr, "unknown case %s\n", which);
  return 2;
}
