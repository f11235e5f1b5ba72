// A plug-in whose entry point was declared without extern "C": it is exported only under its C++
// name, which the host never looks for.
typedef void* (*Resolver)(const char* name);

__attribute__((visibility("default"))) void REALPluginMain(Resolver) {}
