// The one judged call: the arguments made fit the declaration, the call made inside its step, then
// what it registered checked against the plug-in's memory and the ledger read for what it left.
#include <rbplugin/testkit/session.h>

#include <dlfcn.h>
#include <link.h>

#include "testkit/calls/call.h"
#include "testkit/calls/call_notation.h"
#include "testkit/calls/declaration.h"
#include "testkit/loading/loaded_memory.h"
#include "testkit/loading/plugin_library.h"
#include "testkit/calls/record_checks.h"
#include "testkit/simulated_host/frame_taker.h"
#include "testkit/supervision/fault_location.h"
#include "testkit/supervision/supervisor.h"

namespace sim {
namespace {

bool named(const std::string& className, const std::string& name, bool global, std::string_view wanted) {
  size_t dot = wanted.find('.');
  if (dot == std::string_view::npos) return name == wanted;
  return !global && className == wanted.substr(0, dot) && name == wanted.substr(dot + 1);
}

// Where the plug-in was when it took a reference or made a fault, kept by the host.
void takePluginFrames(CodeFrames& frames) {
  frames.fill(0);
  pluginFramesHere(frames.data(), frames.size());
}

// A ledger line as reported, with where the plug-in was; named only for a line to report, as
// naming runs a program.
std::string reported(const Host::LedgerLine& line) {
  std::vector<uint32_t> frames(line.at.begin(), line.at.end());
  while (!frames.empty() && frames.back() == 0) frames.pop_back();
  std::string where = describeFrames(frames, loadedPluginFile());
  if (line.leak && where.compare(0, 5, ", at ") == 0) where.replace(0, 5, ", taken at ");
  return line.text + where;
}

// The one check that a call has an argument for each parameter.
bool arityFits(const Declaration& d, size_t given, std::string& refusal) {
  if (given == d.parameters.size()) return true;
  refusal = d.name + " takes " + std::to_string(d.parameters.size()) + " argument(s); got " + std::to_string(given);
  return false;
}

std::string parameterText(const Parameter& p) { return toText(p); }

// A value for each parameter, each made by `make` (false, with the refusal, when one cannot be).
template <typename Make>
bool valuesFor(const Declaration& d, size_t given, std::vector<Value>& values, std::string& refusal, Make make) {
  if (!arityFits(d, given, refusal)) return false;
  values.resize(given);
  for (size_t i = 0; i < given; ++i)
    if (!make(i, d.parameters[i], values[i], refusal)) return false;
  return true;
}

}  // namespace

std::string JudgedCall::firstFault() const {
  if (!made) return refusal;
  for (const Finding& f : records)
    if (f.fault) return f.line;
  return ledger.empty() ? "" : ledger.front();
}

REALobjectStruct* newInstance(Host& host, const std::string& className) {
  return className == "Graphics" ? host.newGraphics() : host.newObject(className);
}

PluginSession::PluginSession(Host& host) : host_(host), plugin_(std::make_unique<PluginLibrary>()) {}
PluginSession::~PluginSession() = default;

bool PluginSession::load(const std::string& path) {
  Step step("loading");
  if (!plugin_->load(path, PluginLibrary::Instance::kFresh, &notePluginLoading)) return false;
  // Where its code lies, for the lines that say where a crash or a hang was.
  std::vector<LoadedSegment> segments;
  for (const LoadedMemory::Segment& s : loadedMemoryOf(plugin_->handle()).segments)
    segments.push_back({s.start, s.end, s.executable});
  link_map* map = nullptr;
  uintptr_t bias = dlinfo(plugin_->handle(), RTLD_DI_LINKMAP, &map) == 0 && map ? uintptr_t(map->l_addr) : 0;
  notePluginLoaded(path, bias, segments.data(), segments.size());
  setFrameTaker(&takePluginFrames);
  return true;
}

const std::string& PluginSession::error() const { return plugin_->error(); }

std::vector<Finding> PluginSession::start() {
  {
    Step step("start-up");
    plugin_->start();
  }
  return checkStartUp(host_, loadedMemoryOf(plugin_->handle()));
}

void PluginSession::unload() {
  Step step("unloading");  // the plug-in's destructors run
  plugin_->unload();
  notePluginUnloaded();
}

// Surveyed again only when a call registered more: the records are read once per change.
const RecordSurvey& PluginSession::survey() {
  if (!survey_ || surveyedRegistrations_ != host_.registrations.size()) {
    std::vector<const void*> records;
    for (auto& registration : host_.registrations) records.push_back(registration.second);
    survey_ = std::make_unique<RecordSurvey>(surveyRecords(host_, loadedMemoryHolding(records)));
    surveyedRegistrations_ = host_.registrations.size();
  }
  return *survey_;
}

const std::vector<Method>& PluginSession::methods() { return survey().methods; }

std::optional<Method> PluginSession::find(std::string_view name, std::string* why) {
  const RecordSurvey& s = survey();
  for (const Method& m : s.methods)
    if (named(m.className, m.declaration.name, m.global(), name)) return m;
  if (why == nullptr) return std::nullopt;
  for (auto& skipped : s.skipped)
    if (named(skipped.className, skipped.name, skipped.className.empty(), name)) {
      *why = skipped.line;
      return std::nullopt;
    }
  *why = "the plug-in registered no method " + std::string(name);
  for (size_t i = 0; i < s.skipped.size(); ++i)
    *why += (i ? "; " : " (entries that cannot be read: ") + s.skipped[i].line;
  if (!s.skipped.empty()) *why += ")";
  return std::nullopt;
}

JudgedCall PluginSession::call(const Method& method, const std::vector<Argument>& arguments, REALobjectStruct* self) {
  JudgedCall refused;
  std::vector<Value> values;
  bool fit = valuesFor(method.declaration, arguments.size(), values, refused.refusal,
                       [&](size_t i, const Parameter& p, Value& value, std::string& error) {
                         if (arguments[i].fresh) {
                           value = newInstance(host_, p.type);  // the host's, lent to the method
                           return true;
                         }
                         if (convert(arguments[i].value, typeNamed(p.type), value, error, elementTypeOf(p.type))) return true;
                         error = "argument " + std::to_string(i + 1) + " (" + parameterText(p) + "): " + error;
                         return false;
                       });
  return fit ? judge(method, values, self) : refused;
}

JudgedCall PluginSession::call(const Method& method, const std::vector<std::string>& arguments, const Ready& ready) {
  const Declaration& d = method.declaration;
  JudgedCall refused;
  std::vector<Value> values;
  bool fit = valuesFor(d, arguments.size(), values, refused.refusal,
                       [&](size_t i, const Parameter& p, Value& value, std::string& error) {
                         TypeKind type = typeNamed(p.type);
                         if (type == TypeKind::Object && arguments[i] == "new") {
                           value = newInstance(host_, p.type);
                           return true;
                         }
                         if (parseValue(arguments[i], type, value, error, nullptr, elementTypeOf(p.type))) return true;
                         error = "argument " + std::to_string(i + 1) + " of " + d.name + " (" + parameterText(p) + "): " + error;
                         return false;
                       });
  if (!fit) return refused;
  REALobjectStruct* self = ready();
  if (!method.global() && self == nullptr) return {};
  return judge(method, values, self);
}

JudgedCall PluginSession::judge(const Method& method, const std::vector<Value>& values, REALobjectStruct* self) {
  const Declaration& d = method.declaration;
  size_t registered = host_.registrations.size();
  CallOutcome outcome;
  {
    Step step(d.name);
    outcome = invokeMethod(host_, method, method.global() ? nullptr : self, values);
  }
  JudgedCall judged;
  judged.made = outcome.ok;
  judged.refusal = std::move(outcome.error);
  judged.result = std::move(outcome.result);
  judged.nilHandle = outcome.nilHandle;
  // What the method registered while it ran is checked as the start-up's records are, against the
  // memory of the plug-in the method is in.
  if (host_.registrations.size() != registered) {
    LoadedMemory memory = loadedMemoryHolding({reinterpret_cast<const void*>(method.definition->function)});
    for (Finding& f : checkRegistrationsSince(host_, memory, registered)) {
      f.line = "after " + d.name + ": " + f.line;
      judged.records.push_back(std::move(f));
    }
  }
  // (The words "after Name" are made only for a line to report: a fuzz run makes millions of calls.)
  for (Host::LedgerLine& line : host_.ledger())
    if (auto [seen, fresh] = seenLedger_.try_emplace(std::move(line.text), ""); fresh) {
      seen->second = "after " + d.name;
      line.text = seen->first;
      judged.ledger.push_back(seen->second + ": " + reported(line));
    }
  return judged;
}

std::vector<std::string> PluginSession::newLedgerLines(const std::string& when) {
  std::vector<std::string> added;
  for (const Host::LedgerLine& line : host_.ledger())
    if (seenLedger_.try_emplace(line.text, when).second) added.push_back(when + ": " + reported(line));
  return added;
}

void PluginSession::acceptLedger() {
  for (std::string& line : host_.ledgerLines()) seenLedger_.try_emplace(std::move(line), "");
}

std::vector<std::string> PluginSession::ledgerNow() {
  std::vector<std::string> lines;
  for (const Host::LedgerLine& line : host_.ledger()) {
    auto seen = seenLedger_.find(line.text);
    bool afterCall = seen != seenLedger_.end() && !seen->second.empty();
    lines.push_back(afterCall ? seen->second + ": " + reported(line) : reported(line));
  }
  return lines;
}

std::string PluginSession::written(const Method& method, const std::vector<Argument>& arguments) const {
  return callText(host_, method, arguments);
}

}  // namespace sim
