// Writes the reference of the kit's public names (Markdown, into OUTPUT): the wrapper tables'
// rows as the compiler reads them (table_rows.cpp), placed among the tables' comments, then the
// public headers.
// Usage: make-reference OUTPUT SOURCE_DIR HEADER...   (headers relative to SOURCE_DIR)
#include <stdio.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "header_sections.h"
#include "table_rows.h"
#include "text.h"

namespace {

struct Row {
  std::string operation, result, entry, whileLacking, note;
};

void table(std::ostringstream& out, const std::vector<Row>& rows) {
  if (rows.empty()) return;
  out << "| Operation | Result | Host entry | While the host lacks it | Note |\n|---|---|---|---|---|\n";
  for (auto& r : rows)
    out << "| " << code(r.operation) << " | " << code(r.result) << " | " << r.entry << " | " << r.whileLacking
        << " | " << r.note << " |\n";
  out << "\n";
}

// A compiled row with what its line's comment adds: the row's own note.
Row rowOf(const TableRow& compiled, const std::string& line) {
  size_t slashes = line.find("//");
  std::string comment = slashes == std::string::npos ? "" : commentText(line.substr(slashes));
  std::string note = compiled.note.empty() || comment.empty() ? compiled.note + comment : compiled.note + "; " + comment;
  return {compiled.operation, compiled.result, compiled.entry, compiled.whileLacking, note};
}

// One wrapper table: its comment lines explain the rows that follow them (those that name the
// columns are left out); every other line that is not blank must be a row the compiler saw, and
// every row the compiler saw must be such a line.
void family(std::ostringstream& out, const std::string& source, const std::string& name,
            const std::map<int, const TableRow*>& rowsByLine) {
  auto lines = linesOf(source + "/" + name);
  std::vector<Row> rows;
  std::string paragraph;
  size_t placed = 0;
  out << "### `" << name << "`\n\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = trim(lines[i]);
    if (starts(line, "//")) {
      std::string text = commentText(line);
      if (std::regex_search(text, std::regex("^(Operation|Value type)\\b"))) continue;
      table(out, rows), rows.clear();
      paragraph += (paragraph.empty() ? "" : " ") + text;
      continue;
    }
    if (!paragraph.empty()) out << paragraph << "\n\n", paragraph.clear();
    if (line.empty()) continue;
    auto row = rowsByLine.find(int(i) + 1);
    if (row == rowsByLine.end()) throw std::runtime_error(name + ":" + std::to_string(i + 1) + ": not one row: " + line);
    rows.push_back(rowOf(*row->second, line));
    ++placed;
  }
  if (placed != rowsByLine.size())
    throw std::runtime_error(name + ": " + std::to_string(rowsByLine.size() - placed) + " row(s) on lines that are no rows");
  table(out, rows);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: make-reference OUTPUT SOURCE_DIR HEADER...\n");
    return 2;
  }
  std::string source = argv[2];
  try {
    auto compiled = tableRows();
    std::vector<std::string> tables;  // in the order of their rows
    std::map<std::string, std::map<int, const TableRow*>> rowsOf;
    for (auto& row : compiled) {
      if (rowsOf.find(row.file) == rowsOf.end()) tables.push_back(row.file);
      if (!rowsOf[row.file].emplace(row.line, &row).second)
        throw std::runtime_error(row.file + ":" + std::to_string(row.line) + ": two rows on one line");
    }
    for (auto& entry : std::filesystem::directory_iterator(source + "/rbplugin"))
      if (entry.path().extension() == ".inc" && !rowsOf.count("rbplugin/" + entry.path().filename().string()))
        throw std::runtime_error(entry.path().string() + ": a table that table_rows.cpp does not include");
    std::ostringstream wrappers, headers;
    for (auto& name : tables) family(wrappers, source, name, rowsOf[name]);
    std::set<std::string> seen;
    for (int i = 3; i < argc; ++i) headerSection(headers, source, argv[i], seen);
    FILE* file = fopen(argv[1], "w");
    if (!file) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    fprintf(file, "# Reference of the kit's public names\n\n"
           "Generated from the wrapper tables (`rbplugin/*.inc`) and the public headers by `docs/make_reference/`;\n"
           "do not edit. `cmake --build build --target reference` rewrites it, and the test `reference_current`\n"
           "fails while it differs from the sources.\n\n"
           "Every name here is declared by `#include <rb_plugin.h>`. A wrapper asks the host for its entry on\n"
           "its first call and keeps the answer; while the host lacks the entry it returns the value in the\n"
           "column \"While the host lacks it\" and asks again on its next call.\n\n"
           "## Host wrappers (%zu)\n\n%s## Start-up, records, constants and helpers\n\n%s",
           compiled.size(), wrappers.str().c_str(), headers.str().c_str());
    fclose(file);
  } catch (const std::exception& e) {
    fprintf(stderr, "make-reference: %s\n", e.what());
    return 1;
  }
  return 0;
}
