/*
 * Prints and counts faults and notes; fatal ends the process.
 */
#include "tools/findings.h"

#include <stdio.h>
#include <stdlib.h>

void Findings::fault(const std::string& line) {
  ++faults_;
  // Flushed first so that earlier output precedes a fault sent to standard error.
  fflush(stdout);
  if (checkMode_) printf("fault: %s\n", line.c_str());
  else fprintf(stderr, "plugin-host: %s\n", line.c_str());
  fflush(stdout);
}

void Findings::note(const std::string& line) {
  ++notes_;
  printf("note: %s\n", line.c_str());
}

void Findings::fatal(const std::string& line) {
  fault(line);
  if (checkMode_) printf("check: %d fault(s)\n", faults_);
  exit(1);
}
