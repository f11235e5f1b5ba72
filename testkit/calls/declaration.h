// A method's declaration as the host language writes it. The kit reads one form of it:
//   Name(first as integer, second as Greeter) as double
// the name, then the parameters in parentheses, each "name as type", separated by commas, then an
// optional "as type" for the result; `as` in any case, any spacing around the commas, parentheses
// and `as`. A type is one word: one of the kit's (string, integer, double, single, boolean, int64,
// color, in any case) or a class it knows. The host may take other forms; the kit cannot call a
// method declared in one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <rbplugin/testkit/method.h>

namespace sim {

enum class DeclarationForm {
  kKit,     // the kit's own form: it can call the method
  kOther,   // a name and a closed parameter list, written in a form the kit does not read
  kBroken,  // a declaration in no form: no name first, or a parameter list that does not close
};

// The classes of the host's whose objects the simulated host makes: a declaration may name them.
const std::vector<std::string>& hostClasses();

// Reads `text`, taking the words in `classes` (read without regard to case) as class names. For
// kKit, `declaration` holds what it declares; otherwise it is left as it was, and `why` says in one
// line what the kit does not read (kOther) or what is wrong and at which column, from 1 (kBroken).
DeclarationForm readDeclaration(std::string_view text, const std::vector<std::string>& classes,
                                Declaration& declaration, std::string& why);

// The word a declaration begins with, its method's name; empty when it begins with none.
std::string declaredName(std::string_view text);

// The declaration, or one parameter ("values() as double"), written back in the kit's form.
std::string toText(const Declaration& declaration);
std::string toText(const Parameter& parameter);

}  // namespace sim
