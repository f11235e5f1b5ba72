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

// The findings by testcase, kept in an unlinked file that the supervised child appends to as it
// goes: what it found before it crashed is still there when the parent writes the report, and a
// fault the parent adds (the crash) falls to the testcase the child was in.
class Journal {
 public:
  // False when no temporary file can be made.
  bool open();
  void startCase(const std::string& name);
  void fault(const std::string& line) { append('F', line); }
  void note(const std::string& line) { append('N', line); }
  // The cases so far; the last one runs until now.
  std::vector<ReportCase> read() const;

 private:
  void append(char kind, const std::string& text);
  int fd_ = -1;
};

// Text as XML character data or an attribute value: markup characters as entities, and what XML
// cannot hold at all (control bytes, bytes that are not well-formed UTF-8) as \xNN.
std::string xmlEscaped(std::string_view text);

// The suite, written to `out`; false when it could not be written.
bool writeJunit(FILE* out, const std::string& suiteName, const std::vector<ReportCase>& cases);
