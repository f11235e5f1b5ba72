#include "host_binding/define_wrappers.h"
#include <rbplugin/registration.inc>
