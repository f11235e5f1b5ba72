// Fuzzing methods from their declarations: many calls of each, with the edge values of each
// declared type first and random ones after them (fuzz_values.h), each call under supervision and
// followed by a look at the reference ledger. The calls run in a supervised child, many in one,
// which keeps on a page it shares with this process the call it is in; a failing call is made
// again from (seed, method, index) and shrunk, each simpler candidate in a fresh child.
//
// An exception a method raises is the host program's, not a fault: the host takes it, as it does
// between the kit's calls. A reference the call leaves behind is one.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <rbplugin/testkit/method.h>

namespace sim {

class FuzzCaller;
class PluginSession;

constexpr uint64_t kDefaultFuzzSeed = 1;
constexpr long kDefaultFuzzRuns = 10000;

struct FuzzSettings {
  uint64_t seed = kDefaultFuzzSeed;
  long runs = kDefaultFuzzRuns;  // calls of each method
  double shrinkSeconds = 30;     // shrinking stops after this long with the smallest call so far
  // The object a class method runs on, made once in each process that calls methods of its class
  // (for a class extension's method, once for each call), after the call's fresh arguments. By
  // default a new instance.
  std::function<REALobjectStruct*(const Method&)> selfFor;
};

struct FuzzFinding {
  std::string fault;  // one line, as the checker words the fault of that call
  std::string call;   // the smallest failing call found, in call notation (callText): Name(nil, -1)
  bool alone = true;  // false when the call failed only after the calls before it in the run
  long index = 0;     // which call of its method first failed
  // The shortest sequence of calls found that fails in the same way, `call` last, in call
  // notation: `call` alone when it fails alone; empty when no sequence made again showed it.
  std::vector<std::string> calls;
  // The same calls as statements of a fixture's test (plugin_test.h): call("Halve", {-1});
  std::vector<std::string> testCode;
};

struct FuzzReport {
  long calls = 0;  // calls made, the failing one included
  std::optional<FuzzFinding> finding;
};

// A fault with what varies as a call shrinks left out (texts in quotes, numbers, addresses, the
// frames below the innermost): a simpler call, or the call made again alone, must fail in the
// same way to show the same fault.
std::string faultShape(const std::string& fault);

// Fuzzes each method in turn, stopping at the first fault. Runs in the process that loaded and
// started the plug-in; its own host is left as it was.
FuzzReport fuzz(PluginSession& session, const std::vector<Method>& methods, const FuzzSettings& settings);

// For a coverage-guided fuzzer (rb_add_plugin_fuzzer): calls of one method, each with the
// arguments an input's bytes decode to (any bytes make a call, as the checker's --replay reads
// them), judged as every call is.
class BytesFuzzer {
 public:
  BytesFuzzer(PluginSession& session, const Method& method);
  ~BytesFuzzer();
  BytesFuzzer(const BytesFuzzer&) = delete;
  BytesFuzzer& operator=(const BytesFuzzer&) = delete;
  // The call's fault in one line, or "" for none; with a fault, `call` is the call in call notation.
  std::string call(const uint8_t* data, size_t size, std::string& call);

 private:
  PluginSession& session_;
  Method method_;
  FuzzSettings settings_;
  std::unique_ptr<FuzzCaller> caller_;
};

}  // namespace sim
