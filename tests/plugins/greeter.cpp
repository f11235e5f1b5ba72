// A small plug-in for the tests of the test kit and the checker: a class "Greeter" whose methods
// take and return every type a declaration can name, a method in the second table, and global
// methods. Built clean, once per planted fault (FAULT_... below, one per build), each a mistake a
// plug-in author makes, with more methods in other forms (HOST_FORMS), and named iGreeter.
#include <string.h>
#include <sys/mman.h>

#include <rb_plugin.h>

#ifdef FAULT_NEEDS_CXX_RUNTIME
#include <new>
#endif

namespace {

int32_t greetings = 0;  // state kept between calls, in the plug-in's own data

// A store to an address nothing maps: the crash of a wild pointer (not null, which a sanitizer
// build would catch before the processor does).
[[maybe_unused]] void crash() {
  volatile uintptr_t nowhere = 16;
  *reinterpret_cast<volatile int*>(nowhere) = 1;
}

// Greet(name as string) as string: "Hello, " and the name, returned locked for the caller.
REALstringStruct* Greet(REALobjectStruct*, REALstringStruct* name) {
  static const char kHello[] = "Hello, ";
  int32_t length = name ? rb::fieldsOf(name).length : 0;
#ifdef FAULT_NEEDS_CXX_RUNTIME
  char* text = new char[sizeof kHello + size_t(length)];
#else
  char text[256];
  if (length > int32_t(sizeof text - sizeof kHello)) length = int32_t(sizeof text - sizeof kHello);
#endif
  memcpy(text, kHello, sizeof kHello - 1);
  if (length > 0) memcpy(text + sizeof kHello - 1, rb::textOf(name), size_t(length));
  REALstringStruct* greeting = CString2RBmax(text, kEncodingUTF8, long(sizeof kHello - 1) + length);
#ifdef FAULT_NEEDS_CXX_RUNTIME
  delete[] text;
#endif
#ifdef FAULT_LEAK
  CString2RBmax("a string nobody unlocks", kEncodingUTF8, 0);
#endif
  ++greetings;
  return greeting;
}

// Echo(text as string) as string: the argument itself, locked once more for the caller.
REALstringStruct* Echo(REALobjectStruct*, REALstringStruct* text) {
#ifndef FAULT_UNLOCKED_RETURN
  REALLockString(text);
#endif
  return text;
}

// Add wraps as the host language's 32-bit integers do.
[[maybe_unused]] int32_t Add(REALobjectStruct*, int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
double Half(REALobjectStruct*, double x) {
#ifdef FAULT_CRASH_IN_CALL
  crash();
#endif
  return x / 2;
}
float Scale(REALobjectStruct*, float x, float by) { return x * by; }
uint32_t Negate(REALobjectStruct*, uint32_t b) { return b & 0xFF ? 0 : 1; }  // a boolean word
int64_t Twice(REALobjectStruct*, int64_t v) { return 2 * v; }
uint32_t Invert(REALobjectStruct*, uint32_t rgb) { return ~rgb & 0xFFFFFF; }
// Myself() as Greeter: the object itself, locked once more for the caller.
REALobjectStruct* Myself(REALobjectStruct* self) {
  REALLockObject(self);
  return self;
}
// Same(other as Greeter) as boolean: whether the object passed is this one.
uint32_t Same(REALobjectStruct* self, REALobjectStruct* other) { return self == other; }
// Bold() as boolean: the object's Boolean property "Bold".
uint32_t Bold(REALobjectStruct* self) {
  unsigned char bold = 0;
  REALGetPropValue(self, "Bold", &bold);
  return bold;
}
// Nobody() as string: no string at all, nil.
REALstringStruct* Nobody(REALobjectStruct*) { return nullptr; }
// Say(text as string): the text as a line of the debug log, on standard error.
void Say(REALobjectStruct*, REALstringStruct* text) { DebugLog(text); }
int32_t Greetings(REALobjectStruct*) { return greetings; }
#ifdef FAULT_REGISTER_IN_CALL
// A class registered late, from a method, with a record fault of its own.
REALclassDefinition latecomerClass = {.interfaceVersion = 3, .className = "Latecomer"};
#endif
#ifdef FAULT_TWO_EXTENSIONS_IN_CALL
// Two extensions of one class registered late, from a method: a note, and no fault.
REALclassDefinition lateGraphics = {.interfaceVersion = kPluginInterfaceVersion, .className = "Graphics"};
REALclassDefinition moreLateGraphics = {.interfaceVersion = kPluginInterfaceVersion, .className = "Graphics"};
#endif
int32_t TotalGreetings() {
#ifdef FAULT_REGISTER_IN_CALL
  REALRegisterClass(&latecomerClass);
#endif
#ifdef FAULT_TWO_EXTENSIONS_IN_CALL
  REALRegisterClassExtension(&lateGraphics);
  REALRegisterClassExtension(&moreLateGraphics);
#endif
  return greetings;
}
int32_t Difference(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

#define METHOD(function, declaration) {reinterpret_cast<REALproc>(&function), 0, declaration, 0}

REALmethodDefinition methods[] = {
#ifdef FAULT_BAD_DECLARATION
    METHOD(Greet, "Greet(name as strin"),
#else
    METHOD(Greet, "Greet(name as string) as string"),
#endif
    METHOD(Echo, "Echo(text as string) as string"),
#ifdef FAULT_FUNCTION_IN_DATA
    {reinterpret_cast<REALproc>(&greetings), 0, "Add(a as integer, b as integer) as integer", 0},
#else
    METHOD(Add, "Add(a as integer, b as integer) as integer"),
#endif
    METHOD(Half, "Half(x as double) as double"),
    METHOD(Scale, "Scale(x as single, by as single) as single"),
    METHOD(Negate, "Negate(b as boolean) as boolean"),
    METHOD(Twice, "Twice(v as int64) as int64"),
    METHOD(Invert, "Invert(c as color) as color"),
    METHOD(Myself, "Myself() as Greeter"),
    METHOD(Same, "Same(other as Greeter) as boolean"),
    METHOD(Bold, "Bold() as boolean"),
    METHOD(Nobody, "Nobody() as string"),
    METHOD(Say, "Say(text as string)"),
#ifdef HOST_FORMS
    // Read by the kit: any case and spacing, a class in another case.
    METHOD(Add, "Sum( a As Integer,b   AS INTEGER )As Integer"),
    METHOD(Myself, "Mine () as greeter"),
    // The host's to judge: the kit cannot call these.
    METHOD(Twice, "Count(ByRef n as int64) as int64"),
    METHOD(Add, "Plus(a as integer, b as integer = 1) as integer"),
    METHOD(Half, "Grid(cells(,) as double) as double"),
    METHOD(Same, "Pointer(p as Ptr) as boolean"),
#endif
};

#ifdef FAULT_COUNT_PAST_TABLE
// The words after the one-entry table are other data: read as entries, their function and
// declaration words point nowhere (0x746e7552 is the text "Runt", not an address).
struct {
  REALmethodDefinition table[1];
  uint32_t after[16];
} secondTableAndData = {{METHOD(Greetings, "Greetings() as integer")},
                        {16, 0, 0x746e7552, 0, 16, 0, 0x746e7552, 0, 16, 0, 0x746e7552, 0, 16, 0, 0x746e7552, 0}};
REALmethodDefinition* const secondMethods = secondTableAndData.table;
#elif defined(FAULT_UNREADABLE_TABLE)
// The second table alone on its page, which start-up makes unreadable.
struct alignas(4096) TablePage {
  REALmethodDefinition table[1];
} secondTablePage = {{METHOD(Greetings, "Greetings() as integer")}};
REALmethodDefinition* const secondMethods = secondTablePage.table;
#else
REALmethodDefinition secondMethods[] = {
#if defined(FAULT_UNNAMED_FLAG) || defined(FAULT_CONTROL_CHARACTERS)
    {reinterpret_cast<REALproc>(&Greetings), 0, "Greetings() as integer", 0x100},
#else
    METHOD(Greetings, "Greetings() as integer"),
#endif
};
#endif

REALmethodDefinition totalGreetings = METHOD(TotalGreetings, "TotalGreetings() as integer");
REALmethodDefinition difference = METHOD(Difference, "Difference(a as integer, b as integer) as integer");

#ifdef FAULT_UNMAPPED_NAME
// The class name alone on its page, which start-up unmaps.
struct alignas(4096) NamePage {
  char text[4096];
} namePage = {"Greeter"};
#endif

REALclassDefinition greeterClass = {
#ifdef FAULT_RECORD_VERSION_3
    .interfaceVersion = 3,
#else
    .interfaceVersion = kPluginInterfaceVersion,
#endif
#if defined(FAULT_EMPTY_CLASS_NAME)
    .className = "",
#elif defined(FAULT_NULL_CLASS_NAME)
    .className = nullptr,
#elif defined(FAULT_UNMAPPED_NAME)
    .className = namePage.text,
#elif defined(FAULT_CONTROL_CHARACTERS)
    .className = "Greeter\nfault: forged\x1B[31m",  // shown escaped, or it would pass for a finding
#elif defined(LOWERCASE_NAME)
    .className = "iGreeter",  // of a lowercase first letter: "an iGreeter"
#else
    .className = "Greeter",
#endif
#ifdef FAULT_NULL_TABLE
    .propertyCount = 2,
#endif
    .methodEntries = methods,
    .methodCount = sizeof methods / sizeof methods[0],
    .secondMethodEntries = secondMethods,
#if defined(FAULT_COUNT_PAST_TABLE)
    .secondMethodCount = 5,
#elif defined(FAULT_COUNT_PAST_MEMORY)
    .secondMethodCount = 100000,
#elif defined(FAULT_COUNT_WRAPS)
    .secondMethodCount = 0x10000001,  // times 16 bytes, 0x100000010: 16 once it wraps on 32 bits
#else
    .secondMethodCount = 1,
#endif
};

#ifdef FAULT_SAME_CLASS_NAME
REALclassDefinition otherGreeterClass = {.interfaceVersion = kPluginInterfaceVersion, .className = "Greeter"};
#endif
#ifdef FAULT_TWO_EXTENSIONS
REALclassDefinition graphicsExtension = {.interfaceVersion = kPluginInterfaceVersion, .className = "Graphics"};
REALclassDefinition moreGraphicsExtension = {.interfaceVersion = kPluginInterfaceVersion, .className = "Graphics"};
#endif

}  // namespace

void PluginEntry() {
#ifdef FAULT_CRASH_IN_START_UP
  crash();
#endif
#ifdef FAULT_UNREADABLE_TABLE
  mprotect(&secondTablePage, sizeof secondTablePage, PROT_NONE);
#endif
#ifdef FAULT_UNMAPPED_NAME
  munmap(&namePage, sizeof namePage);
#endif
  REALRegisterClass(&greeterClass);
#ifdef FAULT_NULL_CLASS_RECORD
  REALRegisterClass(nullptr);
#endif
#ifdef FAULT_REGISTERED_TWICE
  REALRegisterClass(&greeterClass);
#endif
#ifdef FAULT_SAME_CLASS_NAME
  REALRegisterClass(&otherGreeterClass);
#endif
#ifdef FAULT_TWO_EXTENSIONS
  REALRegisterClassExtension(&graphicsExtension);
  REALRegisterClassExtension(&moreGraphicsExtension);
#endif
  REALRegisterMethod(&totalGreetings);
  REALRegisterMethod(&difference);
}
