// A small plug-in for the tests of arrays: the class Arrays, with a method on an array of each
// element type, each reading every element through the host's array entries, and one that
// returns a new array. Built clean, and with FAULT_INDEX_PAST_END: Mean reads one element past
// the end.
#include <stdint.h>

#include <rb_plugin.h>

namespace {

// The elements of `values` (and `past` more), each handed to `each`; nothing for a nil array.
template <class Element, class Each>
void forEach(rb::Array<Element>* values, Each each, long past = 0) {
  if (values == nullptr) return;
  long last = REALGetArrayUBound(values) + past;
  for (long i = 0; i <= last; ++i) {
    Element element{};
    REALGetArrayValue(rb::untyped(values), i, &element);
    each(element);
  }
}

// Total(values() as int64) as int64, wrapping as the host's integers do.
long long Total(REALobjectStruct*, rb::Array<long long>* values) {
  unsigned long long total = 0;
  forEach(values, [&](long long v) { total += (unsigned long long)v; });
  return (long long)total;
}

// Sum(values() as integer) as integer, wrapping.
long Sum(REALobjectStruct*, rb::Array<long>* values) {
  unsigned long sum = 0;
  forEach(values, [&](long v) { sum += (unsigned long)v; });
  return (long)sum;
}

// CountTrue(values() as boolean) as integer. A Boolean element is read as its byte.
long CountTrue(REALobjectStruct*, rb::Array<bool>* values) {
  long count = 0;
  if (values == nullptr) return 0;
  for (long i = 0; i <= REALGetArrayUBound(values); ++i) {
    unsigned char element = 0;
    REALGetArrayValue(rb::untyped(values), i, &element);
    count += element != 0;
  }
  return count;
}

// Largest(values() as single) as single: the largest element; 0 for none.
float Largest(REALobjectStruct*, rb::Array<float>* values) {
  float largest = 0;
  bool any = false;
  forEach(values, [&](float v) {
    if (!any || v > largest) largest = v;
    any = true;
  });
  return largest;
}

// Mean(values() as double) as double; 0 for none.
double Mean(REALobjectStruct*, rb::Array<double>* values) {
  double sum = 0;
  long count = 0;
#ifdef FAULT_INDEX_PAST_END
  long past = 1;
#else
  long past = 0;
#endif
  forEach(
      values,
      [&](double v) {
        sum += v;
        ++count;
      },
      past);
  return count ? sum / double(count) : 0;
}

// TotalLength(values() as string) as integer: the bytes of all the texts; a nil element has none.
// Each element comes locked, and goes back.
long TotalLength(REALobjectStruct*, rb::Array<REALstringStruct*>* values) {
  long length = 0;
  forEach(values, [&](REALstringStruct* text) {
    if (text == nullptr) return;
    length += rb::fieldsOf(text).length;
    REALUnlockString(text);
  });
  return length;
}

// NilCount(values() as Object) as integer.
long NilCount(REALobjectStruct*, rb::Array<REALobjectStruct*>* values) {
  long nils = 0;
  forEach(values, [&](REALobjectStruct* object) {
    if (object == nullptr) ++nils;
    else REALUnlockObject(object);
  });
  return nils;
}

// Halves(values() as double) as double(): a new array of each element halved; nil for nil.
rb::Array<double>* Halves(REALobjectStruct*, rb::Array<double>* values) {
  if (values == nullptr) return nullptr;
  long count = REALGetArrayUBound(values) + 1;
#ifdef FAULT_RESULT_OF_INTEGERS
  // An array of integers handed back where the declaration promises doubles.
  auto* halves = reinterpret_cast<rb::Array<double>*>(rb::newArray<long>(count));
#else
  rb::Array<double>* halves = rb::newArray<double>(count);
#endif
  for (long i = 0; i < count && halves; ++i) {
    double element = 0;
    REALGetArrayValue(rb::untyped(values), i, &element);
    REALSetArrayValue(rb::untyped(halves), i, element / 2);
  }
  return halves;
}

auto& arrayMethods = rb::methodTable<
    rb::method<&Total, "Total", "values">(), rb::method<&Sum, "Sum", "values">(),
    rb::method<&CountTrue, "CountTrue", "values">(), rb::method<&Largest, "Largest", "values">(),
    rb::method<&Mean, "Mean", "values">(), rb::method<&TotalLength, "TotalLength", "values">(),
    rb::method<&NilCount, "NilCount", "values">(), rb::method<&Halves, "Halves", "values">()>;

REALclassDefinition arraysClass = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Arrays",
    .methodEntries = arrayMethods,
    .methodCount = sizeof arrayMethods / sizeof arrayMethods[0],
};

}  // namespace

// Its class, registered on its own or with the other test classes' (every_value.cpp).
void registerArrays() { REALRegisterClass(&arraysClass); }

#ifndef WITH_THE_OTHER_TEST_CLASSES
void PluginEntry() { registerArrays(); }
#endif
