#include "host/define_wrappers.h"
#include "host/registration.inc"
