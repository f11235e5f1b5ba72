// Exceptions with a message, the debug log on standard error, and memory blocks from raw bytes.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "tests/library/library_fixtures.h"

using ::testing::ElementsAre;

namespace {

// Tests the helpers that combine several host calls: raising an exception with a message, writing
// a string to the debug log, and building a memory block from raw bytes. The exception and block
// tests follow the order of the calls and the lock counts, since each helper must give back the
// temporary objects it obtains, also when a step fails. The log tests compare the bytes that
// arrive on standard error, after any conversion to UTF-8. This class keeps its place in the
// host's list of raised exceptions, so one test can raise several and check them one by one.
class ExceptionsTest : public StartedLibraryTest {
 protected:
  // The exception raised since the last look, and the message stored on it ("(nil)" for none).
  size_t seen = 0;
  // Expects exactly one new exception since the previous call and then moves on by one. Call it
  // after each raise: two raises in a row before a look would fail the count.
  std::pair<std::string, std::string> raisedOnce() {
    EXPECT_EQ(host.raised.size(), seen + 1);
    // EXPECT only records a failure and carries on, so the same condition is tested again here.
    // Otherwise the index below could run past the end of the list.
    if (host.raised.size() != seen + 1) return {};
    sim::Object& exception = host.object(host.raised[seen++]);
    auto message = exception.properties.find("Message");
    EXPECT_NE(message, exception.properties.end()) << "no Message was set";
    if (message == exception.properties.end()) return {exception.kind, ""};
    auto* text = std::get<REALstringStruct*>(message->second);
    return {exception.kind, text ? host.textOf(text) : "(nil)"};
  }
};

}  // namespace

TEST_F(ExceptionsTest, RaiseExceptionCreatesRaisesThenSetsTheMessageAndReleasesIt) {
  RaiseException("IOException", "disk full");
  // The whole sequence is fixed, lookups included. Each entry is looked up right before its first
  // use, the message is set only after the raise, and the string is released last, once the
  // exception has received it.
  EXPECT_THAT(eventNames(host), ElementsAre("lookup PluginNewInstance", "call PluginNewInstance",
                                            "lookup REALBuildString", "call REALBuildString",
                                            "lookup REALSetStringEncoding", "call REALSetStringEncoding",
                                            "lookup RuntimeRaiseException", "call RuntimeRaiseException",
                                            "lookup REALSetPropValueString", "call REALSetPropValueString",
                                            "lookup REALUnlockString", "call REALUnlockString"));
  EXPECT_EQ(raisedOnce(), (std::pair<std::string, std::string>{"IOException", "disk full"}));
  auto message = std::get<REALstringStruct*>(host.object(host.raised[0]).properties["Message"]);
  EXPECT_EQ(reinterpret_cast<sim::HostString*>(message)->encoding, kEncodingASCII);
  EXPECT_EQ(host.locksOf(message), 0);  // the library keeps no reference to it
}

TEST_F(ExceptionsTest, TheNamedRaisesUseTheirClassNames) {
  using Raise = void (*)(const char*);
  const std::pair<Raise, const char*> raises[] = {{&RaiseOutOfMemoryException, "OutOfMemoryException"},
                                                  {&RaiseNilObjectException, "NilObjectException"},
                                                  {&RaiseOutOfBoundsException, "OutOfBoundsException"},
                                                  {&RaiseRuntimeException, "RuntimeException"}};
  for (auto [raise, className] : raises) {
    raise("m");
    EXPECT_EQ(raisedOnce(), (std::pair<std::string, std::string>{className, "m"}));
  }
}

TEST_F(ExceptionsTest, ANullOrEmptyMessageSetsANilMessageAndBuildsNothing) {
  // raisedOnce() also requires that a Message property was set. So a missing text is stored as
  // nil, not skipped, and null and "" are treated alike.
  RaiseNilObjectException(nullptr);
  EXPECT_EQ(raisedOnce(), (std::pair<std::string, std::string>{"NilObjectException", "(nil)"}));
  RaiseRuntimeException("");
  EXPECT_EQ(raisedOnce(), (std::pair<std::string, std::string>{"RuntimeException", "(nil)"}));
  EXPECT_EQ(host.callCount("REALBuildString"), 0);
  EXPECT_EQ(host.callCount("REALUnlockString"), 0);
}

TEST_F(ExceptionsTest, HighBytesReachTheHostUnchangedAndLabelledAscii) {
  // C3 A9 is valid UTF-8, but FF never is. Both must pass through as they are, so the text is
  // neither checked nor converted on its way.
  RaiseRuntimeException("caf\xC3\xA9 \xFF");
  EXPECT_EQ(raisedOnce().second, "caf\xC3\xA9 \xFF");
}

TEST_F(ExceptionsTest, AnUnknownClassStillHasItsMessageBuiltAndReleased) {
  host.missingClasses.insert("NoSuchException");
  RaiseException("NoSuchException", "lost");
  auto calls = host.calls();
  // Create, build, set encoding, raise, set property, unlock. The failed creation does not shorten
  // the sequence, which puts the raise at index 3 and the release at index 5.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[3].name, "RuntimeRaiseException");
  EXPECT_EQ(calls[3].args[0], 0u);  // the nil object, passed on untested
  EXPECT_EQ(calls[4].name, "REALSetPropValueString");
  EXPECT_EQ(calls[4].args[0], 0u);
  EXPECT_EQ(calls[5].name, "REALUnlockString");
  EXPECT_EQ(host.takeFaults(), std::vector<std::string>{"RuntimeRaiseException was given nil, not an exception object"});
}

TEST_F(ExceptionsTest, WithoutTheRaiseEntryTheOtherStepsStillRun) {
  host.hide("RuntimeRaiseException");
  RaiseRuntimeException("quiet");
  // A missing entry skips only its own step. The message is still set, and above all the string
  // built for it is still released.
  EXPECT_EQ(host.callCount("REALSetPropValueString"), 1);
  EXPECT_EQ(host.callCount("REALUnlockString"), 1);
  // Nothing was raised, so the new instance's reference was not handed to the host: the library
  // leaves it as it is; this test gives it back.
  for (auto& e : host.calls())
    if (e.name == "REALSetPropValueString") host.release(reinterpret_cast<void*>(uintptr_t(e.args[0])));
}

class DebugLogTest : public StartedLibraryTest {
 protected:
  // Captures standard error around a single call, so the returned text is the output of that call
  // alone, with its line end.
  std::string logged(REALstringStruct* string) {
    ::testing::internal::CaptureStderr();
    DebugLog(string);
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(DebugLogTest, WritesOneUtf8LinePerCall) {
  EXPECT_EQ(logged(host.newString("hello", kEncodingASCII)), "hello\n");
  EXPECT_EQ(logged(host.newString("caf\xC3\xA9", kEncodingUTF8)), "caf\xC3\xA9\n");
  EXPECT_EQ(host.callCount("REALConvertString"), 0);  // ASCII and UTF-8 go out as they are
  // Two strings were logged so far, and each was locked once and unlocked once, so none stays
  // locked after its line is written.
  EXPECT_EQ(host.callCount("REALLockString"), 2);
  EXPECT_EQ(host.callCount("REALUnlockString"), 2);
  // The length 8 is given because UTF-16 text contains zero bytes, which would end an ordinary C
  // string after the "c". The code unit E9 00 comes out as the two bytes C3 A9.
  EXPECT_EQ(logged(host.newString(std::string("c\0a\0f\0\xE9\0", 8), kEncodingUTF16)), "caf\xC3\xA9\n");
  EXPECT_EQ(logged(host.newString("caf\xE9", kEncodingWindowsLatin1)), "caf\xC3\xA9\n");
}

TEST_F(DebugLogTest, StopsAtTheFirstNulAndWritesAnEmptyLineForNothing) {
  // The host string holds all five characters, but it is written as a C string, so "cd" after the
  // zero byte is lost while the line end still follows.
  EXPECT_EQ(logged(host.newString(std::string("ab\0cd", 5), kEncodingUTF8)), "ab\n");
  EXPECT_EQ(logged(nullptr), "\n");
  EXPECT_EQ(logged(host.newString("\x81\x82", 0x7777)), "\n");  // an encoding the host cannot convert
}

TEST_F(DebugLogTest, WithoutTheConversionEntryAStringThatNeedsOneGivesAnEmptyLine) {
  host.hide("REALConvertString");
  EXPECT_EQ(logged(host.newString("caf\xE9", kEncodingWindowsLatin1)), "\n");
  // ASCII needs no conversion, so the missing entry affects only strings in other encodings.
  EXPECT_EQ(logged(host.newString("plain", kEncodingASCII)), "plain\n");
}

TEST_F(DebugLogTest, FlushesItsLineEvenWhenStandardErrorIsBuffered) {
  // Standard error is unbuffered, where a missing flush cannot show: here it is fully buffered,
  // and its file is read before anything else could flush it.
  fflush(stderr);
  // Keeps a second descriptor for the real standard error, the only way back once descriptor 2
  // points to the file.
  const int saved = dup(2);
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  dup2(fileno(file), 2);
  // Static, because stderr keeps using this memory until the buffering is changed back, even if an
  // assertion were to leave the function early.
  static char buffer[BUFSIZ];
  setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
  DebugLog(host.newString("buffered", kEncodingASCII));
  char written[32] = {};
  // Reads straight from the descriptor at offset 0, without moving the file position or going
  // through stdio. It has to come before the next setvbuf and the restore, which might write out
  // buffered text themselves and hide a missing flush.
  const ssize_t n = pread(fileno(file), written, sizeof written, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
  dup2(saved, 2);
  close(saved);
  fclose(file);
  // A failed read gives -1, which is turned into an empty string and so fails the comparison
  // instead of becoming a huge length.
  EXPECT_EQ(std::string(written, size_t(n > 0 ? n : 0)), "buffered\n");
}

class MemoryBlocksTest : public StartedLibraryTest {};

TEST_F(MemoryBlocksTest, BuildMemoryblockCopiesTheBytesIntoANewBlock) {
  // The zero at the front and the bytes above 0x7F show that the copy goes by length and treats
  // the data as raw bytes, not as text.
  const unsigned char bytes[] = {0, 1, 2, 0xFF, 0x80};
  REALmemoryBlockStruct* block = REALBuildMemoryblock(bytes, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(host.object(block).bytes, std::vector<unsigned char>(bytes, bytes + 5));
  // One lock remains on the returned block. It belongs to the caller, who has to release it as the
  // last line does.
  EXPECT_EQ(host.locksOf(block), 1);
  REALUnlockObject(reinterpret_cast<REALobjectStruct*>(block));
}

TEST_F(MemoryBlocksTest, BuildMemoryblockRefusesNoDataAndNoLengthWithoutCallingTheHost) {
  const char bytes[] = "abc";
  EXPECT_EQ(REALBuildMemoryblock(nullptr, 3), nullptr);
  EXPECT_EQ(REALBuildMemoryblock(bytes, 0), nullptr);
  EXPECT_EQ(REALBuildMemoryblock(bytes, -5), nullptr);
  // The event list holds lookups as well as calls, so the arguments are refused before the library
  // even searches for an entry.
  EXPECT_TRUE(host.events().empty());
}

TEST_F(MemoryBlocksTest, ABlockWithoutDataIsReleasedAndNilReturned) {
  // The block is created, but the host gives no address for its data. The function then holds a
  // block it cannot fill and must release it before returning null.
  host.setResult("memoryBlockGetPtr", 0);
  EXPECT_EQ(REALBuildMemoryblock("abc", 3), nullptr);
  EXPECT_EQ(host.callCount("REALUnlockObject"), 1);  // the ledger shows the block came back
  host.setResult("newMemoryBlock", 0);
  EXPECT_EQ(REALBuildMemoryblock("abc", 3), nullptr);
  // Still 1, from the first attempt. When no block was created, the function stops before asking
  // for its data.
  EXPECT_EQ(host.callCount("memoryBlockGetPtr"), 1);
}
