// Finding a registered method by the name its declaration gives it. Only entries that passed the
// start-up checks of records are found: the others may point anywhere.
#include <rbplugin/testkit/methods.h>

#include <rbplugin/testkit/record_checks.h>

namespace sim {
namespace {

RecordSurvey surveyOf(const Host& host) {
  std::vector<const void*> records;
  for (auto& registration : host.registrations) records.push_back(registration.second);
  return surveyRecords(host, loadedMemoryHolding(records));
}

bool named(const std::string& className, const std::string& name, bool global, std::string_view wanted) {
  size_t dot = wanted.find('.');
  if (dot == std::string_view::npos) return name == wanted;
  return !global && className == wanted.substr(0, dot) && name == wanted.substr(dot + 1);
}

}  // namespace

std::vector<Method> registeredMethods(const Host& host) { return surveyOf(host).methods; }

std::optional<Method> findMethod(const Host& host, std::string_view name, std::string* why) {
  RecordSurvey survey = surveyOf(host);
  for (Method& m : survey.methods)
    if (named(m.className, m.declaration.name, m.global(), name)) return m;
  if (why == nullptr) return std::nullopt;
  for (auto& skipped : survey.skipped)
    if (named(skipped.className, skipped.name, skipped.className.empty(), name)) {
      *why = skipped.line;
      return std::nullopt;
    }
  *why = "the plug-in registered no method " + std::string(name);
  for (size_t i = 0; i < survey.skipped.size(); ++i)
    *why += (i ? "; " : " (entries that cannot be read: ") + survey.skipped[i].line;
  if (!survey.skipped.empty()) *why += ")";
  return std::nullopt;
}

}  // namespace sim
