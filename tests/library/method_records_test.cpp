// Method records made from the function: each is the record a careful author writes by hand, and
// every type word of the library's table reads back through the kit's reader as its kind.
#include <string.h>

#include <gtest/gtest.h>

#include <rb_plugin.h>
#include "testkit/calls/declaration.h"
#include <rbplugin/testkit/value.h>

namespace {

// These bodies don't matter, because the tests use only each function's address and signature. The
// leading object, graphics or picture pointer is what the method is called on, so it gets no name
// in the record and no place in the declaration text.
REALstringStruct* Repeat(REALobjectStruct*, REALstringStruct*, long) { return nullptr; }
REALstringStruct* Scale(REALobjectStruct*) { return nullptr; }
// Covers types that share a word as well as distinct ones: int gives integer just as Repeat's long
// does, and bool and unsigned char both give boolean.
void Mix(REALobjectStruct*, int, float, double, bool, unsigned char, long long, rb::Color) {}
rb::Color Tint(REALobjectStruct*, rb::Color color) { return color; }
bool Draw(REALgraphicsStruct*, REALpictureStruct*, REALmemoryBlockStruct*) { return true; }
float Shrink(REALpictureStruct*, float by) { return by; }
double CelsiusOf(double fahrenheit) { return fahrenheit; }
long long Count() { return 0; }
void Reset(REALobjectStruct*) {}

// The order here must match handWritten, since the test pairs records by index. Names are given
// for the parameters after the first one. The call's argument is the flags word and leaving it out
// gives 0; 0x80000001 sets the top and bottom bits, so a word cut short or shifted would show.
auto& madeTable = rb::methodTable<
    rb::method<&Repeat, "Repeat", "text", "times">(kConsoleRequestA),
    rb::method<&Scale, "Scale">(),
    rb::method<&Mix, "Mix", "i", "s", "d", "b", "byte", "big", "c">(0x80000001),
    rb::method<&Tint, "Tint", "color">(kConsoleRequestB),
    rb::method<&Draw, "Draw", "picture", "block">(),
    rb::method<&Shrink, "Shrink", "by">(),
    rb::method<&Reset, "Reset">()>;
// A global method has no object in front, so its first parameter, fahrenheit, is named and does
// appear in the declaration.
REALmethodDefinition& madeCelsiusOf =
    rb::methodRecord<rb::globalMethod<&CelsiusOf, "CelsiusOf", "fahrenheit">(kConsoleRequestA)>;
REALmethodDefinition& madeCount = rb::methodRecord<rb::globalMethod<&Count, "Count">()>;

// Written out as literals, not built from the library's type words, so a wrong word there cannot
// agree with itself. The seven table records come first, then the two globals, as the test
// collects them.
const REALmethodDefinition handWritten[] = {
    {reinterpret_cast<REALproc>(&Repeat), 0, "Repeat(text as string, times as integer) as string", kConsoleRequestA},
    {reinterpret_cast<REALproc>(&Scale), 0, "Scale() as string", 0},
    {reinterpret_cast<REALproc>(&Mix), 0,
     "Mix(i as integer, s as single, d as double, b as boolean, byte as boolean, big as int64, c as color)",
     0x80000001},
    {reinterpret_cast<REALproc>(&Tint), 0, "Tint(color as color) as color", kConsoleRequestB},
    {reinterpret_cast<REALproc>(&Draw), 0, "Draw(picture as Picture, block as MemoryBlock) as boolean", 0},
    {reinterpret_cast<REALproc>(&Shrink), 0, "Shrink(by as single) as single", 0},
    {reinterpret_cast<REALproc>(&Reset), 0, "Reset()", 0},
    {reinterpret_cast<REALproc>(&CelsiusOf), 0, "CelsiusOf(fahrenheit as double) as double", kConsoleRequestA},
    {reinterpret_cast<REALproc>(&Count), 0, "Count() as int64", 0},
};

TEST(MethodRecords, AMadeRecordIsTheHandWrittenOneWordForWord) {
  // madeTable is a reference to an array, so sizeof sees the whole array: a lost or extra record
  // stops the build.
  static_assert(sizeof madeTable / sizeof madeTable[0] == 7);
  std::vector<const REALmethodDefinition*> made;
  for (const REALmethodDefinition& record : madeTable) made.push_back(&record);
  made.push_back(&madeCelsiusOf);
  made.push_back(&madeCount);
  // Fatal, because the loop uses one index for both lists.
  ASSERT_EQ(made.size(), std::size(handWritten));
  for (size_t i = 0; i < made.size(); ++i) {
    const REALmethodDefinition& expected = handWritten[i];
    SCOPED_TRACE(expected.declaration);
    EXPECT_EQ(made[i]->function, expected.function);
    EXPECT_EQ(made[i]->reserved, 0u);
    // Compared as text: the two declarations are separate strings at different addresses.
    EXPECT_STREQ(made[i]->declaration, expected.declaration);
    EXPECT_EQ(made[i]->flags, expected.flags);
    // Apart from where the texts lie, the same bytes.
    REALmethodDefinition madeCopy = *made[i], expectedCopy = expected;
    // With the only pointers that may differ cleared in both copies, memcmp covers every remaining
    // byte of the record, beyond the fields named above.
    madeCopy.declaration = expectedCopy.declaration = nullptr;
    EXPECT_EQ(memcmp(&madeCopy, &expectedCopy, sizeof madeCopy), 0);
  }
}

// One global method per line of the table, taking and returning that C++ type.
template <class Type>
Type Echo(Type value) { return value; }

// The declaration of Echo: an array's parameter name takes the "()" of its word.
std::string echoDeclaration(std::string word) {
  // For "double()" the element is "double" and the result "Echo(value() as double) as double()";
  // "string" gives "Echo(value as string) as string". The size check comes first because size() -
  // 2 would wrap round on a shorter word.
  bool array = word.size() > 2 && word.compare(word.size() - 2, 2, "()") == 0;
  std::string element = array ? word.substr(0, word.size() - 2) : word;
  return "Echo(value" + std::string(array ? "()" : "") + " as " + element + ") as " + word;
}

TEST(MethodRecords, EveryTypeWordOfTheTableReadsBackThroughTheKitAsItsKind) {
  // Counts the expansions, so that a table that lost a line, or was empty, cannot pass by checking
  // less.
  int lines = 0;
// Expands once per table line, in braces so that each has its own d and why. Kind is pasted as an
// enumerator's name. The same word is checked both as the parameter's type and as the result's; a
// declaration that cannot be read ends the test, since d would hold nothing to compare.
#define RB_TEST_TYPE_WORD(Type, Word, Kind)                                                                   \
  {                                                                                                           \
    ++lines;                                                                                                  \
    const char* text = rb::methodRecord<rb::globalMethod<&Echo<Type>, "Echo", "value">()>.declaration;      \
    EXPECT_EQ(text, echoDeclaration(Word));                                                                   \
    sim::Declaration d;                                                                                       \
    std::string why;                                                                                          \
    ASSERT_EQ(sim::readDeclaration(text, sim::hostClasses(), d, why), sim::DeclarationForm::kKit) << text << why; \
    ASSERT_EQ(d.parameters.size(), 1u) << text;                                                               \
    EXPECT_EQ(sim::typeNamed(d.parameters[0].type), sim::TypeKind::Kind) << text;                             \
    EXPECT_EQ(sim::typeNamed(d.result), sim::TypeKind::Kind) << text;                                         \
  }
  RB_TYPE_WORDS(RB_TEST_TYPE_WORD)
#undef RB_TEST_TYPE_WORD
  EXPECT_EQ(lines, 19);
}

}  // namespace
