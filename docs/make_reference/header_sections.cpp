// The public headers' part of the reference, read from their text: the compiler keeps no
// comments, and the comments are what the reference says of each name.
#include "header_sections.h"

#include <regex>

#include "text.h"

// A public header: its declarations (RB_EXPORT functions and data, inline and consteval helpers,
// templates), constants and types, each with the comment lines just above it. A namespace named
// detail holds no public names and is left out.
void headerSection(std::ostringstream& out, const std::string& source, const std::string& name, std::set<std::string>& seen) {
  auto lines = linesOf(source + "/" + name);
  std::vector<std::pair<std::string, std::string>> declarations, constants, types, typeWords;
  std::string above, about, scope, templateHead;
  bool inMacro = false, opening = true;
  int depth = 0, scopeDepth = -1, detailDepth = -1;  // braces open, the depth inside the namespace, inside detail
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = trim(lines[i]);
    if (opening && starts(line, "//")) {  // the header's own description
      about = squeeze(about + " " + commentText(line));
      continue;
    }
    opening = false;
    std::string codePart = line.substr(0, line.find("//"));
    if (starts(line, "namespace detail") && detailDepth < 0) detailDepth = depth + 1;
    else if (starts(line, "namespace ")) scope = line.substr(10, line.find(' ', 10) - 10) + "::", scopeDepth = depth + 1;
    for (char c : codePart) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    if (depth < scopeDepth) scope.clear(), scopeDepth = -1;
    if (detailDepth >= 0) {
      if (depth < detailDepth) detailDepth = -1;
      above.clear();
      continue;
    }
    bool continued = inMacro;
    inMacro = !line.empty() && line.back() == '\\' && (continued || starts(line, "#"));
    std::smatch m;
    if (continued || starts(line, "#")) {
      // A line of a type-word table, X(C++ type, "word", kind).
      if (std::regex_search(line, m, std::regex("^X\\((.+), \"([^\"]+)\", \\w+\\)"))) typeWords.push_back({m[1], m[2]});
      above.clear();
      continue;
    }
    if (starts(line, "//")) {
      above += (above.empty() ? "" : " ") + commentText(line);
      continue;
    }
    if (starts(line, "template <")) {  // heads the declaration on the next line
      templateHead = line + " ";
      continue;
    }
    std::string head;
    head.swap(templateHead);
    if ((starts(line, "RB_EXPORT") || starts(line, "extern \"C\" RB_EXPORT") || starts(line, "inline ") ||
         starts(line, "consteval ")) &&
        !starts(line, "inline constexpr")) {
      std::string text = line;
      while (text.find_first_of(";{") == std::string::npos && i + 1 < lines.size()) text += " " + trim(lines[++i]);
      text = squeeze(text.substr(0, text.find_first_of(";{")));
      size_t value = text.find(" = ");  // a variable's value, not a parameter's default
      if (value != std::string::npos && value < text.find('(')) text.erase(value);
      text = std::regex_replace(text, std::regex("^(extern \"C\" )?RB_EXPORT (extern )?"), "");
      text = std::regex_replace(text, std::regex("^(inline|consteval) (.*?)(\\w+)\\("), "$2" + scope + "$3(");
      text = std::regex_replace(text, std::regex("^inline (.*?)(\\w+)$"), "$1" + scope + "$2");
      text = head + text;
      if (seen.insert(text).second) declarations.push_back({text, above});
    } else if (std::regex_search(line, m, std::regex("^(k\\w+) = ([^,]+),"))) {
      constants.push_back({m[1], m[2]});
    } else if (std::regex_search(line, m, std::regex("^inline constexpr [\\w ]+ (k\\w+) = ([^;]+);"))) {
      constants.push_back({m[1], m[2]});
    } else if (std::regex_search(line, m, std::regex("^struct (\\w+);"))) {
      // A run of handles shares the comment above it, and one row.
      std::string what = above.empty() ? "passed through, never read" : above;
      if (!types.empty() && types.back().second == what) types.back().first += "`, `" + scope + m[1].str();
      else types.push_back({scope + m[1].str(), what});
      above = what;
      continue;
    } else if (std::regex_search(line, m, std::regex("^(struct \\w+) \\{")) ||
               std::regex_search(line, m, std::regex("^enum (\\w+) :")) ||
               std::regex_search(line, m, std::regex("^(enum class \\w+)")) ||
               std::regex_search(line, m, std::regex("^typedef .*?(\\w+)\\)?\\(.*\\);")) ||
               std::regex_search(line, m, std::regex("^typedef .* (\\w+);"))) {
      types.push_back({std::regex_replace(m[1].str(), std::regex("(\\w+)$"), scope + "$1"), above});
    }
    above.clear();
  }
  if (declarations.empty() && constants.empty() && types.empty() && typeWords.empty()) return;
  out << "### `" << name << "`\n\n";
  if (!about.empty()) out << about << "\n\n";
  if (!types.empty()) {
    out << "| Type | What it is |\n|---|---|\n";
    for (auto& [t, what] : types) out << "| " << code(t) << " | " << what << " |\n";
    out << "\n";
  }
  if (!typeWords.empty()) {
    out << "| C++ type | Host type word |\n|---|---|\n";
    for (auto& [type, word] : typeWords) out << "| " << code(type) << " | " << code(word) << " |\n";
    out << "\n";
  }
  if (!constants.empty()) {
    out << "| Constant | Value |\n|---|---|\n";
    for (auto& [c, value] : constants) out << "| " << code(c) << " | " << code(value) << " |\n";
    out << "\n";
  }
  if (!declarations.empty()) {
    out << "| Declaration | What it does |\n|---|---|\n";
    for (auto& [d, what] : declarations) out << "| " << code(d) << " | " << what << " |\n";
    out << "\n";
  }
}

