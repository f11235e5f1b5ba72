// Runtime entries: variants, classes and instances, exceptions, host methods, run mode, services.
#include "testkit/simulated_host/entry_support.h"

namespace sim {
namespace {

// A variant is a new object, handed out locked; it keeps the value's raw bits as it arrived.
template <Name entry, typename Raw, Arg::Kind kind>
Word toVariant(Raw value) {
  // The uint64_t cast widens the bits without changing them, and kind alone decides how the log
  // prints them. A single arrives as its 32-bit pattern in a Word, not as a converted number.
  Host& h = host();
  h.called(entry, {Arg(kind, uint64_t(value))});
  // A programmed entry makes no object, so nothing stays behind in the ledger; returned() puts the
  // programmed result in place of the 0.
  if (h.programmed(entry.text)) return h.returned(entry, 0);
  return h.returned(entry, wordOf(h.handOut(h.newObject("Variant"))));
}

Word classRef(Word name) {
  Host& h = host();
  h.called("pluginObjectType", {text(name)});
  // A null name is caught before at() reads it for the lookup in missingClasses.
  if (name == 0 || h.missingClasses.count(at<const char>(name))) return h.returned("pluginObjectType", 0);
  // The reference goes out without handOut(), unlike an instance, and asking again for the same
  // name gives the same handle.
  return h.returned("pluginObjectType", wordOf(h.classReference(at<const char>(name))));
}

Word createInstance(Word ref) {
  Host& h = host();
  h.called("CreateInstance", {handle(ref)});
  if (h.programmed("CreateInstance")) return h.returned("CreateInstance", 0);
  // find() is used rather than object(), so an unknown handle gives 0 without a fault.
  Object* o = h.find(at(ref));
  if (o == nullptr || o->kind.rfind("ClassRef ", 0) != 0) return h.returned("CreateInstance", 0);
  // The prefix "ClassRef " is nine characters long, so "ClassRef Foo" gives an instance of kind
  // "Foo".
  return h.returned("CreateInstance", wordOf(h.handOut(h.newObject(o->kind.substr(9)))));
}

Word newInstance(Word className) {
  Host& h = host();
  h.called("PluginNewInstance", {text(className)});
  if (h.programmed("PluginNewInstance")) return h.returned("PluginNewInstance", 0);
  // Both a null name and a class listed as missing answer 0, and no object is made.
  if (className == 0 || h.missingClasses.count(at<const char>(className))) return h.returned("PluginNewInstance", 0);
  return h.returned("PluginNewInstance", wordOf(h.handOut(h.newObject(at<const char>(className)))));
}

// The raise comes back to its caller; the exception is recorded.
void raiseException(Word exception) {
  host().called("RuntimeRaiseException", {handle(exception)});
  // Control returns to the plug-in after this, and raise() takes over one of the plug-in's
  // references to the exception.
  host().raise(at<REALobjectStruct>(exception));
}

// Its address is the default answer for every method name, so a plug-in that calls what it loaded
// gets 42.
int someHostMethod() { return 42; }

Word loadGlobalMethod(Word zero, Word name) {
  host().called("REALLoadGlobalMethod", {zero, text(name)});
  // The name is only recorded, not looked up, so an unknown name loads as well as a known one
  // unless a result is programmed.
  return host().returned("REALLoadGlobalMethod", wordOf((void*)&someHostMethod));
}

Word loadObjectMethod(Word object, Word name) {
  host().called("REALLoadObjectMethod", {handle(object), text(name)});
  return host().returned("REALLoadObjectMethod", wordOf((void*)&someHostMethod));
}

Word inRuntime() {
  host().called("REALinRuntime", {});
  return host().returned("REALinRuntime", 1);
}

Word inDebugMode() {
  host().called("REALInDebugMode", {});
  return host().returned("REALInDebugMode", 0);
}

void yieldToRB() { host().called("REALYieldToRB", {}); }

// The parameter hides the text() helper here; handle() is the one wanted, since the message is a
// host string and not a C string.
void messageBox(Word text) { host().called("RuntimeMsgBox", {handle(text)}); }

Word pathFromFolderItem(Word item) {
  // The array is static because the plug-in reads it through the returned address after this call
  // has ended.
  static const char path[] = "/home/user/file.txt";
  // The item is recorded as a plain word, so the log shows its number and not its kind and id.
  host().called("REALpathFromFolderItem", {item});
  return host().returned("REALpathFromFolderItem", wordOf(path));
}

// Constructing the table adds its rows to the map that the resolver reads. The addresses lose
// their type here, so each function's parameter widths must match what the plug-in passes: a
// 64-bit value needs uint64_t, the others one Word.
EntryTable runtimeEntries{
    {"StringToVariant", (void*)&toVariant<"StringToVariant", Word, Arg::kHandle>},
    {"Int32ToVariant", (void*)&toVariant<"Int32ToVariant", Word, Arg::kWord>},
    {"UInt32ToVariant", (void*)&toVariant<"UInt32ToVariant", Word, Arg::kWord>},
    {"Int64ToVariant", (void*)&toVariant<"Int64ToVariant", uint64_t, Arg::kInt64>},
    {"UInt64ToVariant", (void*)&toVariant<"UInt64ToVariant", uint64_t, Arg::kInt64>},
    {"SingleToVariant", (void*)&toVariant<"SingleToVariant", Word, Arg::kSingle>},
    {"DoubleToVariant", (void*)&toVariant<"DoubleToVariant", uint64_t, Arg::kDouble>},
    {"BooleanToVariant", (void*)&toVariant<"BooleanToVariant", Word, Arg::kWord>},
    {"ColorToVariant", (void*)&toVariant<"ColorToVariant", Word, Arg::kWord>},
    {"pluginObjectType", (void*)&classRef},
    {"CreateInstance", (void*)&createInstance},
    {"PluginNewInstance", (void*)&newInstance},
    {"RuntimeRaiseException", (void*)&raiseException},
    {"REALLoadGlobalMethod", (void*)&loadGlobalMethod},
    {"REALLoadObjectMethod", (void*)&loadObjectMethod},
    {"REALinRuntime", (void*)&inRuntime},
    {"REALInDebugMode", (void*)&inDebugMode},
    {"REALYieldToRB", (void*)&yieldToRB},
    {"RuntimeMsgBox", (void*)&messageBox},
    {"REALpathFromFolderItem", (void*)&pathFromFolderItem},
};

}  // namespace
}  // namespace sim
