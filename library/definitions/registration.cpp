#include <rbplugin/registration.h>

#include <rbplugin/wrappers.h>

// A size above the last multiple of 16 would wrap to 0 and the host would give instances no
// data at all: it is left as it is, for the host to refuse.
static void roundUpTo16(uint32_t& size) {
  if ((size & 15u) && size < 0xFFFFFFF0u) size = (size | 15u) + 1u;
}

void MyREALRegisterClass(REALclassDefinition* definition) {
  roundUpTo16(definition->instanceDataSize);
  REALRegisterClass(definition);
}

void MyREALRegisterControl(REALcontrol* definition) {
  roundUpTo16(definition->instanceDataSize);
  REALRegisterControl(definition);
}
