// Finding a registered method by the name its declaration gives it.
#include "simhost/methods.h"

namespace sim {
namespace {

// Turns the host's registrations into a list of methods and finds one by name. registeredMethods
// walks the records in order and addTable parses each entry, dropping those with a null or
// unparsable declaration. findMethod builds the list anew on each call and returns the first
// match.
void addTable(std::vector<Method>& out, const std::string& className, const REALmethodDefinition* table,
              int32_t count, bool alone = false) {
  for (int32_t i = 0; table != nullptr && i < count; ++i) {
    Method m{className, &table[i], {}, alone};
    std::string ignored;
    if (table[i].declaration && parseDeclaration(table[i].declaration, m.declaration, ignored))
      out.push_back(std::move(m));
  }
}

}  // namespace

std::vector<Method> registeredMethods(const Host& host) {
  std::vector<Method> out;
  for (auto& [entry, record] : host.registrations) {
    if (entry == "PluginRegisterClass" || entry == "PluginRegisterClassExtension") {
      auto* c = static_cast<const REALclassDefinition*>(record);
      std::string className = c->className ? c->className : "";
      addTable(out, className, c->methodEntries, c->methodCount);
      // Listed after the first table, so a name in both is found in the first.
      addTable(out, className, c->secondMethodEntries, c->secondMethodCount);
    } else if (entry == "PluginRegisterMethod") {
      addTable(out, "", static_cast<const REALmethodDefinition*>(record), 1, true);
    }
  }
  return out;
}

std::optional<Method> findMethod(const Host& host, std::string_view name) {
  // "A.b" is split into class "A" and method "b"; a bare "b" matches a global method or one of any
  // class, whichever was registered first. Case counts in both parts.
  size_t dot = name.find('.');
  std::string_view className = dot == std::string_view::npos ? "" : name.substr(0, dot);
  std::string_view method = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (Method& m : registeredMethods(host))
    if (m.declaration.name == method && (dot == std::string_view::npos || (!m.global() && m.className == className))) return m;
  return std::nullopt;
}

}  // namespace sim
