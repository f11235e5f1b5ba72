/*
 * Defines each listed provider to return its accessor's address, ignoring the array.
 */
#include "host/array_fallbacks.h"

#define RB_DEFINE_FALLBACK(Provider, Accessor) \
  void* Provider(REALarrayStruct*) { return reinterpret_cast<void*>(rb::FallbackAccessor<&Provider>::accessor); }
RB_FALLBACK_PROVIDERS(RB_DEFINE_FALLBACK)
