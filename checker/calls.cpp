// Running calls: the text read against the method's declaration, the call made by the test kit's
// marshalling, and the result shown as its declared type.
#include "calls.h"

#include <stdio.h>
#include <string.h>

#include <optional>

#include "testkit/calls/block_values.h"
#include "testkit/simulated_host/printable.h"
#include <rbplugin/testkit/value.h>
#include "tool_output.h"

namespace {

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
  bool outOfRange = false;
  if (sim::parseValue(text, sim::TypeKind::Integer, number, error, &outOfRange)) return long(std::get<int32_t>(number));
  if (outOfRange) {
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
      if (refusedProperties_.count(name)) return;  // refused for a named class's object already
      report_.refuse(error, 2);
      refusedProperties_.insert(name);
    });
  } else if (className != className_) {
    std::string named = sim::printable(className) + "." + method + "(...)";
    report_.refuse(method + " is a method of class " + sim::printable(className) + " (" + named +
                   " calls it on a new object of it), but the calls run on one " +
                   sim::printable(className_) + " object");
    return nullptr;
  }
  return self_;
}

REALobjectStruct* CallRunner::newReceiver(const std::string& className) {
  REALobjectStruct* object = newSelf(host_, className, options_, [&](const std::string& name, const std::string& error) {
    if (refusedProperties_.insert(name).second) report_.refuse(error, 2);  // once, for the first object
  });
  receivers_.push_back(object);
  return object;
}

void CallRunner::run(const sim::CallText& call) {
  std::string error;
  std::optional<sim::Method> method = session_.find(call.method, &error);
  if (!method) return report_.refuse(error);
  const sim::Declaration& d = method->declaration;
  sim::JudgedCall judged = session_.call(*method, call.arguments, [&]() -> REALobjectStruct* {
    // A call that names its object's class runs on a new object of it; the others on the one.
    bool named = !call.receiver.empty();
    REALobjectStruct* self = method->global() ? nullptr
                             : named          ? newReceiver(method->className)
                                              : objectOf(method->className, d.name);
    if (!method->global() && self == nullptr) return nullptr;
    if (method->global()) fprintf(toolOut(), "calling %s (a global method):\n", call.shown.c_str());
    else fprintf(toolOut(), "calling %s on %s%s object:\n", call.shown.c_str(),
                 named ? "a new " : method->className[0] && strchr("AEIOUaeiou", method->className[0]) ? "an " : "a ",
                 sim::printable(method->className).c_str());
    // The plug-in's own lines (DebugLog) go to standard error: what came before them goes out first.
    fflush(toolOut());
    host_.clearEvents();
    return self;
  });
  if (!judged.made && judged.refusal.empty()) return;  // refused before the call: objectOf said why
  if (!judged.made) {
    report_.refuse(judged.refusal);
    reportLedger(judged.ledger);
    return;
  }
  for (const sim::Finding& f : judged.records) f.fault ? report_.fault(f.line) : report_.note(f.line);
  fprintf(toolOut(), "host calls it made:%s\n", host_.events().empty() ? " none" : "");
  for (auto& e : host_.events()) fprintf(toolOut(), "  %s\n", e.shown.c_str());
  if (!d.result.empty()) {
    bool handle = !judged.nilHandle && (std::holds_alternative<std::string>(judged.result) ||
                                        std::holds_alternative<REALobjectStruct*>(judged.result) ||
                                        std::holds_alternative<sim::Array>(judged.result) ||
                                        std::holds_alternative<sim::MemoryBlock>(judged.result));
    // A block shows its size, and of a long one only its first bytes.
    const sim::MemoryBlock* block = std::get_if<sim::MemoryBlock>(&judged.result);
    std::string shown = judged.nilHandle ? "nil" : block ? sim::shownBlock(host_, *block) : sim::showValue(host_, judged.result);
    fprintf(toolOut(), "result as %s: %s%s\n", d.result.c_str(), shown.c_str(), handle ? " (the host's now)" : "");
  }
  if (reportLedger(judged.ledger) && !options_.check) fprintf(toolOut(), "references: all returned\n");
}

bool CallRunner::reportLedger(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) report_.fault(line);
  return lines.empty();
}

bool CallRunner::checkLedger(const std::string& when) { return reportLedger(session_.newLedgerLines(when)); }

void CallRunner::checkPropertiesRead() {
  std::vector<REALobjectStruct*> objects = receivers_;
  if (self_) objects.insert(objects.begin(), self_);
  std::string kinds;  // "the Sketch object", "the Sketch and Graphics objects"
  for (REALobjectStruct* o : objects) {
    std::string kind = sim::printable(host_.object(o).kind);
    if (kinds.find(" " + kind + " ") == std::string::npos) kinds += (kinds.empty() ? " " : "and ") + kind + " ";
  }
  kinds = "the" + kinds + (kinds.find(" and ") == std::string::npos ? "object" : "objects");
  for (auto& [name, text] : options_.properties) {
    std::string where = "--set " + name + "=" + text + ": ";
    if (refusedProperties_.count(name)) continue;  // a fault already
    if (objects.empty()) {
      report_.fault(where + "no call ran on an object, so nothing read " + name);
      continue;
    }
    const sim::Object* readOn = nullptr;
    for (REALobjectStruct* o : objects)
      if (!readOn && host_.object(o).propertiesRead.count(name)) readOn = &host_.object(o);
    if (readOn == nullptr)
      report_.fault(where + "the calls never read " + name + " of " + kinds);
    else if (readOn->propertiesRead.at(name) == sim::kBooleanGetter && !std::holds_alternative<unsigned char>(readOn->properties.at(name)))
      report_.fault(where + name + " was read as a Boolean (" + sim::kBooleanGetter + "); give true or false");
  }
}
