// The one reader of method declarations, shared by the test kit and the checker.
#include "testkit/calls/declaration.h"

#include <ctype.h>

#include <rbplugin/type_words.h>
#include <rbplugin/testkit/value.h>
#include "testkit/simulated_host/printable.h"

namespace sim {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool startsWord(char c) { return isalpha((unsigned char)c) || c == '_'; }
bool inWord(char c) { return isalnum((unsigned char)c) || c == '_'; }

bool isWord(std::string_view text) {
  if (text.empty() || !startsWord(text[0])) return false;
  for (char c : text)
    if (!inWord(c)) return false;
  return true;
}

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The words of `text` between spaces; false when it holds anything but words and spaces.
bool wordsOf(std::string_view text, std::vector<std::string_view>& words) {
  words.clear();
  for (size_t at = 0; at < text.size();) {
    if (isSpace(text[at])) {
      ++at;
      continue;
    }
    size_t start = at;
    while (at < text.size() && !isSpace(text[at])) ++at;
    if (!isWord(text.substr(start, at - start))) return false;
    words.push_back(text.substr(start, at - start));
  }
  return true;
}

// Calls `each` with every character of `text` that stands outside quotes and nested parentheses,
// and its position; stops when `each` answers false, returning that position (npos when it never
// does). A default string in quotes may hold a comma or a parenthesis.
template <class Each>
size_t scanTopLevel(std::string_view text, size_t from, Each each) {
  int depth = 0;
  bool quoted = false;
  for (size_t at = from; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') quoted = !quoted;
    if (quoted || c == '"') continue;
    if (depth == 0 && !each(c, at)) return at;
    if (c == '(') ++depth;
    if (c == ')') --depth;
  }
  return std::string_view::npos;
}

// Where the parameter list that opens at `open` closes; npos when it does not.
size_t closing(std::string_view text, size_t open) {
  return scanTopLevel(text, open + 1, [](char c, size_t) { return c != ')'; });
}

std::vector<std::string_view> splitAtCommas(std::string_view list) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  scanTopLevel(list, 0, [&](char c, size_t at) {
    if (c == ',') {
      pieces.push_back(list.substr(start, at - start));
      start = at + 1;
    }
    return true;
  });
  pieces.push_back(list.substr(start));
  return pieces;
}

// A type word in the kit's spelling: its own types in lower case, a class as `classes` spells it.
bool kitType(std::string_view word, const std::vector<std::string>& classes, std::string& type) {
  if (typeNamed(word) != TypeKind::Object) {
    type.clear();
    for (char c : word) type += char(tolower((unsigned char)c));
    return true;
  }
  for (const std::string& name : classes)
    if (sameWord(name, word)) {
      type = name;
      return true;
    }
  return false;
}

std::string unknownType(std::string_view word) {
  return std::string(word) + ", neither one of the kit's types nor a class it knows";
}

// An array of `word`'s type, in the kit's spelling ("double()"); else false, with why not.
bool arrayType(std::string_view word, const std::vector<std::string>& classes, std::string& type, std::string& why) {
  if (!kitType(word, classes, type)) why = "is an array of " + unknownType(word);
  else if (!isElementType(typeNamed(type))) why = "is an array of " + type + ", which the host has no arrays of";
  else type += "()";
  return why.empty();
}

// An array parameter, "name() as type": the name's "()" dropped from `text` and kept in `array`.
// False when the parentheses are anything else (a size, or more dimensions).
bool arrayName(std::string_view& text, std::string& array) {
  size_t open = text.find('(');
  if (open == std::string_view::npos) return true;
  if (text.compare(open, 2, "()") != 0 || text.find_first_of("()", open + 2) != std::string_view::npos) return false;
  array = std::string(text.substr(0, open)) + std::string(text.substr(open + 2));
  text = array;
  return true;
}

// One parameter as "name as type", or "name() as type" for an array; else false, with what it
// is instead.
bool readParameter(std::string_view text, const std::vector<std::string>& classes, Parameter& p, std::string& why) {
  std::vector<std::string_view> words;
  std::string withoutParentheses;
  bool array = text.find('(') != std::string_view::npos;
  if (text.find('=') != std::string_view::npos) why = "has a default value";
  else if (!arrayName(text, withoutParentheses)) why = "is an array of a size or of more than one dimension";
  else if (text.find_first_of("()") != std::string_view::npos) why = "is not a name, 'as' and a type";
  else if (!wordsOf(text, words)) why = "is not a name, 'as' and a type";
  else if (array && words.size() == 3 && sameWord(words[1], "as") && arrayType(words[2], classes, p.type, why))
    p.name = std::string(words[0]);
  else if (array) why = why.empty() ? "is not a name, '()', 'as' and a type" : why;
  else if (words.size() == 3 && sameWord(words[1], "as") && !kitType(words[2], classes, p.type))
    why = "has the type " + unknownType(words[2]);
  else if (words.size() == 3 && sameWord(words[1], "as")) p.name = std::string(words[0]);
  else if (words.size() > 3 && sameWord(words[words.size() - 2], "as")) why = "has words before its name";
  else if (words.size() > 3 && sameWord(words[1], "as")) why = "has a type of more than one word";
  else why = "has no type ('as' and a type after its name)";
  return why.empty();
}

}  // namespace

// The classes with a handle type are the library's table's; Object and Variant have none.
const std::vector<std::string>& hostClasses() {
  static const std::vector<std::string> classes = [] {
    std::vector<std::string> named;
#define RB_KIT_HOST_CLASS(Type, Word, Kind) \
  if (rb::TypeKind::Kind == rb::TypeKind::Object) named.push_back(Word);
    RB_TYPE_WORDS(RB_KIT_HOST_CLASS)
#undef RB_KIT_HOST_CLASS
    named.push_back("Object");  // any object: what an array of objects holds
    named.push_back("Variant");
    return named;
  }();
  return classes;
}

DeclarationForm readDeclaration(std::string_view text, const std::vector<std::string>& classes,
                                Declaration& declaration, std::string& why) {
  auto other = [&](const std::string& what) {
    why = what;
    return DeclarationForm::kOther;
  };
  auto broken = [&](size_t at, const std::string& what) {
    why = "column " + std::to_string(at + 1) + ": " + what;
    why += at == text.size() ? ", found the end" : std::string(", found '") + text[at] + "'";
    return DeclarationForm::kBroken;
  };
  Declaration d;
  size_t at = 0;
  while (at < text.size() && isSpace(text[at])) ++at;
  d.name = declaredName(text);
  if (d.name.empty()) return broken(at, "expected the method name");
  at += d.name.size();
  while (at < text.size() && isSpace(text[at])) ++at;
  if (at == text.size() || text[at] != '(') return other("the name is not followed by a parameter list in parentheses");
  size_t close = closing(text, at);
  if (close == std::string_view::npos)
    return broken(text.size(), "expected ')' to close the parameter list at column " + std::to_string(at + 1));

  std::string_view list = text.substr(at + 1, close - at - 1);
  if (!trimmed(list).empty()) {
    std::vector<std::string_view> pieces = splitAtCommas(list);
    for (size_t i = 0; i < pieces.size(); ++i) {
      std::string number = "parameter " + std::to_string(i + 1);
      std::string_view piece = trimmed(pieces[i]);
      if (piece.empty()) return other(number + " is empty");
      Parameter p;
      std::string what;
      if (!readParameter(piece, classes, p, what)) return other(number + " \"" + std::string(piece) + "\" " + what);
      d.parameters.push_back(std::move(p));
    }
  }
  std::string_view rest = trimmed(text.substr(close + 1));
  std::vector<std::string_view> words;
  if (!rest.empty()) {
    // An array result is "as double()".
    std::string_view type = rest;
    bool array = type.size() > 2 && type.substr(type.size() - 2) == "()";
    if (array) type.remove_suffix(2);
    if (!wordsOf(type, words) || words.size() != 2 || !sameWord(words[0], "as"))
      return other("what follows the parameters, \"" + std::string(rest) + "\", is not 'as' and a type");
    std::string arrayWhy;
    if (array && !arrayType(words[1], classes, d.result, arrayWhy)) return other("the result " + arrayWhy);
    if (!array && !kitType(words[1], classes, d.result)) return other("the result type is " + unknownType(words[1]));
  }
  declaration = std::move(d);
  return DeclarationForm::kKit;
}

std::string declaredName(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  size_t end = start;
  if (end < text.size() && startsWord(text[end]))
    while (end < text.size() && inWord(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

std::string toText(const Parameter& p) {
  // An array's "()" goes with its name.
  if (elementTypeOf(p.type) != TypeKind::None) return p.name + "() as " + p.type.substr(0, p.type.size() - 2);
  return p.name + " as " + p.type;
}

std::string toText(const Declaration& declaration) {
  std::string text = declaration.name + "(";
  for (size_t i = 0; i < declaration.parameters.size(); ++i) text += (i ? ", " : "") + toText(declaration.parameters[i]);
  text += ")";
  if (!declaration.result.empty()) text += " as " + declaration.result;
  return text;
}

}  // namespace sim
