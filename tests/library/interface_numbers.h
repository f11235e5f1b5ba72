// The numbers of the host interface, stated once, as literals. The library, the simulated host and
// most tests take these numbers from the library's own header; a wrong one there would pass on
// both sides. Tests compare the header with this table and drive the library with these values.
#pragma once

#include <stdint.h>

namespace iface {

// Text-encoding codes.
inline constexpr uint32_t kMacRoman = 0;
inline constexpr uint32_t kUTF16 = 0x100;
inline constexpr uint32_t kWindowsLatin1 = 0x500;
inline constexpr uint32_t kASCII = 0x600;
inline constexpr uint32_t kUTF8 = 0x08000100;
inline constexpr uint32_t kUTF32 = 0x0C000100;

// Bits of a flags word: the two requests, and the host's flags that answer them.
inline constexpr uint32_t kRequestA = 0x40000;
inline constexpr uint32_t kRequestB = 0x80000;
inline constexpr uint32_t kFlagA = 4;
inline constexpr uint32_t kFlagB = 8;
// The first host version whose hosts get the flags.
inline constexpr double kFlagsMinVersion = 2010.029;

// Reported at start-up, and word 0 of a class record.
inline constexpr uint32_t kInterfaceVersion = 9;

// Records and host objects, as 32-bit word indexes and sizes in words.
namespace classRecord {
inline constexpr int kWords = 25;
inline constexpr int kInterfaceVersion = 0, kClassName = 1, kInstanceDataSize = 3;
inline constexpr int kPropertyEntries = 7, kPropertyCount = 8, kMethodEntries = 9, kMethodCount = 10;
inline constexpr int kClassFlags = 20, kSecondPropertyEntries = 21, kSecondPropertyCount = 22;
inline constexpr int kSecondMethodEntries = 23, kSecondMethodCount = 24;
}  // namespace classRecord
namespace methodRecord {
inline constexpr int kWords = 4;
inline constexpr int kFunction = 0, kReserved = 1, kDeclaration = 2, kFlags = 3;
}  // namespace methodRecord
namespace propertyEntry {
inline constexpr int kWords = 10;
inline constexpr int kFlags = 3;
}  // namespace propertyEntry
namespace controlRecord {
inline constexpr int kInstanceDataSize = 2;
}
namespace hostString {
inline constexpr int kBuffer = 1, kLength = 3, kEncoding = 4;
}
namespace hostArray {
inline constexpr int kElements = 2;
// The element types REALCreateArray takes.
inline constexpr int kInt64 = 1, kInteger = 2, kBoolean = 3, kSingle = 4, kDouble = 5, kString = 6, kObject = 7;
}

}  // namespace iface
