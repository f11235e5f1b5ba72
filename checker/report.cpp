/*
 * Counts findings and sends each one where its process requires. The supervised child counts a
 * finding and passes it to the parent, where take feeds it to the same methods, which count it
 * again, keep it in the journal and print it. Each process thus has its own counts, and finish
 * turns them into its exit status.
 */
#include "report.h"

#include <stdio.h>
#include <stdlib.h>

#include "testkit/supervision/supervisor.h"
#include "junit_report.h"
#include "options.h"
#include "tool_output.h"

// In the supervised child a finding is a report for the parent, which shows, counts and keeps it.
void Report::startCase(const std::string& name) {
  if (sim::supervised()) return sim::sendToSupervisor(kCaseReport, name);
  if (journal_) journal_->startCase(name);
}

void Report::fault(const std::string& line) {
  // Counted before the child returns below, because the child's own finish and faults() depend on
  // it.
  ++faults_;
  if (sim::supervised()) return sim::sendToSupervisor(kFaultReport, line);
  if (journal_) journal_->fault(line);
  fflush(toolOut());
  if (checkMode_) fprintf(toolOut(), "fault: %s\n", line.c_str());
  else fprintf(toolErr(), "plugin-host: %s\n", line.c_str());
  fflush(toolOut());
}

void Report::note(const std::string& line) {
  // A strict note adds to the faults only, and the child already sends it as a fault.
  if (strict_) return fault(line);
  ++notes_;
  if (sim::supervised()) return sim::sendToSupervisor(kNoteReport, line);
  if (journal_) journal_->note(line);
  fprintf(toolOut(), "note: %s\n", line.c_str());
}

void Report::refuse(const std::string& line, int status) {
  // fail does not return, so the fault below is reached in check mode only.
  if (!checkMode_) fail(line, status);
  fault(line);
}

void Report::fatal(const std::string& line) {
  fault(line);
  int status = finish();
  sim::finishSupervisedWork(status);
  exit(status);
}

void Report::take(char kind, std::string_view text) {
  std::string line(text);
  if (kind == kCaseReport) startCase(line);
  else if (kind == kFaultReport) fault(line);
  else if (kind == kNoteReport) note(line);
  else if (kind == kToolOut || kind == kToolErr) {
    // Written by length and flushed at once, so that the child's lines keep their place among the
    // parent's.
    FILE* to = kind == kToolOut ? stdout : stderr;
    fwrite(text.data(), 1, text.size(), to);
    fflush(to);
  }
}

int Report::finish() const {
  // The summary is the parent's: the last line of the report, made from what it counted itself.
  if (sim::supervised()) return faults_ > 0 ? 1 : 0;
  if (checkMode_ && faults_ == 0) fprintf(toolOut(), "check: clean\n");
  if (checkMode_ && faults_ > 0) fprintf(toolOut(), "check: %d fault(s)\n", faults_);
  return faults_ > 0 ? 1 : 0;
}
