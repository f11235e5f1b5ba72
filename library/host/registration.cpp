#include "host/define_wrappers.h"
#include <rbplugin/registration.inc>
