/* An empty shared object: what loading any library costs, for comparison with the plug-in's start-up. */
int empty_library_marker;
