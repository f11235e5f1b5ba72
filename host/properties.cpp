#include "host/define_wrappers.h"
#include "host/properties.inc"
