// The declaration reader: what it accepts, and where it says a declaration goes wrong.
#include <gtest/gtest.h>

#include "simhost/declaration.h"

namespace {

struct Accepted {
  const char* text;
  const char* name;
  std::vector<std::pair<const char*, const char*>> parameters;
  const char* result;
};

TEST(Declaration, ReadsNameParametersAndResult) {
  const Accepted cases[] = {
      {"Run()", "Run", {}, ""},
      {"Greet(name as string) as string", "Greet", {{"name", "string"}}, "string"},
      {"Draw(g as Graphics, x as integer, y_2 as Double)", "Draw", {{"g", "Graphics"}, {"x", "integer"}, {"y_2", "Double"}}, ""},
      {"_count() as Int64", "_count", {}, "Int64"},
  };
  for (const Accepted& c : cases) {
    sim::Declaration d;
    std::string error;
    ASSERT_TRUE(sim::parseDeclaration(c.text, d, error)) << c.text << ": " << error;
    EXPECT_EQ(d.name, c.name) << c.text;
    ASSERT_EQ(d.parameters.size(), c.parameters.size()) << c.text;
    for (size_t i = 0; i < c.parameters.size(); ++i) {
      EXPECT_EQ(d.parameters[i].name, c.parameters[i].first) << c.text;
      EXPECT_EQ(d.parameters[i].type, c.parameters[i].second) << c.text;
    }
    EXPECT_EQ(d.result, c.result) << c.text;
    EXPECT_EQ(sim::toText(d), c.text);
  }
}

TEST(Declaration, SaysWhatIsWrongAndAtWhichColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {"Greet(name as strin", "column 20: expected ', ' between parameters or ')' after the last, found the end"},
      {"", "column 1: expected the method name, found the end"},
      {"1Add()", "column 1: expected the method name, found '1'"},
      {"Greet", "column 6: expected '(' after the method name, found the end"},
      {"Greet (name as string)", "column 6: expected '(' after the method name, found ' '"},
      {"Greet(name)", "column 11: expected ' as ' after the parameter name, found ')'"},
      {"Greet(name as )", "column 15: expected a parameter type (one word), found ')'"},
      {"Add(a as integer,b as integer)", "column 17: expected ', ' between parameters or ')' after the last, found ','"},
      {"Add(a as long int)", "column 14: expected ', ' between parameters or ')' after the last, found ' '"},
      {"Add(, b as integer)", "column 5: expected a parameter name, found ','"},
      {"Add() as", "column 6: expected ' as ' before the result type, or the end, found ' '"},
      {"Add()as integer", "column 6: expected ' as ' before the result type, or the end, found 'a'"},
      {"Add() as two words", "column 13: expected the end after the result type, found ' '"},
  };
  for (auto [text, expected] : cases) {
    sim::Declaration d;
    d.name = "untouched";
    std::string error;
    EXPECT_FALSE(sim::parseDeclaration(text, d, error)) << text;
    EXPECT_EQ(error, expected) << text;
    EXPECT_EQ(d.name, "untouched") << "a failed read leaves the declaration as it was: " << text;
  }
}

}  // namespace
