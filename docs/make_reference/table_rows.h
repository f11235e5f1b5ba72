// The rows of the wrapper tables, as the compiler reads them.
#pragma once

#include <string>
#include <vector>

struct TableRow {
  std::string file;  // rbplugin/NAME.inc
  int line;          // the row's line in it
  std::string operation, result;
  std::string entry;  // empty when the row's comment names it (a wrapper written by hand)
  std::string whileLacking;
  std::string note;  // what the row's kind says of it, before the row's own comment
};

// Every row of every table, in the order rbplugin/wrappers.h includes the tables.
std::vector<TableRow> tableRows();
