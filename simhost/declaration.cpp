// The one reader of method declarations, shared by the test kit and plugin-host.
#include "simhost/declaration.h"

#include <ctype.h>

#include "simhost/printable.h"

namespace sim {
namespace {

// Reads a declaration from left to right with one cursor, and writes one back as text.
// parseDeclaration drives a Reader whose word and literal steps move the cursor only on a match;
// the first mismatch writes the error at the cursor's column and ends the parse. Spacing is exact:
// two spaces before "as" are refused, and toText writes the same single-space form.
class Reader {
 public:
  // Keeps a view of the text and a reference to the caller's error, so both must outlive the
  // reader.
  Reader(std::string_view text, std::string& error) : text_(text), error_(error) {}

  bool atEnd() const { return at_ == text_.size(); }

  // A word: a letter or underscore, then letters, digits and underscores.
  bool word(std::string& out, const char* what) {
    size_t start = at_;
    if (!atEnd() && (isalpha((unsigned char)text_[at_]) || text_[at_] == '_'))
      while (!atEnd() && (isalnum((unsigned char)text_[at_]) || text_[at_] == '_')) ++at_;
    if (at_ == start) return fail(std::string("expected ") + what);
    out = std::string(text_.substr(start, at_ - start));
    return true;
  }

  bool literal(std::string_view expected, const char* what) {
    // substr shortens itself near the end, so a remainder too short for the literal just compares
    // unequal.
    if (text_.substr(at_, expected.size()) != expected) return fail(std::string("expected ") + what);
    at_ += expected.size();
    return true;
  }

  bool next(std::string_view expected) const { return text_.substr(at_, expected.size()) == expected; }

  bool fail(const std::string& what) {
    // Columns count from 1: "F[" stops with the cursor at 1 and reports column 2, found '['.
    error_ = "column " + std::to_string(at_ + 1) + ": " + what;
    if (atEnd()) error_ += ", found the end";
    else error_ += ", found '" + printable(text_.substr(at_, 1)) + "'";
    return false;
  }

 private:
  std::string_view text_;
  std::string& error_;
  size_t at_ = 0;
};

}  // namespace

bool parseDeclaration(std::string_view text, Declaration& declaration, std::string& error) {
  // Filled locally and moved out at the end, so a failed parse leaves the caller's declaration as
  // it was.
  Declaration d;
  Reader r(text, error);
  if (!r.word(d.name, "the method name") || !r.literal("(", "'(' after the method name")) return false;
  if (!r.next(")")) {
    for (;;) {
      Parameter p;
      if (!r.word(p.name, "a parameter name") || !r.literal(" as ", "' as ' after the parameter name") ||
          !r.word(p.type, "a parameter type (one word)"))
        return false;
      d.parameters.push_back(std::move(p));
      if (r.next(")")) break;
      if (!r.literal(", ", "', ' between parameters or ')' after the last")) return false;
    }
  }
  // The result can be ignored: both ways to this line have already seen the ")", so this only
  // steps over it.
  r.literal(")", "')'");
  if (!r.atEnd()) {
    if (!r.literal(" as ", "' as ' before the result type, or the end") ||
        !r.word(d.result, "the result type (one word)"))
      return false;
    if (!r.atEnd()) return r.fail("expected the end after the result type");
  }
  declaration = std::move(d);
  return true;
}

std::string toText(const Declaration& declaration) {
  std::string text = declaration.name + "(";
  for (size_t i = 0; i < declaration.parameters.size(); ++i)
    text += (i ? ", " : "") + declaration.parameters[i].name + " as " + declaration.parameters[i].type;
  text += ")";
  if (!declaration.result.empty()) text += " as " + declaration.result;
  return text;
}

}  // namespace sim
