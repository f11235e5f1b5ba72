// plugin-host: loads a plug-in exactly as the host does (dlopen, then REALPluginMain with the
// simulated host's resolver), shows what it reported and registered, and can call a method.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "definitions/records.h"
#include "simhost/simhost.h"
#include "tools/call_parser.h"

namespace {

const char kUsage[] =
    "usage: plugin-host PLUGIN.so [--host-version V] [--without ENTRY]... [--set PROPERTY=VALUE]...\n"
    "                   [--call 'Method(arguments)'] [--log TEXT]";

struct Options {
  std::string plugin;
  double hostVersion = 2012.021;
  std::vector<std::string> without;
  std::vector<std::pair<std::string, std::string>> properties;
  std::string call;
  std::vector<std::string> logLines;
};

[[noreturn]] void fail(const std::string& message, int status = 1) {
  fprintf(stderr, "plugin-host: %s\n", message.c_str());
  exit(status);
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(a + " needs a value\n" + kUsage, 2);
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      puts(kUsage);
      exit(0);
    } else if (a == "--host-version") {
      std::string v = value();
      char* end = nullptr;
      o.hostVersion = strtod(v.c_str(), &end);
      if (end == v.c_str() || *end) fail("--host-version takes a number, such as 2010.029; got " + v, 2);
    } else if (a == "--without") {
      o.without.push_back(value());
    } else if (a == "--set") {
      std::string v = value();
      size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) fail("--set takes PROPERTY=VALUE; got " + v, 2);
      o.properties.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--log") {
      o.logLines.push_back(value());
    } else if (a == "--call") {
      o.call = value();
    } else if (a.rfind("--", 0) == 0) {
      fail("unknown option " + a + "\n" + kUsage, 2);
    } else if (o.plugin.empty()) {
      o.plugin = a;
    } else {
      fail("one plug-in at a time; also got " + a, 2);
    }
  }
  if (o.plugin.empty()) fail(std::string("no plug-in given\n") + kUsage, 2);
  return o;
}

std::string hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%x", v);
  return text;
}

// Flag bits, named where the plug-in interface names them.
std::string flagNames(uint32_t flags) {
  static const std::pair<uint32_t, const char*> kNames[] = {
      {4, "kConsoleFlagA"}, {8, "kConsoleFlagB"}, {0x40000, "kConsoleRequestA"}, {0x80000, "kConsoleRequestB"}};
  std::string out = hex(flags);
  std::string names;
  for (auto [bit, name] : kNames)
    if (flags & bit) names += (names.empty() ? "" : " | ") + std::string(name);
  if (uint32_t rest = flags & ~0xC000Cu) names += (names.empty() ? "" : " | ") + hex(rest);
  return names.empty() ? out : out + " (" + names + ")";
}

void showMethods(const char* heading, const REALmethodDefinition* methods, int32_t count) {
  if (methods == nullptr || count <= 0) return;
  for (int32_t i = 0; i < count; ++i)
    printf("    %s %s  flags %s\n", heading, methods[i].declaration ? methods[i].declaration : "(none)",
           flagNames(methods[i].flags).c_str());
}

void showProperties(const char* heading, const REALpropertyDefinition* properties, int32_t count) {
  if (properties == nullptr || count <= 0) return;
  for (int32_t i = 0; i < count; ++i)
    printf("    %s %d  flags %s\n", heading, int(i), flagNames(properties[i].flags).c_str());
}

// Request bits, and what the plug-in's own FixConsoleFlags makes of them at this host version
// (applied to copies, so the registered records stay as the host got them).
void showConsoleRequests(void* library, const REALclassDefinition& c, double hostVersion) {
  auto fix = reinterpret_cast<void (*)(REALclassDefinition*)>(dlsym(library, "_Z15FixConsoleFlagsP19REALclassDefinition"));
  auto requests = [](uint32_t f) { return (f & 0xC0000u) != 0; };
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
    printf("    console requests: none\n");
    return;
  }
  if (fix == nullptr) {
    printf("    console requests present, but the plug-in exports no FixConsoleFlags\n");
    return;
  }
  fix(&copy);
  printf("    console requests, as FixConsoleFlags answers them at host version %.3f:\n", hostVersion);
  for (auto& [what, word] : words)
    if (requests(word.second))
      printf("      %s: %s -> %s\n", what.c_str(), flagNames(word.second).c_str(), flagNames(*word.first).c_str());
}

void showRegistrations(const sim::Host& host, void* library) {
  printf("registered:%s\n", host.registrations.empty() ? " nothing" : "");
  for (auto& [entry, record] : host.registrations) {
    if (entry == "PluginRegisterClass" || entry == "PluginRegisterClassExtension") {
      auto* c = static_cast<const REALclassDefinition*>(record);
      printf("  %s \"%s\"\n", entry == "PluginRegisterClass" ? "class" : "extension of class",
             c->className ? c->className : "");
      printf("    interface version %u, instance data %u bytes, class flags %s\n", c->interfaceVersion,
             c->instanceDataSize, flagNames(c->classFlags).c_str());
      showMethods("method", c->methodEntries, c->methodCount);
      showMethods("method (second table)", c->secondMethodEntries, c->secondMethodCount);
      showProperties("property", c->propertyEntries, c->propertyCount);
      showProperties("property (second table)", c->secondPropertyEntries, c->secondPropertyCount);
      showConsoleRequests(library, *c, host.knows("REALGetRBVersion") ? host.hostVersion : 0.0);
    } else if (entry == "PluginRegisterMethod") {
      auto* m = static_cast<const REALmethodDefinition*>(record);
      printf("  global method %s  flags %s\n", m->declaration ? m->declaration : "", flagNames(m->flags).c_str());
    } else {
      printf("  %s record at %p\n", entry.c_str(), record);
    }
  }
}

struct FoundMethod {
  const REALclassDefinition* owner = nullptr;
  const REALmethodDefinition* method = nullptr;
};

FoundMethod findMethod(const sim::Host& host, const std::string& name) {
  auto matches = [&](const REALmethodDefinition& m) {
    std::string method;
    std::vector<Parameter> ignored;
    return m.declaration && parseDeclaration(m.declaration, method, ignored) && method == name;
  };
  for (auto& [entry, record] : host.registrations) {
    if (entry != "PluginRegisterClass" && entry != "PluginRegisterClassExtension") continue;
    auto* c = static_cast<const REALclassDefinition*>(record);
    for (auto [table, count] : {std::pair{c->methodEntries, c->methodCount}, {c->secondMethodEntries, c->secondMethodCount}})
      for (int32_t i = 0; table && i < count; ++i)
        if (matches(table[i])) return {c, &table[i]};
  }
  return {};
}

// The words of a call's arguments after the object, in the platform's stack layout.
struct ArgumentWords {
  uint32_t words[32];
};

void pushValue(ArgumentWords& a, int& n, const void* bytes, int size) {
  if (n + size / 4 > 32) fail("too many arguments");
  memcpy(&a.words[n], bytes, size_t(size));
  n += (size + 3) / 4;
}

void buildArguments(sim::Host& host, const std::vector<Parameter>& parameters, const CallText& call,
                    ArgumentWords& words) {
  if (parameters.size() != call.arguments.size())
    fail(call.method + " takes " + std::to_string(parameters.size()) + " argument(s); got " +
         std::to_string(call.arguments.size()));
  int n = 0;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::string& type = parameters[i].type;
    const std::string& text = call.arguments[i];
    char* end = nullptr;
    auto bad = [&] { fail("argument " + std::to_string(i + 1) + " (" + parameters[i].name + " as " + type + "): cannot read " + text); };
    if (type == "string") {
      if (text.size() < 2 || text.front() != '"' || text.back() != '"') bad();
      REALstringStruct* s = host.newString(text.substr(1, text.size() - 2), kEncodingUTF8);
      pushValue(words, n, &s, 4);
    } else if (type == "double" || type == "single") {
      double d = strtod(text.c_str(), &end);
      if (end == text.c_str() || *end) bad();
      if (type == "single") {
        float f = float(d);
        pushValue(words, n, &f, 4);
      } else {
        pushValue(words, n, &d, 8);
      }
    } else if (type == "integer" || type == "color" || type == "int32" || type == "uint32") {
      long v = strtol(text.c_str(), &end, 0);
      if (end == text.c_str() || *end) bad();
      pushValue(words, n, &v, 4);
    } else if (type == "int64" || type == "uint64") {
      long long v = strtoll(text.c_str(), &end, 0);
      if (end == text.c_str() || *end) bad();
      pushValue(words, n, &v, 8);
    } else if (type == "boolean") {
      if (text != "true" && text != "false") bad();
      uint32_t v = text == "true";
      pushValue(words, n, &v, 4);
    } else {
      fail("cannot pass an argument of type " + type);
    }
  }
}

sim::Property propertyValue(const std::string& text) {
  if (text == "true" || text == "false") return (unsigned char)(text == "true");
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 0);
  if (!text.empty() && *end == 0) return v;
  return sim::host().newString(text, kEncodingUTF8);
}

void runCall(sim::Host& host, const Options& o) {
  CallText call;
  std::string error;
  if (!parseCall(o.call, call, error)) fail(error, 2);
  FoundMethod found = findMethod(host, call.method);
  if (found.method == nullptr) fail("the plug-in registered no method " + call.method);
  std::string method;
  std::vector<Parameter> parameters;
  parseDeclaration(found.method->declaration, method, parameters);
  ArgumentWords words{};
  buildArguments(host, parameters, call, words);

  std::string className = found.owner->className ? found.owner->className : "Object";
  REALobjectStruct* self = className == "Graphics" ? host.newGraphics() : host.newObject(className);
  for (auto& [name, value] : o.properties) host.setProperty(self, name, propertyValue(value));
  if (found.method->function == nullptr) fail(call.method + " has no function");

  printf("calling %s on a %s object:\n", o.call.c_str(), found.owner->className);
  host.clearEvents();
  auto function = reinterpret_cast<void (*)(REALobjectStruct*, ArgumentWords)>(found.method->function);
  function(self, words);
  printf("host calls it made:%s\n", host.events().empty() ? " none" : "");
  for (auto& e : host.events()) printf("  %s\n", e.shown.c_str());
  std::string ledger = host.ledgerReport();
  printf("references: %s\n", ledger.empty() ? "all returned" : ledger.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parseOptions(argc, argv);
  sim::Host& host = sim::host();
  host.hostVersion = o.hostVersion;
  for (auto& name : o.without) host.hide(name);

  sim::Plugin plugin = sim::load(o.plugin);
  if (!plugin.ok()) fail(plugin.error);
  plugin.start();

  printf("plug-in: %s\n", o.plugin.c_str());
  if (host.interfaceVersion < 0) printf("interface version reported: none\n");
  else printf("interface version reported: %ld\n", host.interfaceVersion);
  if (host.knows("REALGetRBVersion")) printf("host version given: %.3f\n", host.hostVersion);
  else printf("host version given: none (the host lacks REALGetRBVersion)\n");
  showRegistrations(host, plugin.library);
  if (!o.call.empty()) runCall(host, o);
  // The plug-in's own diagnostics: its DebugLog writes to this process's standard error.
  for (auto& line : o.logLines) {
    auto debugLog = reinterpret_cast<void (*)(REALstringStruct*)>(dlsym(plugin.library, "_Z8DebugLogP16REALstringStruct"));
    if (debugLog == nullptr) fail("the plug-in exports no DebugLog");
    REALstringStruct* text = host.newString(line, kEncodingUTF8);
    printf("DebugLog(\"%s\") writes to standard error:\n", line.c_str());
    fflush(stdout);
    debugLog(text);
  }
  return 0;
}
