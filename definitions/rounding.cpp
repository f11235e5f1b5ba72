/*
 * Rounds the instance size up inside the caller's record, then registers that same record.
 */
#include "definitions/rounding.h"

#include "host/wrappers.h"

static void roundUpTo16(uint32_t& size) {
  // For 20, 20 | 15 is 31 and adding 1 gives 32; 0 and 32 stay as they are.
  if (size & 15u) size = (size | 15u) + 1u;
}

void MyREALRegisterClass(REALclassDefinition* definition) {
  roundUpTo16(definition->instanceDataSize);
  REALRegisterClass(definition);
}

void MyREALRegisterControl(REALcontrol* definition) {
  roundUpTo16(definition->instanceDataSize);
  REALRegisterControl(definition);
}
