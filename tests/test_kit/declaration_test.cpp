// The declaration reader: the kit's own form in any case and spacing, what it says of a form it
// does not read, and where it says a declaration in no form goes wrong.
#include <gtest/gtest.h>

#include "testkit/calls/declaration.h"

namespace {

using sim::DeclarationForm;

// These classes are matched in any case and spelled back as they stand here: "GREETER" comes back
// as "Greeter", while the kit's own types come back in lower case. "Ptr" is neither a class here
// nor a type of the kit, so the cases below use it as the unknown type.
const std::vector<std::string> kClasses = {"Graphics", "Greeter"};

// One call's return value and its two outputs, held together so that a case can check the form,
// the reason and what became of the declaration.
struct Reading {
  DeclarationForm form;
  sim::Declaration declaration;
  std::string why;
};

Reading read(const std::string& text) {
  Reading r;
  // A name that no case declares, set before the read: a failed read must leave it there, and a
  // successful one must replace it.
  r.declaration.name = "untouched";
  r.form = sim::readDeclaration(text, kClasses, r.declaration, r.why);
  return r;
}

// Each declaration is read and then spelled back by toText, so one comparison shows what was kept
// and what was made regular. Names keep their case, types take the kit's spelling, and blanks and
// tabs shrink to one space or to none: "Mine( ) as GREETER" gives "Mine() as Greeter".
TEST(Declaration, ReadsTheKitsFormInAnyCaseAndSpacingAndSpellsTypesAsTheKitDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Run()", "Run()"},
      {"Greet(name as string) as string", "Greet(name as string) as string"},
      {"Upper(a As Integer) As Integer", "Upper(a as integer) as integer"},
      {"NoSpace(a as integer,b as integer)", "NoSpace(a as integer, b as integer)"},
      {"  Spaced ( a  AS  Double ,  b as SINGLE )  as  BOOLEAN  ", "Spaced(a as double, b as single) as boolean"},
      {"Tabs(\tx\tas\tinteger\t)\tas\tstring", "Tabs(x as integer) as string"},
      {"Draw(g as graphics, c as Color, y_2 as INT64)", "Draw(g as Graphics, c as color, y_2 as int64)"},
      {"_count()as Int64", "_count() as int64"},
      {"Mine( ) as GREETER", "Mine() as Greeter"},
      // Arrays: the parameter's name takes the "()", the result's type.
      {"Mean(values() as double) as double", "Mean(values() as double) as double"},
      {"Halves( values () As Double ) As DOUBLE()", "Halves(values() as double) as double()"},
      {"Pack(a() as integer, b() as STRING, c() as greeter)", "Pack(a() as integer, b() as string, c() as Greeter)"},
      {"Flags() as Boolean()", "Flags() as boolean()"},
  };
  for (auto [text, kitText] : cases) {
    Reading r = read(text);
    // Stops at the first text that is not read, since its declaration would hold nothing to spell
    // back; the message carries the reader's reason.
    ASSERT_EQ(r.form, DeclarationForm::kKit) << text << ": " << r.why;
    EXPECT_EQ(sim::toText(r.declaration), kitText) << text;
  }
  // A text spelled back right does not prove that each part is in its own field, so one
  // declaration is checked field by field. The count is asserted before parameters[1] is used.
  sim::Declaration d;
  std::string why;
  ASSERT_EQ(sim::readDeclaration("Add(a as integer, b as integer) as integer", kClasses, d, why), DeclarationForm::kKit);
  ASSERT_EQ(d.parameters.size(), 2u);
  EXPECT_EQ(d.parameters[1].name, "b");
  EXPECT_EQ(d.parameters[1].type, "integer");
  EXPECT_EQ(d.result, "integer");
}

// The reasons count parameters from 1 and quote each as written, less the blanks around it:
// "Greet(name as )" is quoted as "name as". A comma inside inner parentheses or a quoted default
// splits nothing, so "cells(,) as integer" and the default "a, (b" both stay within parameter 1.
TEST(Declaration, AnotherFormIsTheHostsToJudgeAndTheKitSaysWhatItDoesNotRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"Count(ByRef n as integer)", "parameter 1 \"ByRef n as integer\" has words before its name"},
      {"Plus(a as integer, b as integer = 1)", "parameter 2 \"b as integer = 1\" has a default value"},
      {"Greet(name as string = \"a, (b\")", "parameter 1 \"name as string = \"a, (b\"\" has a default value"},
      {"Grid(cells(,) as integer, n as integer)",
       "parameter 1 \"cells(,) as integer\" is an array of a size or of more than one dimension"},
      {"Fixed(cells(3) as integer)", "parameter 1 \"cells(3) as integer\" is an array of a size or of more than one dimension"},
      {"Paint(colors() as color)", "parameter 1 \"colors() as color\" is an array of color, which the host has no arrays of"},
      {"Raws(p() as Ptr)", "parameter 1 \"p() as Ptr\" is an array of Ptr, neither one of the kit's types nor a class it knows"},
      {"Raws() as Ptr()", "the result is an array of Ptr, neither one of the kit's types nor a class it knows"},
      {"Tail(values() as double())",
       "parameter 1 \"values() as double()\" is an array of a size or of more than one dimension"},
      {"Raw(p as Ptr)", "parameter 1 \"p as Ptr\" has the type Ptr, neither one of the kit's types nor a class it knows"},
      {"Raw() as Ptr", "the result type is Ptr, neither one of the kit's types nor a class it knows"},
      {"Add(a as long int)", "parameter 1 \"a as long int\" has a type of more than one word"},
      {"Greet(name)", "parameter 1 \"name\" has no type ('as' and a type after its name)"},
      {"Greet(name as )", "parameter 1 \"name as\" has no type ('as' and a type after its name)"},
      {"Add(a.b as integer)", "parameter 1 \"a.b as integer\" is not a name, 'as' and a type"},
      {"Add(, b as integer)", "parameter 1 is empty"},
      {"Add(a as integer, )", "parameter 2 is empty"},
      {"Add() as", "what follows the parameters, \"as\", is not 'as' and a type"},
      {"Add() as two words", "what follows the parameters, \"as two words\", is not 'as' and a type"},
      {"Values() as integer(3)", "what follows the parameters, \"as integer(3)\", is not 'as' and a type"},
      {"Greet", "the name is not followed by a parameter list in parentheses"},
      {"Greet as string", "the name is not followed by a parameter list in parentheses"},
      {"Greeter.Greet()", "the name is not followed by a parameter list in parentheses"},
  };
  for (auto [text, why] : cases) {
    Reading r = read(text);
    EXPECT_EQ(r.form, DeclarationForm::kOther) << text;
    EXPECT_EQ(r.why, why) << text;
    EXPECT_EQ(r.declaration.name, "untouched") << "a failed read leaves the declaration as it was: " << text;
  }
}

// Columns count from 1, and the end is the column after the last character: "Greet(name as strin"
// has 19 characters, so the end is at column 20. In the third case the quote is never closed, so
// the ')' belongs to the default; in the fourth the only ')' closes the inner '(' and the list
// opened at column 5 stays open. Blanks before the name are skipped but still counted.
TEST(Declaration, ADeclarationInNoFormSaysWhatIsWrongAndAtWhichColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {"Greet(name as strin", "column 20: expected ')' to close the parameter list at column 6, found the end"},
      {"Half(x as double as double", "column 27: expected ')' to close the parameter list at column 5, found the end"},
      {"Greet(name as string = \"x)", "column 27: expected ')' to close the parameter list at column 6, found the end"},
      {"Grid(cells(, n as integer)", "column 27: expected ')' to close the parameter list at column 5, found the end"},
      {"", "column 1: expected the method name, found the end"},
      {"   ", "column 4: expected the method name, found the end"},
      {"1Add()", "column 1: expected the method name, found '1'"},
      {"  (a as integer)", "column 3: expected the method name, found '('"},
  };
  for (auto [text, why] : cases) {
    Reading r = read(text);
    EXPECT_EQ(r.form, DeclarationForm::kBroken) << text;
    EXPECT_EQ(r.why, why) << text;
    EXPECT_EQ(r.declaration.name, "untouched") << "a failed read leaves the declaration as it was: " << text;
  }
}

// declaredName gives a name even where readDeclaration refuses the rest, and stops at the first
// character that cannot belong to it, as at the '.' of "Greeter.Greet()". A text that does not
// begin with a name gives an empty string.
TEST(Declaration, TheNameIsTheFirstWordInAnyForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"Greet(name as string)", "Greet"}, {"  Count (ByRef n as integer)", "Count"}, {"Greeter.Greet()", "Greeter"},
      {"Greet", "Greet"},                 {"1Add()", ""},                             {"", ""},
  };
  for (auto [text, name] : cases) EXPECT_EQ(sim::declaredName(text), name) << text;
}

TEST(Declaration, TheHostsOwnClassesAreKnown) {
  sim::Declaration d;
  std::string why;
  for (const std::string& name : sim::hostClasses())
    EXPECT_EQ(sim::readDeclaration("Use(x as " + name + ")", sim::hostClasses(), d, why), DeclarationForm::kKit) << why;
  // Greeter is in kClasses but not among the host's classes, so the same form is refused here: the
  // reader knows the classes it is handed and no others.
  EXPECT_EQ(sim::readDeclaration("Use(x as Greeter)", sim::hostClasses(), d, why), DeclarationForm::kOther);
}

}  // namespace
