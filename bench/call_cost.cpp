// Instruction costs, for counting under callgrind (see bench/callgrind_costs.sh): one run per case
// and per count; the difference of two counts over the difference of the counts is one call.
//   call_cost CASE COUNT
// Each case's loop is the function named measured_CASE, the only code callgrind collects. Array
// cases named provider_... run on a host with the providers, every other one on a host without
// them (so that the get and set overloads take their fallbacks).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rbplugin/console_flags.h>
#include <rbplugin/wrappers.h>

namespace {

// Trivial host entries: the cheapest a host could be.
void trivialVoid(void*) {}
uint32_t trivialGetter(void*, const char*, long*) { return 1; }
uint32_t trivialSetter(void*, const char*, uint32_t) { return 1; }
double trivialGetDouble(REALarrayStruct*, long) { return 1.0; }
void trivialSetDouble(REALarrayStruct*, double, long) {}
void* trivialGetProvider(REALarrayStruct*) { return reinterpret_cast<void*>(&trivialGetDouble); }
void* trivialSetProvider(REALarrayStruct*) { return reinterpret_cast<void*>(&trivialSetDouble); }
double hostVersion() { return 2012.021; }

bool withProviders = true;

void* resolve(const char* name) {
  struct Row { const char* name; void* entry; };
  static const Row rows[] = {
      {"REALLockObject", (void*)&trivialVoid},           {"REALGetPropValueInt", (void*)&trivialGetter},
      {"REALSetPropValueBoolean", (void*)&trivialSetter}, {"REALGetRBVersion", (void*)&hostVersion},
  };
  if (strcmp(name, "RuntimeArrayDirectGetGetProc") == 0) return withProviders ? (void*)&trivialGetProvider : nullptr;
  if (strcmp(name, "RuntimeArrayDirectGetSetProc") == 0) return withProviders ? (void*)&trivialSetProvider : nullptr;
  for (auto& row : rows)
    if (strcmp(row.name, name) == 0) return row.entry;
  return nullptr;
}

// The plain function pointers the direct calls go through, kept opaque to the optimiser.
void (*volatile directVoid)(void*) = &trivialVoid;
uint32_t (*volatile directGetter)(void*, const char*, long*) = &trivialGetter;
uint32_t (*volatile directSetter)(void*, const char*, uint32_t) = &trivialSetter;

volatile uint32_t sink;
int object;
auto* const kObject = reinterpret_cast<REALobjectStruct*>(&object);

// A host array of each element type (its layout: two words, then the element vector), with
// element 2 read and written; handle elements are nil, so the fallbacks lock nothing.
template <typename T>
struct Array {
  T elements[4]{};
  void* words[2]{};
  T* volatile vector = elements;
  REALarrayStruct* handle() { return reinterpret_cast<REALarrayStruct*>(&words); }
};
template <typename T> Array<T> arrayOf;
template <typename T> T volatile sinkOf;
template <typename T> T volatile valueOf{};

// One table entry per method, all with both request bits, for FixConsoleFlags.
REALmethodDefinition methods[1 << 14];
REALclassDefinition classDefinition;

}  // namespace

#define MEASURED(name) extern "C" [[gnu::noinline]] void measured_##name(long n)
MEASURED(direct_void) { for (long i = 0; i < n; ++i) directVoid(kObject); }
MEASURED(wrapper_void) { for (long i = 0; i < n; ++i) REALLockObject(kObject); }
MEASURED(direct_getter) { long v; for (long i = 0; i < n; ++i) sink = directGetter(kObject, "P", &v); }
MEASURED(wrapper_getter) { long v; for (long i = 0; i < n; ++i) sink = REALGetPropValue(kObject, "P", &v); }
MEASURED(direct_setter) { for (long i = 0; i < n; ++i) sink = directSetter(kObject, "P", 1); }
MEASURED(wrapper_setter) { for (long i = 0; i < n; ++i) sink = REALSetPropValue(kObject, "P", (unsigned char)1); }

// Each array overload, and the same access made in place by the caller (the baseline).
#define ARRAY_GET_CASE(name, T)                                                                    \
  MEASURED(get_##name) {                                                                           \
    T v;                                                                                           \
    for (long i = 0; i < n; ++i) { REALGetArrayValue(arrayOf<T>.handle(), 2, &v); sinkOf<T> = v; } \
  }                                                                                                \
  MEASURED(raw_get_##name) { for (long i = 0; i < n; ++i) sinkOf<T> = arrayOf<T>.vector[2]; }
#define ARRAY_SET_CASE(name, T)                                                                       \
  MEASURED(set_##name) { for (long i = 0; i < n; ++i) REALSetArrayValue(arrayOf<T>.handle(), 2, valueOf<T>); } \
  MEASURED(raw_set_##name) { for (long i = 0; i < n; ++i) arrayOf<T>.vector[2] = valueOf<T>; }
#define GET_OVERLOADS(X)                                                                      \
  X(int64, long long) X(uint64, unsigned long long) X(int32, long) X(uint32, unsigned long) \
  X(boolean, unsigned char) X(single, float) X(double, double) X(string, REALstringStruct*) \
  X(object, REALobjectStruct*)
#define SET_OVERLOADS(X)                                                                    \
  X(int64, long long) X(uint64, unsigned long long) X(int32, long) X(uint32, unsigned long) \
  X(double, double) X(string, REALstringStruct*) X(object, REALobjectStruct*)
GET_OVERLOADS(ARRAY_GET_CASE)
SET_OVERLOADS(ARRAY_SET_CASE)
MEASURED(provider_get_double) { measured_get_double(n); }
MEASURED(provider_set_double) { measured_set_double(n); }

// FixConsoleFlags on a class whose method table has n entries.
MEASURED(console_flags) {
  classDefinition.methodEntries = methods;
  classDefinition.methodCount = n;
  FixConsoleFlags(&classDefinition);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: call_cost CASE COUNT\n");
    return 2;
  }
  const char* which = argv[1];
  long n = atol(argv[2]);
  withProviders = strncmp(which, "provider_", 9) == 0 || strncmp(which, "get_", 4) != 0 && strncmp(which, "set_", 4) != 0;
  REALPluginMain(&resolve);
  for (auto& method : methods) method.flags = kConsoleRequestA | kConsoleRequestB;

  struct Case { const char* name; void (*run)(long); };
  const Case cases[] = {
      {"direct_void", measured_direct_void},       {"wrapper_void", measured_wrapper_void},
      {"direct_getter", measured_direct_getter},   {"wrapper_getter", measured_wrapper_getter},
      {"direct_setter", measured_direct_setter},   {"wrapper_setter", measured_wrapper_setter},
#define GET_ROW(name, T) {"get_" #name, measured_get_##name}, {"raw_get_" #name, measured_raw_get_##name},
#define SET_ROW(name, T) {"set_" #name, measured_set_##name}, {"raw_set_" #name, measured_raw_set_##name},
      GET_OVERLOADS(GET_ROW) SET_OVERLOADS(SET_ROW)
      {"provider_get_double", measured_provider_get_double}, {"provider_set_double", measured_provider_set_double},
      {"console_flags", measured_console_flags},
  };
  if (strcmp(which, "console_flags") == 0 && n > long(sizeof methods / sizeof methods[0])) return 2;
  for (auto& c : cases)
    if (strcmp(c.name, which) == 0) {
      c.run(1);  // every wrapper resolves (or takes its fallback) outside the counted difference
      c.run(n);
      return 0;
    }
  fprintf(stderr, "unknown case %s\n", which);
  return 2;
}
