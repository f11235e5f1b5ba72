// Text helpers of the reference generator.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> linesOf(const std::string& path);
std::string trim(const std::string& s);
// Trimmed, with each run of white space made one space.
std::string squeeze(const std::string& s);
bool starts(const std::string& s, const std::string& prefix);
// The text of a "// ..." comment line, without the slashes.
std::string commentText(const std::string& line);
// As Markdown code, or nothing for nothing.
std::string code(const std::string& s);
