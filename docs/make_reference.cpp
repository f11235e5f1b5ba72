// Writes the reference of the kit's public names (Markdown, into OUTPUT) from the sources
// themselves: the wrapper tables (rbplugin/*.inc, in the order rbplugin/wrappers.h includes them) and the
// public headers. A table line of a kind this program does not know stops it with an error, so a
// new kind of wrapper cannot slip past the reference.
// Usage: make-reference OUTPUT SOURCE_DIR HEADER...   (headers relative to SOURCE_DIR)
#include <stdio.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}
std::string squeeze(const std::string& s) { return std::regex_replace(trim(s), std::regex("\\s+"), " "); }
bool starts(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
std::string commentText(const std::string& line) { return trim(trim(line).substr(2)); }

// The arguments of MACRO(a, (b, c), d): split at the commas outside inner parentheses.
std::vector<std::string> macroArguments(const std::string& call, std::string& comment) {
  size_t open = call.find('('), depth = 0, i = open + 1, from = i;
  std::vector<std::string> args;
  for (; i < call.size(); ++i) {
    char c = call[i];
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) break;
    if (c == ',' && depth == 0) args.push_back(squeeze(call.substr(from, i - from))), from = i + 1;
  }
  if (i == call.size()) throw std::runtime_error("unclosed table line: " + call);
  args.push_back(squeeze(call.substr(from, i - from)));
  size_t slashes = call.find("//", i);
  comment = slashes == std::string::npos ? "" : commentText(call.substr(slashes));
  return args;
}

std::string code(const std::string& s) { return s.empty() ? "" : "`" + s + "`"; }

// What a wrapper gives back while the host lacks its entry.
std::string unresolved(const std::string& result, const std::string& value) {
  if (result == "void") return "no effect";
  if (value == "0" && result.find('*') != std::string::npos) return "null";
  if (value == "0" && result == "RBBooleanResult") return "false (0)";
  return value;
}

struct Row {
  std::string operation, result, entry, absent, note;
};

Row rowOf(const std::string& line) {
  std::string comment;
  std::string kind = line.substr(0, line.find('('));
  auto a = macroArguments(line, comment);
  auto need = [&](size_t n) {
    if (a.size() != n) throw std::runtime_error(kind + " with " + std::to_string(a.size()) + " arguments: " + line);
  };
  if (kind == "RB_WRAPPER") {
    need(5);
    return {a[0] + a[2], a[1], a[3], unresolved(a[1], a[4]), comment};
  }
  if (kind == "RB_WIDENED") {
    need(6);
    return {a[0] + a[2], a[1], a[4], unresolved(a[1], a[5]), comment};
  }
  if (kind == "RB_LOW_BYTE" || kind == "RB_LOW_BYTE_WIDENED") {
    need(4);
    std::string note = kind == "RB_LOW_BYTE" ? "" : "the byte argument as a zero-extended word";
    return {a[0] + a[1], "RBBooleanResult", a[3], "false (0)", note.empty() || comment.empty() ? note + comment : note + "; " + comment};
  }
  if (kind == "RB_BY_HAND") {
    need(3);
    std::smatch quoted;
    std::string entry = std::regex_search(comment, quoted, std::regex("\"[^\"]+\"")) ? quoted.str() : "";
    return {a[0] + a[2], a[1], entry, unresolved(a[1], "0"), comment};
  }
  if (kind == "RB_ARRAY_INSERT") {
    need(1);
    return {"REALInsertArrayValue(REALarrayStruct*, long, " + a[0] + ")", "void", "the insert procedure's provider",
            "no effect", comment};
  }
  if (kind == "RB_ARRAY_GET" || kind == "RB_ARRAY_SET") {
    need(4);
    bool get = kind == "RB_ARRAY_GET";
    std::string value = get ? a[0] + "*" : a[0];
    return {std::string(get ? "REALGetArrayValue" : "REALSetArrayValue") + "(REALarrayStruct*, long, " + value + ")",
            "void", std::string("the ") + (get ? "get" : "set") + " procedure's provider",
            "the elements, through " + code(a[1]), comment};
  }
  throw std::runtime_error("a table line of an unknown kind: " + line);
}

void table(std::ostringstream& out, const std::vector<Row>& rows) {
  if (rows.empty()) return;
  out << "| Operation | Result | Host entry | While the host lacks it | Note |\n|---|---|---|---|---|\n";
  for (auto& r : rows)
    out << "| " << code(r.operation) << " | " << code(r.result) << " | " << r.entry << " | " << r.absent << " | "
        << r.note << " |\n";
  out << "\n";
}

// One wrapper table: its comment lines explain the rows that follow them; lines that name the
// columns are left out.
void family(std::ostringstream& out, const std::string& source, const std::string& name, int& count) {
  auto lines = linesOf(source + "/" + name);
  std::vector<Row> rows;
  std::string paragraph;
  out << "### `" << name << "`\n\n";
  for (auto& raw : lines) {
    std::string line = trim(raw);
    if (starts(line, "//")) {
      std::string text = commentText(line);
      if (std::regex_search(text, std::regex("^(Operation|Value type)\\b"))) {
        continue;
      } else {
        table(out, rows), rows.clear();
        paragraph += (paragraph.empty() ? "" : " ") + text;
      }
      continue;
    }
    if (!paragraph.empty()) out << paragraph << "\n\n", paragraph.clear();
    if (line.empty()) continue;
    rows.push_back(rowOf(line));
    ++count;
  }
  table(out, rows);
}

// A public header: its declarations (RB_EXPORT functions and data, inline and consteval helpers,
// templates), constants and types, each with the comment lines just above it. A namespace named
// detail holds no public names and is left out.
void header(std::ostringstream& out, const std::string& source, const std::string& name, std::set<std::string>& seen) {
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
      if (std::regex_search(line, m, std::regex("^X\\((.+), \"(\\w+)\", \\w+\\)"))) typeWords.push_back({m[1], m[2]});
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: make-reference OUTPUT SOURCE_DIR HEADER...\n");
    return 2;
  }
  std::string source = argv[2];
  try {
    std::ostringstream wrappers, headers;
    int count = 0;
    for (auto& line : linesOf(source + "/rbplugin/wrappers.h")) {
      std::smatch m;
      if (std::regex_search(line, m, std::regex("^#include <(rbplugin/\\w+\\.inc)>"))) family(wrappers, source, m[1], count);
    }
    std::set<std::string> seen;
    for (int i = 3; i < argc; ++i) header(headers, source, argv[i], seen);
    FILE* file = fopen(argv[1], "w");
    if (!file) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    fprintf(file, "# Reference of the kit's public names\n\n"
           "Generated from the wrapper tables (`rbplugin/*.inc`) and the public headers by `docs/make_reference.cpp`;\n"
           "do not edit. `cmake --build build --target reference` rewrites it, and the test `reference_current`\n"
           "fails while it differs from the sources.\n\n"
           "Every name here is declared by `#include <rb_plugin.h>`. A wrapper asks the host for its entry on\n"
           "its first call and keeps the answer; while the host lacks the entry it returns the value in the\n"
           "column \"While the host lacks it\" and asks again on its next call.\n\n"
           "## Host wrappers (%d)\n\n%s## Start-up, records, constants and helpers\n\n%s",
           count, wrappers.str().c_str(), headers.str().c_str());
    fclose(file);
  } catch (const std::exception& e) {
    fprintf(stderr, "make-reference: %s\n", e.what());
    return 1;
  }
  return 0;
}
