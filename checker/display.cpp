// The display of registered records. Records are shown only after the start-up checks passed,
// so what they point to is known to lie inside the plug-in.
#include "display.h"

#include <dlfcn.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <rbplugin/console_flags.h>
#include <rbplugin/records.h>
#include "testkit/simulated_host/printable.h"
#include "testkit/supervision/supervisor.h"
#include "linkage_names.h"
#include "tool_output.h"

namespace {

std::string hex(uint32_t v) {
  // Room for 0x, eight digits and the terminator, 11 characters.
  char text[16];
  snprintf(text, sizeof text, "0x%x", v);
  return text;
}

// showConsoleRequests treats a flag word with either of these bits set as a request.
constexpr uint32_t kConsoleRequests = kConsoleRequestA | kConsoleRequestB;

// Flag bits, named where the plug-in interface names them, by the interface's own names.
std::string flagNames(uint32_t flags) {
#define RB_NAMED_BIT(bit) std::pair<uint32_t, const char*>{bit, #bit}
  static const std::pair<uint32_t, const char*> kNames[] = {RB_NAMED_BIT(kConsoleFlagA), RB_NAMED_BIT(kConsoleFlagB),
                                                            RB_NAMED_BIT(kConsoleRequestA), RB_NAMED_BIT(kConsoleRequestB)};
#undef RB_NAMED_BIT
  std::string out = hex(flags);
  std::string names;
  uint32_t named = 0;
  for (auto [bit, name] : kNames) {
    named |= bit;
    if (flags & bit) names += (names.empty() ? "" : " | ") + std::string(name);
  }
  // Set bits outside the four names are put together as one hex number at the end, so none goes
  // unreported.
  if (uint32_t rest = flags & ~named) names += (names.empty() ? "" : " | ") + hex(rest);
  return names.empty() ? out : out + " (" + names + ")";
}

void showMethods(const char* heading, const REALmethodDefinition* methods, int32_t count) {
  if (methods == nullptr || count <= 0) return;
  for (int32_t i = 0; i < count; ++i)
    fprintf(toolOut(), "    %s %s  flags %s\n", heading,
           methods[i].declaration ? sim::printable(methods[i].declaration).c_str() : "(none)",
           flagNames(methods[i].flags).c_str());
}

void showProperties(const char* heading, const REALpropertyDefinition* properties, int32_t count) {
  if (properties == nullptr || count <= 0) return;
  for (int32_t i = 0; i < count; ++i)
    fprintf(toolOut(), "    %s %d  flags %s\n", heading, int(i), flagNames(properties[i].flags).c_str());
}

// Request bits, and what the plug-in's own FixConsoleFlags makes of them at this host version
// (applied to copies, so the registered records stay as the host got them).
void showConsoleRequests(void* library, const REALclassDefinition& c, double hostVersion) {
  const std::string fixSymbol = RB_SYMBOL_TAKING_POINTER(FixConsoleFlags, REALclassDefinition);
  auto fix = reinterpret_cast<void (*)(REALclassDefinition*)>(dlsym(library, fixSymbol.c_str()));
  auto requests = [](uint32_t f) { return (f & kConsoleRequests) != 0; };
  REALclassDefinition copy = c;
  std::vector<REALmethodDefinition> methods, secondMethods;
  std::vector<REALpropertyDefinition> properties, secondProperties;
  auto copyTable = [](auto* table, int32_t count, auto& into) {
    if (table && count > 0) into.assign(table, table + count);
    return table && count > 0 ? into.data() : table;
  };
  copy.methodEntries = copyTable(c.methodEntries, c.methodCount, methods);
  copy.secondMethodEntries = copyTable(c.secondMethodEntries, c.secondMethodCount, secondMethods);
  copy.propertyEntries = copyTable(c.propertyEntries, c.propertyCount, properties);
  copy.secondPropertyEntries = copyTable(c.secondPropertyEntries, c.secondPropertyCount, secondProperties);
  std::vector<std::pair<std::string, std::pair<uint32_t*, uint32_t>>> words;
  words.push_back({"class flags", {&copy.classFlags, c.classFlags}});
  for (size_t i = 0; i < methods.size(); ++i) words.push_back({"method " + std::to_string(i), {&methods[i].flags, methods[i].flags}});
  for (size_t i = 0; i < secondMethods.size(); ++i) words.push_back({"second-table method " + std::to_string(i), {&secondMethods[i].flags, secondMethods[i].flags}});
  for (size_t i = 0; i < properties.size(); ++i) words.push_back({"property " + std::to_string(i), {&properties[i].flags, properties[i].flags}});
  for (size_t i = 0; i < secondProperties.size(); ++i) words.push_back({"second-table property " + std::to_string(i), {&secondProperties[i].flags, secondProperties[i].flags}});
  bool any = false;
  for (auto& w : words) any |= requests(w.second.second);
  if (!any) {
    fprintf(toolOut(), "    console requests: none\n");
    return;
  }
  if (fix == nullptr) {
    fprintf(toolOut(), "    console requests present, but the plug-in exports no FixConsoleFlags\n");
    return;
  }
  {
    sim::Step step("FixConsoleFlags");
    fix(&copy);
  }
  fprintf(toolOut(), "    console requests, as FixConsoleFlags answers them at host version %.3f:\n", hostVersion);
  for (auto& [what, word] : words)
    if (requests(word.second))
      fprintf(toolOut(), "      %s: %s -> %s\n", what.c_str(), flagNames(word.second).c_str(), flagNames(*word.first).c_str());
}

}  // namespace

void showRegistrations(const sim::Host& host, void* library) {
  fprintf(toolOut(), "registered:%s\n", host.registrations.empty() ? " nothing" : "");
  for (auto& [entry, record] : host.registrations) {
    if (entry == "PluginRegisterClass" || entry == "PluginRegisterClassExtension") {
      auto* c = static_cast<const REALclassDefinition*>(record);
      fprintf(toolOut(), "  %s \"%s\"\n", entry == "PluginRegisterClass" ? "class" : "extension of class",
             c->className ? sim::printable(c->className).c_str() : "");
      fprintf(toolOut(), "    interface version %u, instance data %u bytes, class flags %s\n", c->interfaceVersion,
             c->instanceDataSize, flagNames(c->classFlags).c_str());
      showMethods("method", c->methodEntries, c->methodCount);
      showMethods("method (second table)", c->secondMethodEntries, c->secondMethodCount);
      showProperties("property", c->propertyEntries, c->propertyCount);
      showProperties("property (second table)", c->secondPropertyEntries, c->secondPropertyCount);
      showConsoleRequests(library, *c, host.knows("REALGetRBVersion") ? host.hostVersion : 0.0);
    } else if (entry == "PluginRegisterMethod") {
      auto* m = static_cast<const REALmethodDefinition*>(record);
      fprintf(toolOut(), "  global method %s  flags %s\n", m->declaration ? sim::printable(m->declaration).c_str() : "", flagNames(m->flags).c_str());
    } else {
      fprintf(toolOut(), "  %s record at %p\n", entry.c_str(), record);
    }
  }
}
