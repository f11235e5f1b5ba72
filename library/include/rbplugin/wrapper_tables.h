// Every wrapper table (rbplugin/*.inc), in the order of the declarations and the reference.
// Included wherever all the rows are wanted, right after the row macros are defined: no include
// guard, since each includer defines the macros its own way.
#include <rbplugin/registration.inc>
#include <rbplugin/lifetime.inc>
#include <rbplugin/properties.inc>
#include <rbplugin/runtime.inc>
#include <rbplugin/graphics.inc>
#include <rbplugin/arrays.inc>
