// Method records made from the function itself: the declaration text is written at compile time
// from the function's C++ types (<rbplugin/type_words.h>) and the names given, so a declaration
// cannot disagree with its function. A class method's function takes the object first
// (REALobjectStruct*, or a host class's handle in an extension of that class), which its
// declaration leaves out. The records are static data laid down by the compiler, as hand-written
// ones are: nothing runs at start-up, and tables stay writable for FixConsoleFlags. No property
// entry is made: the interface fixes only a property entry's flags word, the rest is the host's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>
#include <utility>

#include <rbplugin/name_argument.h>
#include <rbplugin/records.h>
#include <rbplugin/type_words.h>

namespace rb {

// Hidden: each plug-in keeps its own records and texts, whatever its compiler options.
namespace detail __attribute__((visibility("hidden"))) {

template <class... Types>
struct TypeList {};

// The host's word for a C++ type; null for a type the table lacks.
template <class Type>
struct TypeWord {
  static constexpr const char* word = nullptr;
  static constexpr bool classHandle = false;
};
#define RB_TYPE_WORD_OF(Type, Word, Kind)                            \
  template <>                                                        \
  struct TypeWord<Type> {                                            \
    static constexpr const char* word = Word;                        \
    static constexpr bool classHandle = TypeKind::Kind == TypeKind::Object; \
  };
RB_TYPE_WORDS(RB_TYPE_WORD_OF)
#undef RB_TYPE_WORD_OF

template <class Type>
inline constexpr bool objectHandle = std::is_same_v<Type, REALobjectStruct*> || TypeWord<Type>::classHandle;

// A function's result and parameters; a function pointer that is none of these (or not a
// function at all) has isFunction false and no parameters.
template <class Function>
struct Signature {
  static constexpr bool isFunction = false;
  using Result = void;
  using Parameters = TypeList<>;
};
template <class R, class... P>
struct Signature<R (*)(P...)> {
  static constexpr bool isFunction = true;
  using Result = R;
  using Parameters = TypeList<P...>;
};
template <class R, class... P>
struct Signature<R (*)(P...) noexcept> : Signature<R (*)(P...)> {};

// The parameters a declaration lists: a class method's without the object (kept when the first
// parameter is no object, which its own check reports).
template <bool ClassMethod, class Parameters>
struct Declared {
  using type = Parameters;
};
template <class First, class... Rest>
  requires objectHandle<First>
struct Declared<true, TypeList<First, Rest...>> {
  using type = TypeList<Rest...>;
};

constexpr bool isWord(const char* text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(*text)) return false;
  for (; *text; ++text)
    if (!letter(*text) && !(*text >= '0' && *text <= '9')) return false;
  return true;
}

// The declaration "Name(first as integer, second as string) as double", written into `out`
// (when not null); its length.
constexpr size_t writeDeclaration(char* out, const char* name, const char* const* parameterNames,
                                  const char* const* parameterWords, size_t count, const char* resultWord) {
  size_t length = 0;
  // `text` is never null; no test against null either, which g++ cannot evaluate at compile time
  // for a name held in a template argument once the sanitizers instrument the comparison.
  auto add = [&](const char* text) {
    for (; *text; ++text, ++length)
      if (out) out[length] = *text;
  };
  add(name);
  add("(");
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) add(", ");
    add(parameterNames[i]);
    // An array's word is its element's and "()", which the parameter's name takes instead.
    const char* word = parameterWords[i];
    size_t wordLength = 0;
    while (word[wordLength]) ++wordLength;
    bool array = wordLength > 2 && word[wordLength - 2] == '(' && word[wordLength - 1] == ')';
    if (array) add("()");
    add(" as ");
    for (size_t at = 0; at < wordLength - (array ? 2 : 0); ++at, ++length)
      if (out) out[length] = word[at];
  }
  add(")");
  if (resultWord) {
    add(" as ");
    add(resultWord);
  }
  return length;
}

template <size_t Size>
struct Text {
  char bytes[Size]{};
};

// A method's declaration text, written at compile time into text.bytes.
template <class Result, class DeclaredParameters, Name MethodName, Name... ParameterNames>
struct DeclarationText;
template <class Result, class... P, Name MethodName, Name... ParameterNames>
struct DeclarationText<Result, TypeList<P...>, MethodName, ParameterNames...> {
  static constexpr const char* names[] = {ParameterNames.text..., nullptr};
  static constexpr const char* words[] = {TypeWord<P>::word..., nullptr};
  static constexpr const char* resultWord = std::is_void_v<Result> ? nullptr : TypeWord<Result>::word;
  static constexpr size_t count = sizeof...(P) < sizeof...(ParameterNames) ? sizeof...(P) : sizeof...(ParameterNames);
  static constexpr size_t length = writeDeclaration(nullptr, MethodName.text, names, words, count, resultWord);
  static constexpr Text<length + 1> write() {
    Text<length + 1> written;
    writeDeclaration(written.bytes, MethodName.text, names, words, count, resultWord);
    return written;
  }
  static constexpr Text<length + 1> text = write();
};

// The checks of one record, each failing with a message that names the cause (and the declared
// parameter, counted from 1 without the object).
#define RB_RECORD_ASSERT(condition, message)                          \
  static_assert(!ClassMethod || (condition), "rb::method: " message); \
  static_assert(ClassMethod || (condition), "rb::globalMethod: " message)
#define RB_PARAMETER_ASSERTS(n)                                                                    \
  RB_RECORD_ASSERT(Position != n || TypeWord<Type>::word, "parameter " #n " has a C++ type with no host type word"); \
  RB_RECORD_ASSERT(Position != n || isWord(ParameterName.text), "the name of parameter " #n " is not a word")

template <bool ClassMethod, size_t Position, class Type, Name ParameterName>
struct ParameterCheck {
  RB_RECORD_ASSERT((!std::is_same_v<Type, REALarrayStruct*>),
                   "an array parameter is an rb::Array<Element>* (rb::Array<double>*), whose type names the element "
                   "type the declaration writes");
  RB_PARAMETER_ASSERTS(1);
  RB_PARAMETER_ASSERTS(2);
  RB_PARAMETER_ASSERTS(3);
  RB_PARAMETER_ASSERTS(4);
  RB_PARAMETER_ASSERTS(5);
  RB_PARAMETER_ASSERTS(6);
  RB_PARAMETER_ASSERTS(7);
  RB_PARAMETER_ASSERTS(8);
  RB_PARAMETER_ASSERTS(9);
  RB_PARAMETER_ASSERTS(10);
  RB_PARAMETER_ASSERTS(11);
  RB_PARAMETER_ASSERTS(12);
  RB_RECORD_ASSERT(Position <= 12 || (TypeWord<Type>::word && isWord(ParameterName.text)),
                   "a parameter past the 12th has a C++ type with no host type word or a name that is not a word");
  static constexpr bool passed = true;
};

// The count of parameter names given and of parameters declared, shown by the compiler when they differ.
template <size_t Given>
struct parameter_names_given {
  template <size_t Declared>
  static constexpr bool for_parameters = Given == Declared;
};

template <bool ClassMethod, class Function, Name MethodName, class DeclaredParameters, Name... ParameterNames>
struct RecordCheck;
template <bool ClassMethod, class Function, Name MethodName, class... P, Name... ParameterNames>
struct RecordCheck<ClassMethod, Function, MethodName, TypeList<P...>, ParameterNames...> {
  using S = Signature<Function>;
  RB_RECORD_ASSERT(S::isFunction, "the first template argument must be the address of a function: &Function");
  static constexpr bool objectFirst = [] {
    if constexpr (!ClassMethod) return true;
    else if constexpr (std::is_same_v<typename S::Parameters, TypeList<>>) return false;
    else return []<class First, class... Rest>(TypeList<First, Rest...>) { return objectHandle<First>; }(typename S::Parameters{});
  }();
  static_assert(!S::isFunction || objectFirst,
                "rb::method: a class method's first parameter must be the object handle (REALobjectStruct* or a host "
                "class's handle); a method without an object is an rb::globalMethod");
  RB_RECORD_ASSERT(isWord(MethodName.text), "the method's name is not a word (letters, digits and _, not first a digit)");
  RB_RECORD_ASSERT(parameter_names_given<sizeof...(ParameterNames)>::template for_parameters<sizeof...(P)>,
                   "the parameter names given are not one for each declared parameter");
  RB_RECORD_ASSERT(!(std::is_same_v<typename S::Result, REALarrayStruct*>),
                   "an array result is an rb::Array<Element>* (rb::Array<double>*), whose type names the element type "
                   "the declaration writes");
  RB_RECORD_ASSERT(std::is_void_v<typename S::Result> || TypeWord<typename S::Result>::word,
                   "the result has a C++ type with no host type word");
  // Each declared parameter's own checks (instantiated only when the counts agree).
  static constexpr bool checkParameters() {
    if constexpr (sizeof...(P) == sizeof...(ParameterNames))
      return []<size_t... Position>(std::index_sequence<Position...>) {
        return (ParameterCheck<ClassMethod, Position + 1, P, ParameterNames>::passed && ... && true);
      }(std::index_sequence_for<P...>{});
    return true;
  }
  static_assert(checkParameters());
};

#undef RB_PARAMETER_ASSERTS
#undef RB_RECORD_ASSERT

// One method to be recorded: its function and declaration text in the type, its flags in the value.
template <auto Function, class D, bool ClassMethod>
struct MethodToRecord {
  uint32_t flags = 0;
};

template <bool ClassMethod, auto Function, Name MethodName, Name... ParameterNames>
consteval auto methodToRecord(uint32_t flags) {
  using S = Signature<decltype(Function)>;
  using DeclaredParameters = typename Declared<ClassMethod, typename S::Parameters>::type;
  static_assert(sizeof(RecordCheck<ClassMethod, decltype(Function), MethodName, DeclaredParameters, ParameterNames...>));
  using D = DeclarationText<typename S::Result, DeclaredParameters, MethodName, ParameterNames...>;
  return MethodToRecord<Function, D, ClassMethod>{flags};
}

// The records, laid down with the function's address cast in place (as a hand-written record
// has it), so that the compiler writes them as data.
template <class... Methods>
struct Table {
  static_assert(sizeof...(Methods) == 0, "rb::methodTable: each entry is an rb::method<&Function, \"Name\", ...>(flags)");
};
// An empty list matches here too, and would make an array of no records, which g++ takes.
template <auto... Function, class... D, bool... ClassMethod>
struct Table<MethodToRecord<Function, D, ClassMethod>...> {
  static_assert(sizeof...(Function) > 0, "rb::methodTable: a table holds one method or more (an empty table is a null pointer)");
  static_assert((ClassMethod && ...), "rb::methodTable: a class's table holds rb::method records; a global method "
                                      "is registered alone, as an rb::methodRecord");
  template <uint32_t... Flags>
  static inline REALmethodDefinition entries[] = {{reinterpret_cast<REALproc>(Function), 0, D::text.bytes, Flags}...};
};

template <class Method>
struct Single {
  static_assert(sizeof(Method) == 0, "rb::methodRecord: the record is an rb::globalMethod<&Function, \"Name\", ...>(flags)");
};
template <auto Function, class D, bool ClassMethod>
struct Single<MethodToRecord<Function, D, ClassMethod>> {
  static_assert(!ClassMethod, "rb::methodRecord: a record registered alone is an rb::globalMethod; a class method "
                              "belongs in its class's rb::methodTable");
  template <uint32_t Flags>
  static inline REALmethodDefinition record = {reinterpret_cast<REALproc>(Function), 0, D::text.bytes, Flags};
};

}  // namespace detail

// One line per method:
//   auto& greeterMethods = rb::methodTable<
//       rb::method<&Repeat, "Repeat", "text", "times">(kConsoleRequestA),
//       rb::method<&Scale, "Scale">()>;
//   REALmethodDefinition& celsiusOf =
//       rb::methodRecord<rb::globalMethod<&CelsiusOf, "CelsiusOf", "fahrenheit">()>;

// A class method's record, for rb::methodTable: the function takes the object first; the names are
// the method's and its declared parameters'.
template <auto Function, Name MethodName, Name... ParameterNames>
consteval auto method(uint32_t flags = 0) {
  return detail::methodToRecord<true, Function, MethodName, ParameterNames...>(flags);
}

// A global method's record, for rb::methodRecord: every parameter of the function is declared.
template <auto Function, Name MethodName, Name... ParameterNames>
consteval auto globalMethod(uint32_t flags = 0) {
  return detail::methodToRecord<false, Function, MethodName, ParameterNames...>(flags);
}

// A method table, REALmethodDefinition[N], for a class record's first or second table.
template <auto... Methods>
inline auto& methodTable =
    detail::Table<std::remove_cv_t<decltype(Methods)>...>::template entries<Methods.flags...>;

// A global method's record alone, for REALRegisterMethod.
template <auto Method>
inline REALmethodDefinition& methodRecord =
    detail::Single<std::remove_cv_t<decltype(Method)>>::template record<Method.flags>;

}  // namespace rb
