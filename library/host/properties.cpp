#include "host/define_wrappers.h"
#include <rbplugin/properties.inc>
