/* A plug-in with an entry point of its own, not the binding layer's: it reports REPORTED_VERSION
   as its interface version, or nothing when that is not defined, and registers nothing.
   With HIDDEN_VERSION the entry point is defined only as REALPluginMain@V1, of the version its
   version script gives it but not the default one (@@V1), which a lookup by the plain name
   passes over. */
typedef void* (*Resolver)(const char* name);

#ifdef HIDDEN_VERSION
#define ENTRY_POINT versionedEntry
__asm__(".symver versionedEntry, REALPluginMain@V1");
#else
#define ENTRY_POINT REALPluginMain
#endif

__attribute__((visibility("default"))) void ENTRY_POINT(Resolver resolver) {
#ifdef REPORTED_VERSION
  void (*report)(int) = (void (*)(int))resolver("RegisterPluginVersion");
  if (report) report(REPORTED_VERSION);
#else
  (void)resolver;
#endif
}
