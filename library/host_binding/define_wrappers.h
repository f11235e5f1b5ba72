// Turns the table lines of a family (rbplugin/*.inc) into definitions on the binding mechanism.
// Included by each family's .cpp right before its table. RB_BY_HAND lines are defined there by
// hand; their entry names come from the table, as rb::entryName::Operation.
#include "host_binding/binding.h"
#include <rbplugin/wrappers.h>

#define RB_WRAPPER RB_DEFINE_WRAPPER
#define RB_LOW_BYTE RB_DEFINE_LOW_BYTE
#define RB_LOW_BYTE_WIDENED RB_DEFINE_LOW_BYTE_WIDENED
#define RB_WIDENED RB_DEFINE_WIDENED
#define RB_BY_HAND(Operation, Result, Params, EntryName) \
  namespace rb::entryName {                             \
  constexpr char Operation[] = EntryName;               \
  }
