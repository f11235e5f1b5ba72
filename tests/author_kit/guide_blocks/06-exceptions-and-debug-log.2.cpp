#include "plugin_functions.h"
void log() {
// guide block
}
