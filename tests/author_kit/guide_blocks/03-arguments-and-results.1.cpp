#include "plugin_functions.h"
// guide block
