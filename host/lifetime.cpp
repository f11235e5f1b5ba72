#include "host/define_wrappers.h"
#include "host/lifetime.inc"
