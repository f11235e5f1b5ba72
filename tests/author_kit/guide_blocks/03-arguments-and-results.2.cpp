#include "plugin_functions.h"
void use(REALstringStruct* text) {
// guide block
}
