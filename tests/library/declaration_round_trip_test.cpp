// Declarations made from C++ signatures, read back by the kit's reader: over generated methods
// (every type word of the table as a parameter and as a result, arities from none to many, names
// of every shape a word takes), the reader finds the name, the parameters and the result the
// signature gave, and writes the text back as it was made.
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include <rb_plugin.h>
#include "testkit/calls/declaration.h"

namespace {

template <class... Types>
struct TypeList {};

// The table's C++ types and their words, in its order (each of the types comes after a comma, so
// a first type stands before them and is dropped).
#define RB_TEST_TYPE(Type, Word, Kind) , Type
#define RB_TEST_WORD(Type, Word, Kind) Word,
template <class Ignored, class... Listed>
using WithoutFirst = TypeList<Listed...>;
using TableTypes = WithoutFirst<void RB_TYPE_WORDS(RB_TEST_TYPE)>;
constexpr const char* kWords[] = {RB_TYPE_WORDS(RB_TEST_WORD)};
#undef RB_TEST_TYPE
#undef RB_TEST_WORD
constexpr size_t kTypeCount = std::size(kWords);

template <size_t Index, class List>
struct TypeAt;
template <size_t Index, class First, class... Rest>
struct TypeAt<Index, TypeList<First, Rest...>> : TypeAt<Index - 1, TypeList<Rest...>> {};
template <class First, class... Rest>
struct TypeAt<0, TypeList<First, Rest...>> {
  using type = First;
};

// A draw of a case's: the same case draws the same, at compile time as at run time.
constexpr uint32_t draw(uint64_t caseNumber, uint64_t what) {
  uint64_t z = caseNumber * 0x9E3779B97F4A7C15ull + what * 0xBF58476D1CE4E5B9ull + 1;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return uint32_t((z ^ (z >> 31)) >> 16);
}

constexpr size_t kCases = 160;
constexpr size_t kMostParameters = 16;  // past the 12 whose checks the library names one by one

// A case's shape: how many parameters, which type each, and the result (kTypeCount: none). The
// first cases take each type in turn as a parameter and as the result, so that every word is
// met whatever the draws.
constexpr size_t arityOf(size_t c) { return c < kTypeCount ? 1 + c % 3 : draw(c, 0) % (kMostParameters + 1); }
constexpr size_t parameterType(size_t c, size_t k) { return c < kTypeCount ? (c + k) % kTypeCount : draw(c, 1 + k) % kTypeCount; }
constexpr size_t resultType(size_t c) { return c < kTypeCount ? c : draw(c, 99) % (kTypeCount + 1); }
constexpr bool classMethod(size_t c) { return c % 2 == 0; }
// A class method's object: of any class, or of the class it extends.
template <size_t Case>
using ObjectOf = std::conditional_t<Case % 4 == 0, REALobjectStruct*, REALgraphicsStruct*>;

// Names: a letter or '_' first, then letters, digits and '_'; one character, a long one, all
// underscores, digits straight after the first, as the case draws. `which` is 0 for the method,
// 1 + k for parameter k.
constexpr char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr char kLater[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
constexpr size_t nameLength(size_t c, size_t which) {
  switch (draw(c, 200 + which) % 8) {
    case 0: return 1;
    case 1: return 255;
    default: return 2 + draw(c, 300 + which) % 30;
  }
}
constexpr char nameCharacter(size_t c, size_t which, size_t at) {
  uint32_t shape = draw(c, 400 + which) % 6;
  if (shape == 0) return '_';
  if (shape == 1 && at > 0) return char('0' + draw(c, 500 + which * 300 + at) % 10);
  const char* from = at == 0 ? kFirst : kLater;
  size_t count = (at == 0 ? sizeof kFirst : sizeof kLater) - 1;
  return from[draw(c, 600 + which * 300 + at) % count];
}

template <size_t Length>
struct Chars {
  char text[Length + 1]{};
};
template <size_t Case, size_t Which>
struct MadeName {
  static constexpr size_t length = nameLength(Case, Which);
  static constexpr Chars<length> chars = [] {
    Chars<length> made;
    for (size_t at = 0; at < length; ++at) made.text[at] = nameCharacter(Case, Which, at);
    return made;
  }();
  static constexpr rb::Name<length + 1> name{chars.text};
};

std::string nameOf(size_t c, size_t which) {
  std::string name;
  for (size_t at = 0; at < nameLength(c, which); ++at) name += nameCharacter(c, which, at);
  return name;
}

template <class Result, class... Parameters>
Result Made(Parameters...) {
  return Result();
}

template <size_t Case, class Result, size_t... K>
const char* declarationOf(std::index_sequence<K...>) {
  if constexpr (classMethod(Case)) {
    constexpr auto* function = &Made<Result, ObjectOf<Case>, typename TypeAt<parameterType(Case, K), TableTypes>::type...>;
    return rb::methodTable<rb::method<function, MadeName<Case, 0>::name, MadeName<Case, 1 + K>::name...>()>[0].declaration;
  } else {
    constexpr auto* function = &Made<Result, typename TypeAt<parameterType(Case, K), TableTypes>::type...>;
    return rb::methodRecord<rb::globalMethod<function, MadeName<Case, 0>::name, MadeName<Case, 1 + K>::name...>()>.declaration;
  }
}

template <size_t Index>
struct ResultAt : TypeAt<Index, TableTypes> {};
template <>
struct ResultAt<kTypeCount> {
  using type = void;
};

template <size_t Case>
const char* declarationOf() {
  return declarationOf<Case, typename ResultAt<resultType(Case)>::type>(std::make_index_sequence<arityOf(Case)>{});
}

template <size_t... Case>
constexpr auto allDeclarations(std::index_sequence<Case...>) {
  return std::array<const char* (*)(), sizeof...(Case)>{&declarationOf<Case>...};
}

TEST(DeclarationRoundTrip, AMadeDeclarationReadsBackAsTheSignatureAndNamesThatMadeIt) {
  constexpr auto made = allDeclarations(std::make_index_sequence<kCases>{});
  for (size_t c = 0; c < kCases; ++c) {
    const char* text = made[c]();
    SCOPED_TRACE("case " + std::to_string(c) + ": " + text);
    sim::Declaration read;
    std::string why;
    ASSERT_EQ(sim::readDeclaration(text, sim::hostClasses(), read, why), sim::DeclarationForm::kKit) << why;
    EXPECT_EQ(read.name, nameOf(c, 0));
    ASSERT_EQ(read.parameters.size(), arityOf(c));
    for (size_t k = 0; k < arityOf(c); ++k) {
      EXPECT_EQ(read.parameters[k].name, nameOf(c, 1 + k)) << "parameter " << k + 1;
      EXPECT_EQ(read.parameters[k].type, kWords[parameterType(c, k)]) << "parameter " << k + 1;
    }
    EXPECT_EQ(read.result, resultType(c) < kTypeCount ? kWords[resultType(c)] : "");
    EXPECT_EQ(sim::toText(read), text);
  }
}

}  // namespace
