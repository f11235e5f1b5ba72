// Strings in other encodings across the kit: shown in call notation and read back as the same
// bytes and label, for every string the fuzz run makes and for random bytes in every label;
// passed to a plug-in and handed back with their label (tests/plugins/encodings.cpp).
#include <random>

#include <rbplugin/testkit/plugin_test.h>

#include "testkit/calls/call_notation.h"
#include "testkit/calls/encoding_words.h"
#include "testkit/fuzzing/fuzz_encodings.h"
#include "testkit/fuzzing/fuzz_values.h"

namespace {

using sim::EncodedString;
using sim::TypeKind;
using sim::Value;

// The value showValue writes, read back; a failed read is the test's failure.
Value readBack(const Value& value) {
  std::string text = sim::showValue(sim::host(), value), error;
  Value back;
  EXPECT_TRUE(sim::parseValue(text, TypeKind::String, back, error)) << text << ": " << error;
  return back;
}

TEST(EncodedStrings, EveryStringTheFuzzRunMakesReadsBackAsItselfAndEveryEncodingIsDrawn) {
  sim::Declaration d{"Method", {{"text", "string"}}, ""};
  std::map<uint32_t, int> drawn, asBytes;
  for (long i = 0; i < 3000; ++i) {
    Value value = sim::fuzzArguments(d, 5, i)[0].value;
    if (auto* text = std::get_if<std::string>(&value); text && text->size() > 4096) continue;  // (the megabyte)
    EXPECT_EQ(readBack(value), value) << sim::showValue(sim::host(), value);
    if (auto* e = std::get_if<EncodedString>(&value)) {
      ++drawn[e->encoding];
      asBytes[e->encoding] += sim::showValue(sim::host(), value).find(" bytes\"") != std::string::npos;
    }
  }
  for (uint32_t e : sim::namedEncodings()) {
    if (e == kEncodingUTF8) continue;  // (plain strings)
    std::string word = sim::encodingWord(e);
    EXPECT_GT(drawn[e], 200) << word << ": strings in it are drawn";
    EXPECT_LT(asBytes[e], drawn[e]) << word << ": some are text";
    // Every byte is a character in MacRoman: there are no bytes of no text to draw.
    if (e != kEncodingMacRoman) {
      EXPECT_GT(asBytes[e], 0) << word << ": some are bytes that are no text in it";
    }
  }
}

TEST(EncodedStrings, RandomBytesInEveryLabelReadBackAsThemselves) {
  std::mt19937 random(27);
  std::vector<uint32_t> labels = sim::namedEncodings();
  labels.push_back(0xFFFF);  // a code with no name: the label a string has until one is set
  for (uint32_t label : labels)
    for (int i = 0; i < 300; ++i) {
      std::string bytes(random() % 12, '\0');
      // Mostly ASCII, so that some are text in the label; any byte now and then.
      for (char& c : bytes) c = char(random() % 3 ? 0x20 + random() % 95 : random() % 256);
      Value value = sim::stringValue(bytes, label);
      EXPECT_EQ(readBack(value), value) << sim::showValue(sim::host(), value);
    }
}

TEST(EncodedStrings, TextIsWrittenAfterItsEncodingsWordAndBytesOfNoTextAsBytes) {
  const std::pair<Value, const char*> cases[] = {
      {EncodedString{"\xA9\x03\x48\x22", kEncodingUTF16}, R"(utf16"Ω≈")"},
      {EncodedString{std::string("A\0\0\0\x00\xF6\x01\x00", 8), kEncodingUTF32}, R"(utf32"A😀")"},
      {EncodedString{"caf\xE9 \x80", kEncodingWindowsLatin1}, R"(windows1252"café €")"},
      {EncodedString{"\x8E", kEncodingMacRoman}, R"(macroman"é")"},
      {EncodedString{"say \"hi\"\n", kEncodingASCII}, R"(ascii"say ""hi""\n")"},
      {EncodedString{"", kEncodingUTF16}, R"(utf16"")"},
      // Bytes that are no text in the label: a Windows-1252 byte with no character, half a
      // UTF-16 unit, a lone surrogate, a high byte in ASCII, a label the host does not convert.
      {EncodedString{"\x81", kEncodingWindowsLatin1}, R"(windows1252 bytes"\x81")"},
      {EncodedString{"a", kEncodingUTF16}, R"(utf16 bytes"a")"},
      {EncodedString{std::string("\x00\xD8", 2), kEncodingUTF16}, R"(utf16 bytes"\x00\xD8")"},
      {EncodedString{"\xC3\xA9", kEncodingASCII}, R"(ascii bytes"é")"},
      {EncodedString{"x", 0xFFFF}, R"(&h0000FFFF bytes"x")"},
      // UTF-8 is plain text, however it came.
      {EncodedString{"\xC3\xA9", kEncodingUTF8}, R"("é")"},
      {std::string("\xC3\xA9"), R"("é")"},
  };
  for (auto& [value, shown] : cases) EXPECT_EQ(sim::showValue(sim::host(), value), shown) << shown;
}

// A long text converts whole: its bytes in UTF-32 are four times its characters.
TEST(EncodedStrings, ALongTextInUTF32IsShownAsItsText) {
  const std::string text = "hello world, and hello again, world";
  std::string bytes;
  for (char c : text) bytes += std::string{c, '\0', '\0', '\0'};
  EXPECT_EQ(sim::showValue(sim::host(), EncodedString{bytes, kEncodingUTF32}), "utf32\"" + text + "\"");
  EXPECT_EQ(readBack(EncodedString{bytes, kEncodingUTF32}), Value(EncodedString{bytes, kEncodingUTF32}));
}

// The fuzz run's edge strings: in each encoding, a text that reads in it with a character beyond
// ASCII (in UTF-16 and UTF-32 one past the basic plane too), and, where the encoding has any,
// bytes that are no text in it.
TEST(EncodedStrings, TheEdgesOfEachEncodingAreTextBeyondASCIIAndBytesOfNoText) {
  const uint32_t encodings[] = {kEncodingUTF16, kEncodingUTF32, kEncodingWindowsLatin1, kEncodingMacRoman, kEncodingASCII};
  for (uint32_t e : encodings) {
    bool text = false, beyondASCII = false, pastThePlane = false, bytes = false;
    for (const sim::Argument& edge : sim::encodedEdges()) {
      const EncodedString* string = std::get_if<EncodedString>(&edge.value);
      if (string == nullptr || string->encoding != e) continue;
      std::string shown = sim::showValue(sim::host(), edge.value);
      if (shown.find(" bytes\"") != std::string::npos) {
        bytes = true;
        continue;
      }
      text = true;
      for (unsigned char c : shown) {
        beyondASCII |= c >= 0x80;
        pastThePlane |= c >= 0xF0;  // the first byte of a character of four in UTF-8
      }
    }
    std::string word = sim::encodingWord(e);
    // The plain unit that shrinking puts in place of others is the letter a, in the host's byte order.
    EXPECT_EQ(sim::showValue(sim::host(), EncodedString{sim::plainUnit(e), e}), word + "\"a\"");
    EXPECT_TRUE(text) << word << ": a text that reads";
    if (e != kEncodingASCII) {
      EXPECT_TRUE(beyondASCII) << word << ": a text beyond ASCII";
    }
    if (e == kEncodingUTF16 || e == kEncodingUTF32) {
      EXPECT_TRUE(pastThePlane) << word << ": a character past the basic plane";
    }
    if (e != kEncodingMacRoman) {
      EXPECT_TRUE(bytes) << word << ": bytes that are no text in it";
    }
  }
}

TEST(EncodedStrings, AnEncodingsWordIsReadInAnyCaseAndOtherWordsOrTextItCannotWriteAreRefused) {
  const std::pair<const char*, Value> read[] = {
      {R"(UTF16"Ω")", EncodedString{"\xA9\x03", kEncodingUTF16}},
      {R"(utf8"é")", std::string("\xC3\xA9")},
      {R"(utf8 bytes"\xFF")", std::string("\xFF")},
      {R"(&h500"é")", EncodedString{"\xE9", kEncodingWindowsLatin1}},
      {R"(0x600 bytes"\xFF")", EncodedString{"\xFF", kEncodingASCII}},
  };
  for (auto& [text, expected] : read) {
    Value v;
    std::string error;
    ASSERT_TRUE(sim::parseValue(text, TypeKind::String, v, error)) << text << ": " << error;
    EXPECT_EQ(v, expected) << text;
  }
  const std::pair<const char*, const char*> refused[] = {
      {R"(ascii"é")", R"(ascii"é" is not UTF-8 text that ascii can write (its bytes as they are: ascii bytes"..."))"},
      {R"(windows1252"Ω")", R"(windows1252"Ω" is not UTF-8 text that windows1252 can write (its bytes as they are: windows1252 bytes"..."))"},
      {R"(utf16"\xFF")", R"(utf16"\xFF" is not UTF-8 text that utf16 can write (its bytes as they are: utf16 bytes"..."))"},
      {R"(latin9"x")", R"(latin9"x" is not a string (write it in double quotes, after the word of its encoding if it is not UTF-8: utf16"text", windows1252 bytes"\x81"))"},
      {R"(utf16 Bytes"x")", R"(utf16 Bytes"x" is not a string (write it in double quotes, after the word of its encoding if it is not UTF-8: utf16"text", windows1252 bytes"\x81"))"},
      {R"(utf16 raw"x")", R"(utf16 raw"x" is not a string (write it in double quotes, after the word of its encoding if it is not UTF-8: utf16"text", windows1252 bytes"\x81"))"},
      {R"(utf16"a"b")", R"("a"b" has a lone quote inside (write a quote as ""))"},
  };
  for (auto& [text, why] : refused) {
    Value v;
    std::string error;
    EXPECT_FALSE(sim::parseValue(text, TypeKind::String, v, error)) << text;
    EXPECT_EQ(error, why) << text;
  }
  sim::CallText call;
  std::string error;
  ASSERT_TRUE(sim::parseCall(R"(Join(utf16"a, b", windows1252 bytes"\x81", "c"))", call, error)) << error;
  EXPECT_EQ(call.arguments, (std::vector<std::string>{R"(utf16"a, b")", R"(windows1252 bytes"\x81")", R"("c")"}));
}

class EncodingsTest : public sim::PluginFixture {
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/Encodings.so"; }
};

TEST_F(EncodingsTest, AStringReachesTheMethodWithItsLabelAndAResultComesBackWithIts) {
  const std::tuple<const char*, Value, Value> cases[] = {
      {"Characters", EncodedString{"\xA9\x03\x48\x22", kEncodingUTF16}, int32_t(2)},
      {"Characters", EncodedString{std::string("\x3D\xD8\x00\xDE", 4), kEncodingUTF16}, int32_t(1)},  // a pair
      {"Characters", EncodedString{std::string("a\0\0\0b\0\0\0", 8), kEncodingUTF32}, int32_t(2)},
      {"Characters", EncodedString{"caf\xE9", kEncodingWindowsLatin1}, int32_t(4)},
      {"Characters", EncodedString{"\x81", kEncodingWindowsLatin1}, int32_t(-1)},
      {"Characters", EncodedString{"\xC3\xA9", kEncodingMacRoman}, int32_t(2)},
      {"Characters", std::string("caf\xC3\xA9"), int32_t(4)},
      {"InUTF16", std::string("\xCE\xA9"), EncodedString{"\xA9\x03", kEncodingUTF16}},
      {"InUTF16", EncodedString{"\x80", kEncodingWindowsLatin1}, EncodedString{"\xAC\x20", kEncodingUTF16}},
      {"InUTF16", EncodedString{"a", kEncodingUTF16}, EncodedString{"a", kEncodingUTF16}},  // the same handle
      {"InUTF16", sim::nil, sim::nil},
  };
  for (auto& [method, argument, expected] : cases)
    EXPECT_EQ(call(method, {argument}), expected) << method << "(" << sim::showValue(host, argument) << ")";
}

TEST_F(EncodingsTest, TheFuzzRunCallsEveryMethodWithoutAFault) {
  for (const sim::Method& m : session.methods()) EXPECT_EQ(fuzz(m.declaration.name, 500), 500) << m.declaration.name;
}

}  // namespace
