#include "plugin_functions.h"
REALstringStruct* repeat(long times) {
// guide block
  return nullptr;
}
