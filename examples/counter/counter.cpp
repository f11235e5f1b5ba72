// An example plug-in: a class "Counter" with two methods, registered with its console requests
// answered for the host's version and its instance size rounded for the host.
#include <rb_plugin.h>

namespace {

// Log(text as string): the text as a line of diagnostics.
void Log(REALobjectStruct* /*self*/, REALstringStruct* text) { DebugLog(text); }

// Fail(message as string): raises a RuntimeException carrying the message.
void Fail(REALobjectStruct* /*self*/, REALstringStruct* message) {
  REALstringStruct* ascii = REALConvertStringFast(message, kEncodingASCII);
  RaiseRuntimeException(ascii ? reinterpret_cast<const char*>(rb::textOf(ascii)) : nullptr);
  if (ascii) REALUnlockString(ascii);
}

REALmethodDefinition counterMethods[] = {
    {reinterpret_cast<REALproc>(&Log), 0, "Log(text as string)", kConsoleRequestA},
    {reinterpret_cast<REALproc>(&Fail), 0, "Fail(message as string)", 0},
};

REALclassDefinition counterClass = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Counter",
    .instanceDataSize = 20,  // a count and a step, and room to grow
    .methodEntries = counterMethods,
    .methodCount = 2,
    .classFlags = kConsoleRequestA | kConsoleRequestB,
};

}  // namespace

void PluginEntry() {
  FixConsoleFlags(&counterClass);
  MyREALRegisterClass(&counterClass);
}
