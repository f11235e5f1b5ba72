// plugin-host's command line, refused with one line when it asks for what the tool cannot honour.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testkit/calls/call_notation.h"
#include <rbplugin/testkit/supervision.h>

extern const char kUsage[];

struct Options {
  std::string plugin;
  bool check = false;
  bool strict = false;  // every note is a fault
  bool sandbox = false;  // the plug-in's process may start nothing, open no socket, write no file
  bool inProcess = false;  // the plug-in runs in this process, unsupervised, for a debugger
  double hostVersion = 2012.021;
  std::vector<std::string> without;
  std::vector<std::pair<std::string, std::string>> properties;  // --set NAME=VALUE, in order
  std::vector<sim::CallText> calls;  // read once, as given
  std::vector<std::string> logLines;
  std::string junit;  // --junit FILE: the check as JUnit XML too
  double timeLimit = sim::defaultTimeLimit();  // seconds each step of the plug-in may take; 0 for none
  // --fuzz: calls of each method (or of those named) with arguments made from their declarations
  bool fuzz = false;
  long fuzzRuns = 10000;
  unsigned long long fuzzSeed = 1;
  std::vector<std::string> fuzzMethods;
  // --replay FILE --method NAME: a coverage-guided fuzzer's input, decoded to one call of NAME
  std::string replayFile;
  std::vector<unsigned char> replayBytes;
};

// Exits with status 2 and one line on standard error for a command line it refuses.
Options parseOptions(int argc, char** argv);

[[noreturn]] void fail(const std::string& message, int status = 1);

// A word of a command line for a shell, as the tool prints one for an author to paste: in single
// quotes, a quote inside written as '\''.
std::string shellWord(const std::string& text);
