// Text measured and copied inside the library (it imports neither strlen nor memcpy), seen
// through the helpers that measure and copy: sources end right before an inaccessible page, so a
// read past their last byte faults.
#include "tests/library/library_fixtures.h"

class TextBytesTest : public StartedLibraryTest {};

TEST_F(TextBytesTest, MemoryBlocksOfEveryLengthGetExactlyTheirBytes) {
  for (size_t length : {1u, 2u, 3u, 4u, 7u, 15u, 16u, 17u, 31u, 64u, 255u, 4096u, 65537u}) {
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(i * 7 + length);
    const void* source = sim::guarded(bytes.data(), length);
    REALmemoryBlockStruct* block = REALBuildMemoryblock(source, long(length));
    ASSERT_NE(block, nullptr) << length;
    EXPECT_EQ(host.object(block).bytes, bytes) << length;
    REALUnlockObject(reinterpret_cast<REALobjectStruct*>(block));
  }
}

TEST_F(TextBytesTest, TextsAreMeasuredToTheirFirstNul) {
  for (std::string text : {std::string("x"), std::string("abc"), std::string(300, 'q'), std::string("caf\xC3\xA9")}) {
    std::string withNul = text + '\0';
    const char* at = static_cast<const char*>(sim::guarded(withNul.data(), withNul.size()));  // the NUL is last
    REALstringStruct* built = CString2RBmax(at, kEncodingUTF8, 0);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(host.textOf(built), text);
    REALUnlockString(built);
  }
  const char stops[] = {'a', 'b', '\0', 'c', '\0'};
  REALstringStruct* built = CString2RBmax(stops, kEncodingUTF8, 0);
  EXPECT_EQ(host.textOf(built), "ab");
  REALUnlockString(built);
}
