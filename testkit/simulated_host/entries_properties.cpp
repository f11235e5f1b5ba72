// Property entries: typed reads and writes of an object's named properties.
#include <type_traits>

#include "testkit/simulated_host/entry_support.h"

namespace sim {
namespace {

template <typename T>
constexpr bool isHandle = std::is_pointer_v<T>;

// A property value as the record shows it.
template <typename T>
Arg shown(const T& value) {
  uint64_t bits = 0;
  memcpy(&bits, &value, sizeof value);
  if constexpr (isHandle<T>) return handle(Word(bits));
  else if constexpr (std::is_same_v<T, double>) return real(bits);
  else if constexpr (std::is_same_v<T, float>) return single(Word(bits));
  else if constexpr (sizeof(T) == 8) return int64(bits);
  else if constexpr (std::is_signed_v<T>) return int64(uint64_t(int64_t(value)));
  else return int64(bits);
}

// A getter writes the value only when the object has the property in the getter's type; a handle
// is handed out locked.
template <typename T, Name entry>
Word getProperty(Word object, Word name, Word out) {
  Host& h = host();
  h.checkAligned(&object, entry);
  h.called(entry, {handle(object), text(name), out});
  Word delivered = 0;
  Object* o = h.find(at(object));
  if (o != nullptr && name != 0) {
    o->propertiesRead[at<const char>(name)] = entry.text;
    auto it = o->properties.find(at<const char>(name));
    if (it != o->properties.end() && std::holds_alternative<T>(it->second)) {
      const T& value = std::get<T>(it->second);
      if constexpr (isHandle<T>)
        h.lock(wordOf(value), std::is_same_v<T, REALstringStruct*> ? "string" : "object");
      memcpy(at(out), &value, sizeof value);  // bytes, so that no NaN is quieted on the way
      delivered = 1;
    }
  }
  Word result = h.returned(entry, delivered);
  if (delivered) h.annotate(", delivered " + h.showArgument(shown(std::get<T>(o->properties.find(at<const char>(name))->second))));
  return result;
}

// A setter receives the value's raw bits (a whole word, or 8 bytes for 64-bit values and doubles),
// records them as they arrived and stores the value.
template <typename T, Name entry, typename Raw = std::conditional_t<sizeof(T) == 8, uint64_t, Word>>
Word setProperty(Word object, Word name, Raw raw) {
  Host& h = host();
  Arg value = std::is_same_v<T, double> ? real(raw)
              : sizeof(T) == 8          ? int64(raw)
              : isHandle<T>             ? handle(Word(raw))
                                        : Arg(Word(raw));
  h.checkAligned(&object, entry);
  h.called(entry, {handle(object), text(name), value});
  Word stored = 0;
  if (Object* o = h.find(at(object)); o != nullptr && name != 0) {
    Property& property = o->properties[at<const char>(name)];
    property.emplace<T>();
    memcpy(&std::get<T>(property), &raw, sizeof(T));  // little-endian: the raw value's low bytes
    stored = 1;
  }
  return h.returned(entry, stored);
}

EntryTable propertyEntries{
    {"REALGetPropValueInt", (void*)&getProperty<long, "REALGetPropValueInt">},
    {"REALGetPropValueUInt32", (void*)&getProperty<unsigned long, "REALGetPropValueUInt32">},
    {"REALGetPropValueInt64", (void*)&getProperty<long long, "REALGetPropValueInt64">},
    {"REALGetPropValueUInt64", (void*)&getProperty<unsigned long long, "REALGetPropValueUInt64">},
    {kBooleanGetter, (void*)&getProperty<unsigned char, kBooleanGetter>},
    {"REALGetPropValueSingle", (void*)&getProperty<float, "REALGetPropValueSingle">},
    {"REALGetPropValueDouble", (void*)&getProperty<double, "REALGetPropValueDouble">},
    {"REALGetPropValueString", (void*)&getProperty<REALstringStruct*, "REALGetPropValueString">},
    {"REALGetPropValueObject", (void*)&getProperty<REALobjectStruct*, "REALGetPropValueObject">},
    {"REALSetPropValueInt", (void*)&setProperty<long, "REALSetPropValueInt">},
    {"REALSetPropValueUInt32", (void*)&setProperty<unsigned long, "REALSetPropValueUInt32">},
    {"REALSetPropValueInt64", (void*)&setProperty<long long, "REALSetPropValueInt64">},
    {"REALSetPropValueUInt64", (void*)&setProperty<unsigned long long, "REALSetPropValueUInt64">},
    {"REALSetPropValueBoolean", (void*)&setProperty<unsigned char, "REALSetPropValueBoolean">},
    {"REALSetPropValueDouble", (void*)&setProperty<double, "REALSetPropValueDouble">},
    {"REALSetPropValueString", (void*)&setProperty<REALstringStruct*, "REALSetPropValueString">},
    {"REALSetPropValueObject", (void*)&setProperty<REALobjectStruct*, "REALSetPropValueObject">},
};

}  // namespace
}  // namespace sim
