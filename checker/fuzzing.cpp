#include "fuzzing.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include <rbplugin/testkit/fuzz.h>
#include "testkit/fuzzing/fuzz_bytes.h"
#include "testkit/simulated_host/printable.h"
#include "testkit/supervision/supervisor.h"
#include "calls.h"
#include "tool_output.h"

namespace {

sim::Method methodNamed(sim::PluginSession& session, const std::string& name) {
  std::string why;
  std::optional<sim::Method> method = session.find(name, &why);
  if (!method) fail("--method " + sim::printable(name) + ": " + why, 2);
  return *method;
}

// The reproduce line made as an author would paste it: a fresh plugin-host --check with the calls
// (`callWords`: --call ... or --calls-from FILE). True when that check shows the fault, in the same
// shape (a file's own faults, such as a sanitized build's runtimes, are not it).
bool reproduces(const Options& options, const std::vector<std::string>& sets, const std::vector<std::string>& callWords,
                const std::string& fault) {
  std::vector<std::string> words = {"plugin-host", options.plugin, "--check"};
  words.insert(words.end(), callWords.begin(), callWords.end());
  words.insert(words.end(), {"--time-limit", std::to_string(options.timeLimit)});
  char version[32];
  snprintf(version, sizeof version, "%.17g", options.hostVersion);
  words.insert(words.end(), {"--host-version", version});
  for (const std::string& entry : options.without) words.insert(words.end(), {"--without", entry});
  for (const std::string& set : sets) words.insert(words.end(), {"--set", set});
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  bool ran = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; ran && ((n = read(report[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
    if (n > 0) shown.append(buffer, size_t(n));
  close(report[0]);
  int status = 0;
  while (ran && waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  std::string wanted = sim::faultShape(fault);
  for (size_t start = 0, end; start < shown.size(); start = end + 1) {
    end = shown.find('\n', start);
    if (end == std::string::npos) end = shown.size();
    std::string_view line(shown.data() + start, end - start);
    if (line.substr(0, 7) == "fault: " && sim::faultShape(std::string(line.substr(7))) == wanted) return true;
  }
  return false;
}

}  // namespace

int fuzzMethods(sim::PluginSession& session, const Options& options, Report& report) {
  sim::Host& host = session.host();
  std::vector<sim::Method> methods;
  for (auto& name : options.fuzzMethods) methods.push_back(methodNamed(session, name));
  if (options.fuzzMethods.empty()) methods = session.methods();
  sim::FuzzSettings settings;
  settings.seed = options.fuzzSeed;
  settings.runs = options.fuzzRuns;
  // The objects the methods run on are made here, once: a --set value that does not fit ends the
  // tool before any call, and the calling children share them (a class extension's, a model).
  std::map<std::string, REALobjectStruct*> selves;
  for (const sim::Method& m : methods)
    if (!m.global() && !selves.count(m.className))
      selves[m.className] = newSelf(host, m.className, options, [](const std::string&, const std::string& error) { fail(error, 2); });
  // A class extension's calls each take a new object with the same properties, as --check gives
  // a call that names its class.
  settings.selfFor = [&](const sim::Method& m) {
    if (!m.extension) return selves.at(m.className);
    return newSelf(host, m.className, options, [](const std::string&, const std::string& error) { fail(error, 2); });
  };
  fprintf(toolOut(), "fuzzing %zu method(s), %ld call(s) each, seed %llu\n", methods.size(), options.fuzzRuns, options.fuzzSeed);
  fflush(toolOut());
  sim::FuzzReport run = sim::fuzz(session, methods, settings);
  if (!run.finding) {
    fprintf(toolOut(), "fuzz: %ld calls, no fault\n", run.calls);
    return 0;
  }
  const sim::FuzzFinding& f = *run.finding;
  report.fault(f.fault);
  if (f.calls.size() > 1)
    report.note("call " + std::to_string(f.index) + " failed only after the calls before it; the shortest sequence found that shows it has " +
                std::to_string(f.calls.size()) + " calls");
  else if (!f.alone)
    report.note("call " + std::to_string(f.index) + " failed only after the calls before it; alone it does not");
  // The reproduce line is the parent's to try and print: the check it makes can take longer than
  // the time limit this process keeps to.
  std::string finding = f.fault;
  for (const std::string& call : f.calls.empty() ? std::vector<std::string>{f.call} : f.calls) finding += '\0' + call;
  sim::sendToSupervisor(kReproduceReport, finding);
  fprintf(toolOut(), "fuzz: %ld calls, a fault\n", run.calls);
  return 1;
}

namespace {

// A reproduce line longer than this is no line to paste: its calls go to a file instead. Far
// below the 128 KiB the kernel allows one argument, at about what a terminal shows in a screenful.
constexpr size_t kMostCallCharacters = 4096;

// The calls file of a run: in the working directory, named after the plug-in, where the author
// who ran the tool finds it and nothing of the system's temporary directory is left behind.
std::string callsFilePath(const Options& options) {
  std::string name = options.plugin.substr(options.plugin.rfind('/') + 1);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
  char here[4096];
  std::string directory = getcwd(here, sizeof here) ? here : ".";
  return directory + "/" + name + ".fuzz.calls";
}

bool writeCallsFile(const std::string& path, const std::vector<std::string>& calls) {
  FILE* file = fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  for (const std::string& call : calls) fprintf(file, "%s\n", call.c_str());
  return fclose(file) == 0;
}

}  // namespace

void showReproduceLine(const Options& options, Report& report, const std::string& finding) {
  std::vector<std::string> parts;
  for (size_t start = 0, end;; start = end + 1) {
    end = finding.find('\0', start);
    parts.push_back(finding.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
  }
  std::string fault = parts.front();
  std::vector<std::string> calls(parts.begin() + 1, parts.end());
  // The run's conditions go on the line with its calls: pasted alone, it makes them again.
  std::string setWords;
  std::vector<std::string> sets;
  if (options.hostVersion != Options().hostVersion) {
    char version[32];
    snprintf(version, sizeof version, "%.17g", options.hostVersion);
    setWords += "--host-version " + shellWord(version) + " ";
  }
  for (const std::string& entry : options.without) setWords += "--without " + shellWord(entry) + " ";
  for (auto& [name, value] : options.properties) {
    sets.push_back(name + "=" + value);
    setWords += "--set " + shellWord(sets.back()) + " ";
  }
  std::vector<std::string> callWords;
  std::string shown, callsFile;
  for (const std::string& call : calls) {
    callWords.insert(callWords.end(), {"--call", call});
    shown += (shown.empty() ? "" : " ") + std::string("--call ") + shellWord(call);
  }
  if (shown.size() > kMostCallCharacters) {
    callsFile = callsFilePath(options);
    if (writeCallsFile(callsFile, calls)) {
      callWords = {"--calls-from", callsFile};
      shown = "--calls-from " + shellWord(callsFile);
    } else {
      report.note("cannot write the calls to " + callsFile + ": " + strerror(errno));
      callsFile.clear();
    }
  }
  // A reproduce line is printed only once it has shown the fault as --check makes it; else the
  // run that does show it is the one to make again.
  if (reproduces(options, sets, callWords, fault)) {
    fprintf(toolOut(), "reproduce: %s%s\n", setWords.c_str(), shown.c_str());
    return;
  }
  if (!callsFile.empty()) unlink(callsFile.c_str());
  std::string named;
  for (const std::string& m : options.fuzzMethods) named += " --method " + shellWord(m);
  report.note("--check " + shown + (calls.size() == 1 ? " alone" : "") + " finds no fault; the run that does:");
  fprintf(toolOut(), "reproduce: %s--fuzz --seed %llu --runs %ld%s\n", setWords.c_str(), options.fuzzSeed,
          options.fuzzRuns, named.c_str());
}

sim::CallText replayedCall(sim::PluginSession& session, const Options& options) {
  sim::Method method = methodNamed(session, options.fuzzMethods.front());
  const std::vector<unsigned char>& bytes = options.replayBytes;
  std::vector<sim::Argument> arguments = sim::argumentsFromBytes(method.declaration, bytes.data(), bytes.size());
  std::string text = sim::callText(session.host(), method, arguments);
  fprintf(toolOut(), "reproduce: --call %s\n", shellWord(text).c_str());
  // The kit writes what it reads: the text is a call.
  sim::CallText call;
  std::string error;
  if (!sim::parseCall(text, call, error)) fail(error, 2);
  return call;
}
