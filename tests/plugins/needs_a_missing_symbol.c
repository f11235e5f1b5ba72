// A plug-in that the loader cannot load: it calls a function no library has, which binding at
// load time (RTLD_NOW) refuses.
extern void missing_function(void);

__attribute__((visibility("default"))) void REALPluginMain(void* (*resolver)(const char*)) {
  void (*report)(int) = (void (*)(int))resolver("RegisterPluginVersion");
  if (report) report(9);
  missing_function();
}
