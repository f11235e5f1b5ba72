// A registered method entry that is safe to call: its record, table, declaration and function lie
// inside the loaded plug-in that registered it, and its declaration is in the kit's form:
//   Name(first as integer, second as Greeter) as double
#pragma once

#include <string>
#include <vector>

#include <rbplugin/records.h>

namespace sim {

struct Parameter {
  std::string name;
  std::string type;  // in the kit's spelling: "integer", or the class's name as registered
};

// A declaration as the kit reads it.
struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  std::string result;  // the result type; empty when the method returns nothing
};

struct Method {
  std::string className;  // the class (or the extended class); empty for a global method
  const REALmethodDefinition* definition = nullptr;
  Declaration declaration;
  bool registeredAlone = false;  // registered with PluginRegisterMethod
  // Of a class extension: its class is the host's, so each call runs on a new object of it and
  // is written with its class, Graphics.Underline(...).
  bool extension = false;
  bool global() const { return registeredAlone; }
};

}  // namespace sim
