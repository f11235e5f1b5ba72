// A registered method entry that is safe to call: its record, table, declaration and function lie
// inside the loaded plug-in that registered it, and its declaration is in the kit's form.
#pragma once

#include <string>

#include <rbplugin/records.h>
#include <rbplugin/testkit/declaration.h>

namespace sim {

struct Method {
  std::string className;  // the class (or the extended class); empty for a global method
  const REALmethodDefinition* definition = nullptr;
  Declaration declaration;
  bool registeredAlone = false;  // registered with PluginRegisterMethod
  bool global() const { return registeredAlone; }
};

}  // namespace sim
