// The checker's report: what plugin-host finds wrong with a plug-in, one line per finding (a fault
// or a note), naming what and where. Faults make the tool exit non-zero; notes are shown and do
// not, unless strict makes each a fault. In the supervised child each finding goes to the parent,
// whose report shows, counts and keeps it, and ends with the summary.
#pragma once

#include <string>
#include <string_view>

class Journal;

// The reports of the supervised child's findings, beside the tool's output (tool_output.h).
constexpr char kCaseReport = 'C', kFaultReport = 'F', kNoteReport = 'N';

class Report {
 public:
  // checkMode: every finding on standard output as "fault: ..." or "note: ..." (the report of
  // --check); otherwise faults go to standard error as "plugin-host: ...".
  explicit Report(bool checkMode, bool strict = false) : checkMode_(checkMode), strict_(strict) {}
  // With --junit: every finding is also kept in the journal, under the part of the check it
  // belongs to, which begins with startCase (a no-op without a journal).
  void keepIn(Journal* journal) { journal_ = journal; }
  void startCase(const std::string& name);
  void fault(const std::string& line);
  void note(const std::string& line);
  // What the tool was asked for and cannot do (a call that cannot be made, a value that does not
  // fit): in check mode a fault, and the check goes on; otherwise the tool ends with the line and
  // `status`.
  void refuse(const std::string& line, int status = 1);
  // A fault after which nothing more can be found: reported, then the process ends with the
  // summary and status 1.
  [[noreturn]] void fatal(const std::string& line);
  // A report of the supervised child's, as the parent takes it: a finding, a case, or a line
  // the child's tool printed.
  void take(char kind, std::string_view text);
  // The exit status: 1 after a fault, else 0. In check mode it ends the report with a summary line,
  // "check: clean" or "check: N fault(s)".
  int finish() const;
  int faults() const { return faults_; }
  int notes() const { return notes_; }
  bool checkMode() const { return checkMode_; }

 private:
  bool checkMode_, strict_;
  int faults_ = 0, notes_ = 0;
  Journal* journal_ = nullptr;
};
