// Running calls: the text read against the method's declaration, the call made by the test kit's
// marshalling, and the result shown as its declared type.
#include "calls.h"

#include <stdio.h>

#include <optional>

#include <rbplugin/testkit/call.h>
#include <rbplugin/testkit/loaded_memory.h>
#include <rbplugin/testkit/methods.h>
#include <rbplugin/testkit/printable.h>
#include <rbplugin/testkit/record_checks.h>
#include <rbplugin/testkit/supervisor.h>
#include <rbplugin/testkit/value.h>
#include "call_parser.h"
#include "tool_output.h"

namespace {

const char* kBooleanGetter = "REALGetPropValueBool";

// A --set value as the host stores it: a Boolean, a 32-bit integer, or else a string; nothing,
// with the reason in `error`, for a value that does not fit the property's type.
std::optional<sim::Property> propertyValue(sim::Host& host, const std::string& name, const std::string& text,
                                           const sim::Property* existing, std::string& error) {
  std::string where = "--set " + name + "=" + text + ": ";
  bool isBoolean = text == "true" || text == "false";
  if (existing && std::holds_alternative<unsigned char>(*existing) && !isBoolean) {
    error = where + name + " is a Boolean property; give true or false";
    return std::nullopt;
  }
  if (isBoolean) return (unsigned char)(text == "true");
  sim::Value number;
  if (parseValue(text, sim::ValueType::kInteger, number, error)) return long(std::get<int32_t>(number));
  if (error.find("does not fit") != std::string::npos) {
    error = where + error;
    return std::nullopt;
  }
  if (existing && std::holds_alternative<long>(*existing)) {
    error = where + name + " is an integer property; give a whole number";
    return std::nullopt;
  }
  fprintf(toolOut(), "note: --set %s=%s: neither Boolean nor integer, so %s becomes a string\n", name.c_str(), text.c_str(), name.c_str());
  return host.newString(text, kEncodingUTF8);
}

}  // namespace

REALobjectStruct* newSelf(sim::Host& host, const std::string& className, const Options& options,
                          const std::function<void(const std::string& name, const std::string& error)>& misfit) {
  REALobjectStruct* self = sim::newInstance(host, className);
  for (auto& [name, text] : options.properties) {
    auto& properties = host.object(self).properties;
    auto it = properties.find(name);
    std::string error;
    std::optional<sim::Property> value = propertyValue(host, name, text, it == properties.end() ? nullptr : &it->second, error);
    if (value) host.setProperty(self, name, *value);
    else misfit(name, error);
  }
  return self;
}

REALobjectStruct* CallRunner::objectOf(const std::string& className, const std::string& method) {
  if (self_ == nullptr) {
    className_ = className;
    self_ = newSelf(host_, className, options_, [&](const std::string& name, const std::string& error) {
      // In a check a value that does not fit is a fault like any other, and the summary follows.
      if (!options_.check) fail(error, 2);
      report_.fault(error);
      refusedProperties_.insert(name);
    });
  } else if (className != className_) {
    refuse(method + " is a method of class " + sim::printable(className) + ", but the calls run on one " +
           sim::printable(className_) + " object");
    return nullptr;
  }
  return self_;
}

void CallRunner::run(const std::string& callText) {
  CallText call;
  std::string error;
  if (!parseCall(callText, call, error)) fail(error, 2);  // refused with the command line already
  std::optional<sim::Method> method = sim::findMethod(host_, call.method, &error);
  if (!method) return refuse(error);
  const sim::Declaration& d = method->declaration;
  if (call.arguments.size() != d.parameters.size())
    return refuse(d.name + " takes " + std::to_string(d.parameters.size()) + " argument(s); got " + std::to_string(call.arguments.size()));
  std::vector<sim::Value> arguments(d.parameters.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    const sim::Parameter& p = d.parameters[i];
    if (sim::typeNamed(p.type) == sim::ValueType::kObject && call.arguments[i] == "new") {
      arguments[i] = sim::newInstance(host_, p.type);  // the host's, lent to the method
      continue;
    }
    if (!parseValue(call.arguments[i], sim::typeNamed(p.type), arguments[i], error))
      return refuse("argument " + std::to_string(i + 1) + " of " + d.name + " (" + p.name + " as " + p.type + "): " + error);
  }
  REALobjectStruct* self = method->global() ? nullptr : objectOf(method->className, d.name);
  if (!method->global() && self == nullptr) return;

  if (method->global()) fprintf(toolOut(), "calling %s (a global method):\n", callText.c_str());
  else fprintf(toolOut(), "calling %s on a %s object:\n", callText.c_str(), sim::printable(method->className).c_str());
  // The plug-in's own lines (DebugLog) go to standard error: what came before them goes out first.
  fflush(toolOut());
  host_.clearEvents();
  // What the method registers while it runs is checked as the start-up's records are, against
  // the memory of the plug-in the method is in.
  size_t registered = host_.registrations.size();
  sim::LoadedMemory memory = sim::loadedMemoryHolding({reinterpret_cast<const void*>(method->definition->function)});
  sim::CallOutcome outcome;
  {
    sim::Step step(d.name);
    outcome = sim::callMethod(host_, *method, self, arguments);
  }
  if (!outcome.ok) {
    refuse(outcome.error);
    checkLedger("after " + d.name);
    return;
  }
  for (const sim::Finding& f : sim::checkRegistrationsSince(host_, memory, registered))
    f.fault ? report_.fault("after " + d.name + ": " + f.line) : report_.note("after " + d.name + ": " + f.line);
  fprintf(toolOut(), "host calls it made:%s\n", host_.events().empty() ? " none" : "");
  for (auto& e : host_.events()) fprintf(toolOut(), "  %s\n", e.shown.c_str());
  if (!d.result.empty()) {
    bool handle = !outcome.nilHandle && (std::holds_alternative<std::string>(outcome.result) ||
                                         std::holds_alternative<REALobjectStruct*>(outcome.result));
    fprintf(toolOut(), "result as %s: %s%s\n", d.result.c_str(),
           outcome.nilHandle ? "nil" : sim::showValue(host_, outcome.result).c_str(), handle ? " (the host's now)" : "");
  }
  if (checkLedger("after " + d.name) && !options_.check) fprintf(toolOut(), "references: all returned\n");
}

void CallRunner::refuse(const std::string& line) {
  if (!options_.check) fail(line);
  report_.fault(line);
}

bool CallRunner::checkLedger(const std::string& when) {
  bool fresh = false;
  for (const std::string& line : host_.ledgerLines()) {
    if (reported_.insert(line).second) {
      report_.fault(when + ": " + line);
      fresh = true;
    }
  }
  return !fresh;
}

void CallRunner::checkPropertiesRead() {
  for (auto& [name, text] : options_.properties) {
    std::string where = "--set " + name + "=" + text + ": ";
    if (refusedProperties_.count(name)) continue;  // a fault already
    if (self_ == nullptr) {
      report_.fault(where + "no call ran on an object, so nothing read " + name);
      continue;
    }
    const sim::Object& o = host_.object(self_);
    auto read = o.propertiesRead.find(name);
    if (read == o.propertiesRead.end())
      report_.fault(where + "the calls never read " + name + " of the " + sim::printable(className_) + " object");
    else if (read->second == kBooleanGetter && !std::holds_alternative<unsigned char>(o.properties.at(name)))
      report_.fault(where + name + " was read as a Boolean (" + kBooleanGetter + "); give true or false");
  }
}
