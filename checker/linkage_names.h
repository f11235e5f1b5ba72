// The names a plug-in's symbol table gives the library's functions, made from the declarations of
// the library's headers, so that the checker reaches a plug-in's function by the interface's own
// name and parameter type rather than by a spelling of its symbol.
//
// A function at namespace scope with C++ linkage is named _Z, then its encoded name, then the
// encoding of each parameter type: a pointer is P and the pointee, a class its encoded name.
#pragma once

#include <string>
#include <string_view>

// An identifier as a C++ symbol encodes it: its length, then itself ("14REALPluginMain").
inline std::string encodedName(std::string_view identifier) {
  return std::to_string(identifier.size()) + std::string(identifier);
}

// The symbol of a function at namespace scope whose one parameter is a pointer to a class:
// FixConsoleFlags(REALclassDefinition*) is _Z15FixConsoleFlagsP19REALclassDefinition.
inline std::string symbolTakingPointer(std::string_view function, std::string_view className) {
  return "_Z" + encodedName(function) + "P" + encodedName(className);
}

// The symbol of `void Function(Class*)` as the library's headers declare it: the build fails when
// they declare no such function. Class is the class's own name (a typedef's would not do), and
// the declaration has C++ linkage.
#define RB_SYMBOL_TAKING_POINTER(Function, Class) \
  (static_cast<void>(sizeof(static_cast<void (*)(Class*)>(&Function))), symbolTakingPointer(#Function, #Class))

// The name of a function the library's headers declare: the build fails when they do not.
#define RB_DECLARED_NAME(Function) (static_cast<void>(sizeof(&Function)), #Function)
