// An example plug-in: the class Thermometer and the global method CelsiusOf. It shows what most
// plug-ins need: methods taking and returning strings, integers and doubles; a method in the
// class's second method table; a global method; console flags answered for the host's version;
// an exception raised for the host program; and a line in the debug log.
#include <rb_plugin.h>

namespace {

// Text built for a result: short, so it lives on the stack (a plug-in links no C++ runtime, so
// no std::string); whatever goes past the room is cut off.
struct Text {
  char bytes[256];
  unsigned long length = 0;

  void add(const char* data, long count) {
    for (long i = 0; i < count && length < sizeof bytes; ++i) bytes[length++] = data[i];
  }
  void add(const char* text) {
    while (*text && length < sizeof bytes) bytes[length++] = *text++;
  }
  // A host string's text, in UTF-8. The string is borrowed; the converted copy that
  // REALConvertStringFast hands out is this function's, so it goes back before the end.
  void add(REALstringStruct* string) {
    REALstringStruct* utf8 = REALConvertStringFast(string, kEncodingUTF8);
    if (utf8 == nullptr) return;  // nil, or a text the host cannot bring into UTF-8
    add(reinterpret_cast<const char*>(rb::textOf(utf8)), rb::fieldsOf(utf8).length);
    REALUnlockString(utf8);
  }
  // A new host string, locked once: returned from a method, that reference is the host's.
  REALstringStruct* toHost() const { return REALBuildUnicodeString(bytes, length, kEncodingUTF8); }
};

// Label(place as string) as string
REALstringStruct* Label(REALobjectStruct* /*self*/, REALstringStruct* place) {
  Text label;
  label.add("Thermometer at ");
  label.add(place);
  return label.toHost();
}

// Fahrenheit(celsius as double) as double
double Fahrenheit(REALobjectStruct* /*self*/, double celsius) { return celsius * 9 / 5 + 32; }

// Repeat(text as string, times as integer) as string: a negative count is the host program's
// error, raised as an OutOfBoundsException; the method then returns nil.
REALstringStruct* Repeat(REALobjectStruct* /*self*/, REALstringStruct* text, long times) {
  if (times < 0) {
    RaiseOutOfBoundsException("Repeat: times must not be negative");
    return nullptr;
  }
  Text repeated, once;
  once.add(text);
  // An empty text repeats to nothing at once: counting to a large `times` would only spend time.
  for (long i = 0; i < times && once.length > 0 && repeated.length < sizeof repeated.bytes; ++i)
    repeated.add(once.bytes, once.length);
  return repeated.toHost();
}

// Log(text as string): one line on standard error, as the host shows its plug-ins' diagnostics.
void Log(REALobjectStruct* /*self*/, REALstringStruct* text) { DebugLog(text); }

// Scale() as string, in the second method table.
REALstringStruct* Scale(REALobjectStruct* /*self*/) {
  Text scale;
  scale.add("Celsius");
  return scale.toHost();
}

// CelsiusOf(fahrenheit as double) as double: a global method, called without an object.
double CelsiusOf(double fahrenheit) { return (fahrenheit - 32) * 5 / 9; }

// Every method also works in the host's console programs: the request bits ask for that, and
// FixConsoleFlags answers them on hosts new enough to know them. Each record's declaration is
// written from its function's types: "Repeat(text as string, times as integer) as string".
auto& thermometerMethods = rb::methodTable<
    rb::method<&Label, "Label", "place">(kConsoleRequestA),
    rb::method<&Fahrenheit, "Fahrenheit", "celsius">(kConsoleRequestA),
    rb::method<&Repeat, "Repeat", "text", "times">(kConsoleRequestA),
    rb::method<&Log, "Log", "text">(kConsoleRequestA)>;
auto& thermometerSecondMethods = rb::methodTable<rb::method<&Scale, "Scale">(kConsoleRequestA)>;

REALclassDefinition thermometerClass = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Thermometer",
    .instanceDataSize = 12,  // MyREALRegisterClass rounds it up to 16
    .methodEntries = thermometerMethods,
    .methodCount = sizeof thermometerMethods / sizeof thermometerMethods[0],
    .classFlags = kConsoleRequestA,
    .secondMethodEntries = thermometerSecondMethods,
    .secondMethodCount = sizeof thermometerSecondMethods / sizeof thermometerSecondMethods[0],
};

REALmethodDefinition& celsiusOf =
    rb::methodRecord<rb::globalMethod<&CelsiusOf, "CelsiusOf", "fahrenheit">(kConsoleRequestA)>;

}  // namespace

void PluginEntry() {
  FixConsoleFlags(&thermometerClass);  // the class's flags and every method of its tables
  MyREALRegisterClass(&thermometerClass);
  FixConsoleFlags(&celsiusOf);
  REALRegisterMethod(&celsiusOf);
}
