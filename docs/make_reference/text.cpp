/*
 * Reads a file into lines and cuts them down to bare text or Markdown code, without shared state;
 * squeeze and commentText build on trim.
 */
#include "text.h"

#include <fstream>
#include <regex>
#include <stdexcept>

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  // All-blank input leaves b at npos, where substr would throw.
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}
std::string squeeze(const std::string& s) { return std::regex_replace(trim(s), std::regex("\\s+"), " "); }
bool starts(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
// The trimmed line needs two characters or substr throws, so callers find the slashes first.
std::string commentText(const std::string& line) { return trim(trim(line).substr(2)); }
std::string code(const std::string& s) { return s.empty() ? "" : "`" + s + "`"; }
