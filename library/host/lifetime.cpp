#include "host/define_wrappers.h"
#include <rbplugin/lifetime.inc>
