// --junit FILE: the run as a JUnit XML test suite, as CI test reporters read it. Each part of the
// check is a testcase (the file, the start-up, each call, ...); its faults are the testcase's
// <failure>, its notes its <system-out>.
#pragma once

#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

struct ReportCase {
  std::string name;
  double seconds = 0;
  std::vector<std::string> faults, notes;
};

// The findings by testcase, kept by the parent as the child reports them, on the parent's clock:
// a fault the parent adds itself (the crash) falls to the testcase the child was in.
class Journal {
 public:
  void startCase(const std::string& name);
  void fault(const std::string& line);
  void note(const std::string& line);
  // The cases so far; the last one runs until now.
  std::vector<ReportCase> read() const;

 private:
  std::vector<ReportCase> cases_;
  double started_ = 0;  // when the last case began
};

// The suite written whole to `path` by way of a new file beside it, renamed over it: nothing of
// an earlier file or of a descriptor held meanwhile is left in it. False when it could not be.
bool writeJunitFile(const std::string& path, const std::string& suiteName, const std::vector<ReportCase>& cases);
// Whether a report can be written there: a file beside it can be made (and is removed).
bool canWriteBeside(const std::string& path);

// Text as XML character data or an attribute value: markup characters as entities, and what XML
// cannot hold at all (control bytes, bytes that are not well-formed UTF-8) as \xNN.
std::string xmlEscaped(std::string_view text);

// The suite, written to `out`; false when it could not be written.
bool writeJunit(FILE* out, const std::string& suiteName, const std::vector<ReportCase>& cases);
