// Text a plug-in gives (declarations, class names, names it looks up, strings) reaches the output
// escaped: no control character, so no text can start a line that reads like a finding.
#include <gtest/gtest.h>

#include <rbplugin/records.h>
#include "testkit/loading/loaded_memory.h"
#include "testkit/simulated_host/printable.h"
#include "testkit/calls/record_checks.h"
#include <rbplugin/testkit/value.h>

namespace {

// The loop variable is unsigned because a plain char may be signed: the byte 0xC3 would then be
// -61, less than 0x20, and all UTF-8 text would count as control characters.
bool hasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  // Of the two-byte C1 controls only NEL (U+0085) and CSI (U+009B) are looked for, as they are the
  // ones the cases below use.
  return text.find("\xC2\x85") != std::string::npos || text.find("\xC2\x9B") != std::string::npos;
}

TEST(Printable, EscapesControlCharactersBackslashesAndMalformedUtf8Only) {
  // Newline, tab, carriage return and backslash have short escapes; other escaped bytes become \x
  // and two upper-case hex digits. Escaping goes byte by byte: in "\xE9t\xE9" the first byte would
  // open a three-byte sequence, but t cannot continue it, so E9 is escaped alone and t stays. The
  // case with a NUL needs its explicit length of 3, since a plain literal would end at the a.
  const std::pair<std::string, std::string> cases[] = {
      {"Greet(name as string) as string", "Greet(name as string) as string"},
      {"a\nfault: forged", "a\\nfault: forged"},
      {"\t\r\\", "\\t\\r\\\\"},
      {"\x1B[2J\x7F", "\\x1B[2J\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // UTF-8 stays
      {"\xC2\x85\xC2\x9B[2J", "\\xC2\\x85\\xC2\\x9B[2J"},  // C1 controls (NEL, CSI), even well-formed
      {"\xC2\xA0", "\xC2\xA0"},                            // the first code point after them
      {"\xE9t\xE9", "\\xE9t\\xE9"},                        // Latin-1 bytes are not UTF-8
      {"\xC0\xAF", "\\xC0\\xAF"},                          // an overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                 // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},        // past U+10FFFF
      {"\xE2\x82", "\\xE2\\x82"},                          // cut short at the end
      {"\xE2\x82x", "\\xE2\\x82x"},                        // cut short before ASCII
  };
  for (auto& [text, shown] : cases) EXPECT_EQ(sim::printable(text), shown) << shown;
}

// Records as a plug-in could register them, with control characters where it gives text.
int32_t answer() { return 42; }
// Its name and parameters parse, so the forged text lands in what follows them and is quoted
// twice, once in the declaration and once as the tail.
REALmethodDefinition forgedDeclaration = {reinterpret_cast<REALproc>(&answer), 0,
                                          "Answer() as integer\nfault: forged\x1B[31m", 0};
// Fails at column 1, so the message quotes a single character, which has to be escaped as well.
REALmethodDefinition brokenDeclaration = {reinterpret_cast<REALproc>(&answer), 0, "\x1B[31mAnswer()", 0};
REALmethodDefinition soundMethod = {reinterpret_cast<REALproc>(&answer), 0, "Answer() as integer", 0};
// The flag 0x100 is there to cause a finding: the class name is printed only as part of one. The
// method is well-formed, so it adds no line of its own.
REALclassDefinition forgedClassName = {.interfaceVersion = kPluginInterfaceVersion,
                                       .className = "Greeter\r\nnote: forged",
                                       .methodEntries = &soundMethod,
                                       .methodCount = 1,
                                       .classFlags = 0x100};

TEST(Printable, RecordChecksQuoteDeclarationsAndClassNamesEscaped) {
  sim::Host& host = sim::host();
  host.reset();
  // The records are put in the list directly, with no plug-in loaded, so the memory given to the
  // survey must name each of them, including soundMethod, which is reached only through the class.
  host.registrations = {{"PluginRegisterClass", &forgedClassName},
                        {"PluginRegisterMethod", &forgedDeclaration},
                        {"PluginRegisterMethod", &brokenDeclaration}};
  sim::RecordSurvey survey = sim::surveyRecords(
      host, sim::loadedMemoryHolding({&forgedClassName, &forgedDeclaration, &brokenDeclaration, &soundMethod}));
  std::vector<std::string> lines;
  for (const sim::Finding& f : survey.findings) lines.push_back(f.line);
  // Classes and global methods are numbered separately, so the first method after class 1 is
  // global method 1.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "class 1 \"Greeter\\r\\nnote: forged\": class flags 0x100 hold bits 0x100 that the "
                       "interface does not name (they may be the host's)",
                       "global method 1 \"Answer() as integer\\nfault: forged\\x1B[31m\": the kit cannot call "
                       "this method: what follows the parameters, \"as integer\\nfault: forged\\x1B[31m\", is not "
                       "'as' and a type",
                       "global method 2 \"\\x1B[31mAnswer()\": declaration does not parse: column 1: expected the "
                       "method name, found '\\x1B'"}));
  // Checks the property itself, apart from the exact wording above: a newline in an expected text
  // would pass the comparison but not this.
  for (auto& line : lines) EXPECT_FALSE(hasControlCharacter(line)) << line;
  host.reset();
}

TEST(Printable, TheRecordOfCallsAndTheLedgerShowPluginTextEscaped) {
  sim::Host& host = sim::host();
  host.reset();
  // The lookup is recorded although no entry has such a name, and it is the first event since the
  // reset.
  sim::Host::resolve("REALLockString\nfault: forged");
  // Handing the string out leaves one reference outside the host, which is what puts it in the
  // ledger. It is the first object since the reset, hence String#1.
  REALstringStruct* string = host.handOut(host.newString("leaked\nfault: forged", kEncodingUTF8));
  const char* const propertyName = "Bold\x1B[2J";
  // The call is recorded directly, without running the entry. text() marks the word as the address
  // of a C string, so the record shows the characters in quotes.
  host.called("REALGetPropValueBool", {sim::text(sim::Word(uintptr_t(propertyName)))});
  EXPECT_EQ(host.events()[0].shown, "lookup REALLockString\\nfault: forged");
  EXPECT_EQ(host.events()[1].shown, "REALGetPropValueBool(\"Bold\\x1B[2J\")");
  EXPECT_EQ(host.ledgerReport(), "String#1 \"leaked\\nfault: forged\" still has 1 reference(s) outside the host\n");
  EXPECT_EQ(sim::showValue(host, sim::Value(std::string("Hello,\r\nfault: forged"))), "\"Hello,\\r\\nfault: forged\"");
  // Gives back the reference that the ledger reported, once the report has been checked.
  host.release(string);
  host.reset();
}

}  // namespace
