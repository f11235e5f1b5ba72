/* A plug-in with an entry point of its own, not the binding layer's: it reports REPORTED_VERSION
   as its interface version, or nothing when that is not defined, and registers nothing. */
typedef void* (*Resolver)(const char* name);

__attribute__((visibility("default"))) void REALPluginMain(Resolver resolver) {
#ifdef REPORTED_VERSION
  void (*report)(int) = (void (*)(int))resolver("RegisterPluginVersion");
  if (report) report(REPORTED_VERSION);
#else
  (void)resolver;
#endif
}
