// A method's declaration as the host language writes it:
//   Name(first as integer, second as string) as double
// The name, then the parameters in parentheses, each "name as type", separated by ", ", then an
// optional " as type" for the result. A type is one word; a class name is a type too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Parameter {
  std::string name;
  std::string type;  // as written; the host's type names are read without regard to case
};

struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  std::string result;  // the result type; empty when the method returns nothing
};

// False, with one line in `error` saying what is wrong and at which column (from 1), when the
// text is not a declaration.
bool parseDeclaration(std::string_view text, Declaration& declaration, std::string& error);

// The declaration written back in the host language's form.
std::string toText(const Declaration& declaration);

}  // namespace sim
