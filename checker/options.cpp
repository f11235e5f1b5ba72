/*
 * Turns the argument list into one Options value in a single pass from left to right, then tests
 * the options against each other once all of them are known. Each refusal goes through fail, which
 * prints its message and ends the process, so the code after a test can count on the value being
 * good. Calls are parsed and input files are read here too, so a malformed call or an unreadable
 * file ends the tool before a plug-in is loaded.
 */
#include "options.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <rbplugin/testkit/host.h>
#include "testkit/supervision/supervisor.h"
#include "tool_output.h"
#include "testkit/loading/file_bytes.h"

namespace {

constexpr size_t kMostReplayBytes = size_t(64) << 20;  // far past any input a fuzzer writes

// 64 << 20 is 67108864 bytes, the limit handed to readFileBytes for a --calls-from file.
constexpr size_t kMostCallsFileBytes = size_t(64) << 20;

// --calls-from FILE: a call in call notation on each line, read as --call reads one; blank lines
// are skipped.
void readCallsFrom(const std::string& path, std::vector<sim::CallText>& calls) {
  std::vector<unsigned char> bytes;
  std::string why = sim::readFileBytes(path, kMostCallsFileBytes, bytes);
  if (!why.empty()) fail("--calls-from " + path + ": " + why, 2);
  std::string text(bytes.begin(), bytes.end());
  size_t lineNumber = 0;
  // A newline at the end of the file starts no further line: "a\nb\n" has size 4, the second line
  // ends at 3, and start becomes 4, which ends the loop. A last line without a newline is still
  // read, since end is then the text's size.
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Counted before blank lines are skipped, so that the number in an error message is the line's
    // place in the file.
    ++lineNumber;
    std::string line = text.substr(start, end - start);
    // A file with CRLF line ends leaves a carriage return here, which would otherwise reach
    // parseCall as part of the call.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    sim::CallText call;
    std::string error;
    if (!sim::parseCall(line, call, error)) fail("--calls-from " + path + ":" + std::to_string(lineNumber) + ": " + error, 2);
    calls.push_back(call);
  }
}

}  // namespace

const char kUsage[] =
    "usage: plugin-host PLUGIN.so [--check] [--strict] [--sandbox] [--host-version V] [--without ENTRY]... [--set PROPERTY=VALUE]...\n"
    "                   [--call 'Method(arguments)']... [--calls-from FILE] [--log TEXT]... [--time-limit SECONDS]\n"
    "                   [--junit FILE] [--in-process]\n"
    "  --check   report every fault found, one line each; exit 1 when there is one\n"
    "  --strict  every note is a fault too: a declaration the kit does not read, unnamed flag bits\n"
    "  --sandbox for a plug-in not trusted: it may start no process or program, open no socket and\n"
    "            write no file; a try ends it with a fault\n"
    "  --call    runs in order on one object; arguments as their declared types:\n"
    "            \"text\", 42, 2.5, true, &hFF8000 (color), nil or new (an object)\n"
    "  --calls-from  the calls of FILE, one on each line, in order with the --call options\n"
    "  --time-limit  seconds each step of the plug-in may take (default 5; 0 for none)\n"
    "  --in-process  runs the plug-in in this process, unsupervised (no child, no time limit, no\n"
    "            signal handler of the kit's), so that gdb --args stops at its fault\n"
    "       plugin-host PLUGIN.so --fuzz [--runs N] [--seed S] [--method NAME]... [--set PROPERTY=VALUE]... [--time-limit SECONDS]\n"
    "  --fuzz    calls each method (or those named) N times (default 10000) with arguments made from its\n"
    "            declaration, edge values first; stops at the first fault, shrinks the call and prints it\n"
    "  --junit   with --check, also write the check to FILE as JUnit XML: a testcase for the file,\n"
    "            the start-up and each call, with its faults as the testcase's failure\n"
    "       plugin-host PLUGIN.so --replay FILE --method NAME [--set PROPERTY=VALUE]...\n"
    "  --replay  decodes a fuzzer's input (a crash file of rb_add_plugin_fuzzer) to the call of NAME it\n"
    "            made, prints it as a --call and makes it with --check";

// The output is flushed before the message is written, so that what the tool printed earlier comes
// first where both streams go to one place. It must not return: callers go on as if the refused
// case could not occur.
void fail(const std::string& message, int status) {
  fflush(toolOut());
  fprintf(toolErr(), "plugin-host: %s\n", message.c_str());
  fflush(toolErr());
  sim::finishSupervisedWork(status);
  exit(status);
}

// Within single quotes a shell takes every character as it is, except the quote itself. Each quote
// therefore closes the word, adds an escaped quote and opens the word again: it's becomes
// 'it'\''s'. Empty text gives '', which is still one argument.
std::string shellWord(const std::string& text) {
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "'" + quoted + "'";
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances i, so the loop does not read the value as an option. The next argument is taken
    // whatever it looks like: "--log --check" logs the text --check and turns no check on.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(a + " needs a value\n" + kUsage, 2);
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      puts(kUsage);
      exit(0);
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--strict") {
      o.strict = true;
    } else if (a == "--sandbox") {
      o.sandbox = true;
    } else if (a == "--in-process") {
      o.inProcess = true;
    } else if (a == "--host-version") {
      std::string v = value();
      char* end = nullptr;
      // strtod sets errno only on an error, so an ERANGE left from an earlier call would refuse a
      // good number.
      errno = 0;
      o.hostVersion = strtod(v.c_str(), &end);
      // An end at the start means that no number was read, and a character at end means text after
      // it, as in "2010x". strtod also accepts "inf" and "nan", which isfinite refuses.
      if (end == v.c_str() || *end || errno == ERANGE || !isfinite(o.hostVersion))
        fail("--host-version takes a finite number, such as 2010.029; got " + v, 2);
    } else if (a == "--time-limit") {
      std::string v = value();
      char* end = nullptr;
      errno = 0;
      o.timeLimit = strtod(v.c_str(), &end);
      // 86400 seconds is one day. A NaN would pass both range comparisons, so isfinite has to be
      // tested as well.
      if (end == v.c_str() || *end || errno == ERANGE || !isfinite(o.timeLimit) || o.timeLimit < 0 || o.timeLimit > 86400)
        fail("--time-limit takes seconds from 0 (no limit) to 86400, such as 2.5; got " + v, 2);
    } else if (a == "--without") {
      std::string entry = value();
      if (!sim::Host::entries().count(entry))
        fail("--without " + entry + ": the host has no entry " + entry + " to take away", 2);
      o.without.push_back(entry);
    } else if (a == "--set") {
      std::string v = value();
      // Only the first '=' divides, so "Title=a=b" sets Title to "a=b", and "Title=" sets it to
      // empty text. A missing name, as in "=x", is refused.
      size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) fail("--set takes PROPERTY=VALUE; got " + v, 2);
      o.properties.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--log") {
      o.logLines.push_back(value());
    } else if (a == "--call") {
      std::string call = value();
      if (call.find_first_not_of(" \t") == std::string::npos)
        fail("--call needs a call, such as 'Greet(\"Ann\")'; got an empty one", 2);
      // A call that is not a call is refused with the command line, before any check runs.
      sim::CallText parsed;
      std::string error;
      if (!sim::parseCall(call, parsed, error)) fail(error, 2);
      o.calls.push_back(parsed);
    } else if (a == "--calls-from") {
      // Appends to the list that --call fills, which keeps the calls of both options in
      // command-line order.
      readCallsFrom(value(), o.calls);
    } else if (a == "--fuzz") {
      o.fuzz = true;
    } else if (a == "--runs" || a == "--seed") {
      std::string v = value();
      char* end = nullptr;
      errno = 0;
      unsigned long long n = strtoull(v.c_str(), &end, 10);
      // strtoull would skip leading blanks and take a sign, turning "-1" into
      // 18446744073709551615, so the first character must be a digit.
      bool whole = !v.empty() && isdigit((unsigned char)v[0]) && *end == 0 && errno != ERANGE;
      // The upper bound also keeps the conversion to long below exact, even where long has 32
      // bits.
      if (a == "--runs" && (!whole || n < 1 || n > 100000000)) fail("--runs takes a count from 1 to 100000000; got " + v, 2);
      if (a == "--seed" && !whole) fail("--seed takes a whole number from 0 to 18446744073709551615; got " + v, 2);
      (a == "--runs" ? void(o.fuzzRuns = long(n)) : void(o.fuzzSeed = n));
    } else if (a == "--replay") {
      o.replayFile = value();
    } else if (a == "--method") {
      o.fuzzMethods.push_back(value());
    } else if (a == "--junit") {
      o.junit = value();
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" does not come here: it is taken as the plug-in's path.
      fail("unknown option " + a + "\n" + kUsage, 2);
    } else if (o.plugin.empty()) {
      o.plugin = a;
    } else {
      fail("one plug-in at a time; also got " + a, 2);
    }
  }
  // The tests from here on wait for the end of the loop, so the order in which options are given
  // makes no difference to them.
  if (o.plugin.empty()) fail(std::string("no plug-in given\n") + kUsage, 2);
  if (o.fuzz && (o.check || !o.calls.empty() || !o.logLines.empty()))
    fail("--fuzz makes its own calls: it goes without --check, --call, --calls-from and --log", 2);
  if (o.sandbox && o.fuzz) fail("--sandbox allows the plug-in no new processes, and --fuzz makes one for each run: give one of them", 2);
  if (o.inProcess && (o.fuzz || o.sandbox || !o.junit.empty()))
    fail("--in-process runs the calls given in this process: --fuzz, --sandbox and --junit need the plug-in in a child", 2);
  // Stands before --replay turns check on below, so --junit with --replay needs --check written
  // out.
  if (!o.junit.empty() && !o.check) fail("--junit writes the report of a check: give --check too", 2);
  if (!o.replayFile.empty()) {
    if (o.fuzz || !o.calls.empty()) fail("--replay makes the one call its file holds: it goes without --fuzz, --call and --calls-from", 2);
    // Both no method and a second one are refused, since the bytes are decoded for one method's
    // declaration.
    if (o.fuzzMethods.size() != 1) fail("--replay FILE needs the method the file was made for, once: --method NAME", 2);
    std::string why = sim::readFileBytes(o.replayFile, kMostReplayBytes, o.replayBytes);
    if (!why.empty()) fail("--replay " + o.replayFile + ": " + why, 2);
    o.check = true;
  }
  return o;
}
