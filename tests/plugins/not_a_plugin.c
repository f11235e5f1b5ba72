/* A shared object that is no plug-in: it has no REALPluginMain. */
int answer(void) { return 42; }
