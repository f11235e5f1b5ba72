/*
 * Counts each finding, prints it and copies it to the journal if one is set; the fault count alone
 * decides the exit status.
 */
#include "report.h"

#include <stdio.h>
#include <stdlib.h>

#include <rbplugin/testkit/supervisor.h>
#include "junit_report.h"

void Report::startCase(const std::string& name) {
  if (journal_) journal_->startCase(name);
}

void Report::fault(const std::string& line) {
  ++faults_;
  sim::countFault();
  if (journal_) journal_->fault(line);
  // Flushing before and after keeps earlier standard output ahead of a fault sent to standard
  // error, and leaves nothing buffered if the process dies next.
  fflush(stdout);
  if (checkMode_) printf("fault: %s\n", line.c_str());
  else fprintf(stderr, "plugin-host: %s\n", line.c_str());
  fflush(stdout);
}

void Report::note(const std::string& line) {
  // Takes the whole fault path, so notes_ does not grow.
  if (strict_) return fault(line);
  ++notes_;
  if (journal_) journal_->note(line);
  printf("note: %s\n", line.c_str());
}

void Report::fatal(const std::string& line) {
  fault(line);
  int status = finish();
  sim::finishSupervisedWork();
  exit(status);
}

int Report::finish() const {
  if (checkMode_ && faults_ == 0) printf("check: clean\n");
  if (checkMode_ && faults_ > 0) printf("check: %d fault(s)\n", faults_);
  return faults_ > 0 ? 1 : 0;
}
